/*
 * Paints the front-panel kit into pictures named "kit-<subject>@<scale>", each at scales 1 and 2.
 * Freehand drawings go through saveDrawing with a paint lambda. Real widgets are placed on a Board
 * that carries the hardware look and paints a caption under each one. The widgets bound to
 * parameters share one StudioProcessor, made inside the registered page. Because a value set on
 * one board persists there, later boards see it. The dials use a small processor of their own,
 * DialStand.
 */
#include "Gallery.h"
#include "Hardware.h"
#include "processor/StudioProcessor.h"

// The front-panel kit: every drawing function and control kind in each of its states.
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Used for every caption and for the outline that marks a legend's box.
const juce::Colour captionColour (0xff8c8f94);

// The caption is a 12-unit strip starting at y, centred across w, drawn at size 9 and not bold.
void caption (juce::Graphics& g, const juce::String& text, float x, float y, float w)
{
    Hardware::drawLabel (g, text, { x, y, w, 12 }, 9, captionColour, juce::Justification::centred, false);
}

// Draws on the gallery's default dark background, once per scale.
void saveDrawing (const juce::String& name, int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    for (const int scale : { 1, 2 })
        Gallery::save (Gallery::draw (w, h, (float) scale, draw), "kit-" + name + "@" + juce::String (scale));
}

// A board of widgets drawn by the look, each with a caption under it.
struct Board : juce::Component
{
    // Children placed on the board take its look unless they set their own.
    Board (int w, int h)
    {
        setSize (w, h);
        setLookAndFeel (&look);
    }
    // The children are deleted while the look is still set. The look is then detached so that
    // nothing keeps a pointer to the member look once it is destroyed.
    ~Board() override
    {
        deleteAllChildren();
        setLookAndFeel (nullptr);
    }

    // Every child placed here is deleted by the destructor, so only heap widgets the board may own
    // should be left on it. The caption is stored with the widget's bounds.
    template <typename Widget>
    Widget& place (Widget* widget, juce::Rectangle<int> bounds, const juce::String& text)
    {
        addAndMakeVisible (widget);
        widget->setBounds (bounds);
        captions.push_back ({ text, bounds });
        return *widget;
    }

    void paint (juce::Graphics& g) override
    {
        for (const auto& [text, b] : captions)
        {
            // The caption is at least 100 units wide and 20 wider than its widget, centred on it.
            // For example, a 70-wide button at x 10 has its centre at 45, so its caption runs from
            // -5 to 95, 4 units below the button.
            const auto width = (float) juce::jmax (b.getWidth() + 20, 100);
            caption (g, text, (float) b.getCentreX() - width * 0.5f, (float) b.getBottom() + 4, width);
        }
    }

    void save (const juce::String& name)
    {
        for (const int scale : { 1, 2 })
            Gallery::save (Gallery::render (*this, (float) scale), "kit-" + name + "@" + juce::String (scale));
    }

    Hardware::Look look;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
};

void palette()
{
    // There are eight swatches, matching the loop count below.
    const std::pair<const char*, juce::Colour> swatches[] = {
        { "label", Hardware::colours::label }, { "dimLabel", Hardware::colours::dimLabel },
        { "darkLabel", Hardware::colours::darkLabel }, { "red", Hardware::colours::red },
        { "ledRed", Hardware::colours::ledRed }, { "ledOff", Hardware::colours::ledOff },
        { "amber", Hardware::colours::amber }, { "ink", Hardware::colours::ink },
    };
    // 8 x 70 + 10 = 570: each 60-wide swatch starts at 10 + i x 70, so the last one ends at 560,
    // leaving a 10-unit margin.
    saveDrawing ("palette", 8 * 70 + 10, 70, [&] (juce::Graphics& g) {
        for (int i = 0; i < 8; ++i)
        {
            g.setColour (swatches[i].second);
            g.fillRoundedRectangle ((float) (10 + i * 70), 10, 60, 36, 3);
            caption (g, swatches[i].first, (float) (10 + i * 70), 50, 60);
        }
    });
}

void labels()
{
    saveDrawing ("labels", 420, 250, [] (juce::Graphics& g) {
        g.fillAll (juce::Colour (0xff2b2c30));
        float y = 10;
        // Each row advances y by size + 12, so rows start at 10, 30, 51.5 and 75.5, and y ends at
        // 103.5.
        for (const auto size : { 8.0f, 9.5f, 12.0f, 16.0f })
        {
            Hardware::drawLabel (g, "Tempo " + juce::String (size) + " bold", { 10, y, 190, size + 6 }, size,
                                 Hardware::colours::label, juce::Justification::centredLeft, true);
            Hardware::drawLabel (g, "Tempo " + juce::String (size) + " plain", { 210, y, 190, size + 6 }, size,
                                 Hardware::colours::red, juce::Justification::centredLeft, false);
            y += size + 12;
        }
        // A legend too wide for its box is cut, not ellipsised.
        g.setColour (captionColour.withAlpha (0.5f));
        // The outline shows the box that the legend below is cut to.
        g.drawRect (10.0f, y, 90.0f, 16.0f);
        Hardware::drawLabel (g, "Rhythm memory  ·  8 patterns", { 10, y, 90, 16 }, 9.5f, Hardware::colours::amber,
                             juce::Justification::centredLeft, true);
        y += 26;
        for (const bool bold : { false, true })
        {
            g.setColour (juce::Colour (0xffd9d8d4));
            g.setFont (Hardware::italicFont (22, bold).withExtraKerningFactor (Hardware::labelKerning));
            g.drawText (bold ? "GU-16 slanted bold" : "Demo 1 slanted", juce::Rectangle<float> (10, y, 300, 28),
                        juce::Justification::centredLeft);
            y += 32;
        }
    });
}

void screwsAndLeds()
{
    saveDrawing ("screws", 300, 50, [] (juce::Graphics& g) {
        g.fillAll (juce::Colour (0xff3b3c40));
        // Seven angles, one for each screw in the loop.
        const float angles[] = { 0.0f, 0.4f, pi / 4, pi / 2, 1.8f, 2.1f, 3.0f };
        for (int i = 0; i < 7; ++i)
        {
            Hardware::drawScrew (g, { 20.0f + (float) i * 40, 18 }, angles[i]);
            // The caption starts at i x 40 and is 40 wide, so it is centred under a screw at 20 +
            // i x 40.
            caption (g, juce::String (angles[i], 2), (float) i * 40, 32, 40);
        }
    });

    saveDrawing ("leds", 420, 80, [] (juce::Graphics& g) {
        g.fillAll (juce::Colour (0xff1b1c1e));
        const juce::Colour colours[] = { Hardware::colours::ledRed, juce::Colour (0xff3060f0), juce::Colour (0xff39d353), Hardware::colours::amber };
        for (int i = 0; i < 4; ++i)
            for (const bool lit : { false, true })
            {
                // Each colour takes two columns, unlit then lit; for example, colour 1 lit is
                // column 3, at x = 25 + 3 x 50 = 175.
                const auto x = 25.0f + (float) (i * 2 + (lit ? 1 : 0)) * 50;
                // The first colour is drawn at 4 and the others at 6.
                Hardware::drawLed (g, { x, 28 }, lit, colours[i], i == 0 ? 4.0f : 6.0f);
                caption (g, lit ? "lit" : "unlit", x - 25, 52, 50);
            }
    });
}

void shadowsAndPanels()
{
    saveDrawing ("shadows", 420, 130, [] (juce::Graphics& g) {
        g.fillAll (juce::Colour (0xff8a6a4a));
        const float depths[] = { 0, 8, 14, 20 };
        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<float> area (20.0f + (float) i * 100, 20, 70, 60);
            // The shadow is drawn before the panel, so the panel covers its own footprint and only
            // the spill shows.
            Hardware::drawShadow (g, area, 6, depths[i]);
            g.setColour (juce::Colour (0xff2e3034));
            g.fillRoundedRectangle (area, 6);
            caption (g, "depth " + juce::String (depths[i]), area.getX(), 106, 70);
        }
    });

    saveDrawing ("brushed", 440, 140, [] (juce::Graphics& g) {
        struct Panel
        {
            juce::uint32 top, bottom;
            bool vertical;
            float corner;
            const char* name;
        };
        const Panel panels[] = {
            { 0xff3b3c40, 0xff1b1c1e, false, 12, "dark, rows" },
            { 0xff2e3034, 0xff1b1c1f, true, 8, "dark, columns" },
            { 0xffe3e5e7, 0xff9a9ea2, false, 4, "light, rows" },
            { 0xffe3e5e7, 0xff9a9ea2, true, 10, "light, columns" },
        };
        for (int i = 0; i < 4; ++i)
        {
            // setOrigin is relative to the current origin, so without restoring the state each
            // panel would be offset by all the offsets before it.
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin ({ 10 + i * 108, 10 });
            Hardware::fillBrushed (g, { 0, 0, 96, 100 }, juce::Colour (panels[i].top), juce::Colour (panels[i].bottom),
                                   panels[i].vertical, panels[i].corner);
            caption (g, panels[i].name, 0, 106, 96);
        }
    });
}

void knobs()
{
    saveDrawing ("knobs", 470, 300, [] (juce::Graphics& g) {
        g.fillAll (juce::Colour (0xff3b3c40));
        const std::pair<Hardware::KnobStyle, const char*> styles[] = {
            { Hardware::KnobStyle::Black, "black" }, { Hardware::KnobStyle::Silver, "silver" }, { Hardware::KnobStyle::Cream, "cream" }
        };
        // These correspond to min, 12 o'clock, 3 o'clock and max: 1.25π and 2.75π are also the
        // rotary ends the sliders below are given.
        const float angles[] = { 1.25f * pi, 0.0f, pi / 2, 2.75f * pi };
        for (int row = 0; row < 3; ++row)
        {
            for (int i = 0; i < 4; ++i)
                Hardware::drawKnob (g, { 10.0f + (float) i * 60, 10.0f + (float) row * 95, 50, 50 }, angles[i], styles[row].first);
            // Sizes 64, 36 and 20; an area 40 x 60 centres its cap; under 4 units only shadow and skirt show.
            Hardware::drawKnob (g, { 250, 5.0f + (float) row * 95, 64, 64 }, angles[row], styles[row].first);
            Hardware::drawKnob (g, { 325, 10.0f + (float) row * 95, 36, 36 }, angles[row + 1], styles[row].first);
            Hardware::drawKnob (g, { 370, 10.0f + (float) row * 95, 20, 20 }, angles[row], styles[row].first);
            Hardware::drawKnob (g, { 400, 0.0f + (float) row * 95, 40, 60 }, angles[row], styles[row].first);
            Hardware::drawKnob (g, { 450, 20.0f + (float) row * 95, 3, 3 }, 0, styles[row].first);
            // A single 440-wide caption spans each row of knobs.
            caption (g, juce::String (styles[row].second) + ": min, 12 o'clock, 3 o'clock, max; sizes 64, 36, 20, 40 x 60, 3",
                     10, 72.0f + (float) row * 95, 440);
        }
    });
}

// The slider has no text box, a range of 0 to 1, and the same rotary ends as the drawn knobs. The
// look reads its "style" property to choose a drawing.
std::unique_ptr<juce::Slider> slider (juce::Slider::SliderStyle style, const juce::String& name, double value)
{
    auto s = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
    s->setRange (0.0, 1.0);
    s->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    s->setValue (value);
    s->getProperties().set ("style", name);
    return s;
}

void faders()
{
    Board board (540, 170);
    int x = 10;
    // Three style names times three values makes nine faders, 55 apart. The ninth sits at x 450,
    // which leaves x at 505, so the narrow fader sits at 510 and ends at 530, within the 540-wide
    // board.
    for (const char* style : { "fader", "master", "Master" })
        for (const double value : { 0.0, 0.5, 1.0 })
        {
            // Releasing the pointer hands the slider to the board, whose destructor deletes it.
            board.place (slider (juce::Slider::LinearVertical, style, value).release(), { x, 10, 40, 130 },
                         juce::String (style) + " " + juce::String (value));
            x += 55;
        }
    board.place (slider (juce::Slider::LinearVertical, "master", 0.7).release(), { x + 5, 10, 20, 130 }, "20 wide");
    board.save ("faders");
}

void buttons()
{
    Board board (600, 330);
    const char* styles[] = { "key", "start", "stop", "round", "flat", "Stop" };
    const std::pair<const char*, juce::Button::ButtonState> states[] = {
        { "normal", juce::Button::buttonNormal }, { "hover", juce::Button::buttonOver }, { "down", juce::Button::buttonDown }
    };
    for (int row = 0; row < 6; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            // Row 3 ("round") gets a 34 x 34 button labelled "Hidden"; the others are 70 x 30.
            // Columns 0 to 2 show the three states and column 3 the toggled-on look.
            auto& b = board.place (new juce::TextButton (row == 3 ? "Hidden" : "Play"),
                                   { 10 + col * 110, 10 + row * 52, row == 3 ? 34 : 70, row == 3 ? 34 : 30 },
                                   juce::String (styles[row]) + " " + (col < 3 ? states[col].first : "toggled on"));
            b.getProperties().set ("style", styles[row]);
            // setState fixes the drawn state without any mouse.
            if (col < 3)
                b.setState (states[col].second);
            else
                b.setToggleState (true, juce::dontSendNotification);
        }
    }
    board.place (new juce::TextButton ("Load"), { 460, 10, 100, 30 }, "no style");
    auto& tall = board.place (new juce::TextButton ("Rec"), { 460, 62, 60, 44 }, "key 44 high, down");
    tall.setState (juce::Button::buttonDown);
    board.save ("buttons");
}

void toggles()
{
    Board board (420, 90);
    int x = 10;
    for (const char* style : { "led", "switch", "flat" })
        for (const bool on : { false, true })
        {
            // Only the "switch" style is labelled "NR". Six toggles, 68 apart, start at x 10, so
            // the last one ends at 410.
            auto& t = board.place (new juce::ToggleButton (juce::String (style) == "switch" ? "NR" : "Arm"),
                                   { x, 10, 60, 50 }, juce::String (style) + (on ? " on" : " off"));
            t.getProperties().set ("style", style);
            t.setToggleState (on, juce::dontSendNotification);
            x += 68;
        }
    board.save ("toggles");
}

void knobsAndBubble (StudioProcessor& processor)
{
    Board board (360, 190);
    // The controls own their sliders, not the board; the loop at the end takes them off the board
    // so that its destructor does not delete them.
    std::vector<std::unique_ptr<Hardware::Control>> controls;
    int x = 20;
    for (const char* style : { "black", "silver", "cream", "Silver" })
    {
        controls.push_back (Hardware::makeControl (processor.parameters, "hy_mix", "Mix", juce::Slider::RotaryVerticalDrag,
                                                   style, board));
        board.place (&controls.back()->slider, { x, 120, 44, 44 }, style);
        x += 60;
    }
    controls.push_back (Hardware::makeControl (processor.parameters, "gu_tempo", "Tempo", juce::Slider::RotaryVerticalDrag,
                                               "black", board));
    auto& tempo = board.place (&controls.back()->slider, { 280, 120, 44, 44 }, "dragged");

    // A drag shows the value pop-up with the parameter's own text.
    const auto at = juce::Point<float> (22, 22);
    const auto now = juce::Time::getCurrentTime();
    // Builds a left-button event from the main mouse source, with the press at `at`. It is marked
    // as dragged once the point moves away from there.
    auto event = [&] (juce::Point<float> p) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 1.0f, 0, 0, 0, 0, &tempo, &tempo, now, at, now, 1, p != at);
    };
    tempo.mouseDown (event (at));
    // The drag moves 40 units up from the middle of the 44-unit knob; a vertical-drag rotary
    // raises its value when dragged upward.
    tempo.mouseDrag (event (at - juce::Point<float> (0, 40)));
    // The picture is saved before mouseUp, while the value pop-up is still showing.
    board.save ("knob-controls");
    tempo.mouseUp (event (at - juce::Point<float> (0, 40)));

    // The board owns only the children it created itself.
    for (auto& c : controls)
        board.removeChildComponent (&c->slider);
}

void slideSwitches (StudioProcessor& processor)
{
    Board board (560, 150);
    // Each entry holds the parameter id, the title, the option labels (empty for the first three),
    // the value in the parameter's own units, and the width.
    const std::tuple<const char*, const char*, juce::StringArray, float, int> switches[] = {
        { "gu_mode", "Mode", {}, 1, 90 },
        { "gu_variation", "Variation", {}, 0, 90 },
        { "gu_fillIn", "Fill-in", {}, 2, 120 },
        { "gu_kit", "Sound", { "Rubber", "Pocket", "Disco", "Studio" }, 3, 180 },
        { "gu_instrument", "Instrument", { "Kick", "Snare", "Hat 1", "Hat 2", "Cym" }, 4, 220 },
    };
    int x = 10, y = 10;
    for (const auto& [id, title, options, value, width] : switches)
    {
        auto* p = processor.parameters.getParameter (id);
        // The value is converted to the 0 to 1 range that setValueNotifyingHost expects.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        // The board wraps at 550 units. Widths 90, 90 and 120 start at 10, 120 and 230. "gu_kit"
        // starts at 370 and ends exactly at 550, so it stays on the first row. "gu_instrument"
        // would reach 790, so it moves to x 10, y 82.
        if (x + width > 550)
            x = 10, y += 72;
        board.place (new Hardware::SlideSwitch (processor.parameters, id, title, options), { x, y, width, 50 },
                     juce::String (id) + " at " + juce::String ((int) value));
        x += width + 20;
    }
    board.save ("slideswitches");
}

void segmented (StudioProcessor& processor)
{
    Board board (360, 190);
    for (int track = 0; track < 4; ++track)
    {
        const auto id = "nq" + juce::String (track + 1) + "_input";
        auto* p = processor.parameters.getParameter (id);
        // Each input is set to its own track index, 0 to 3, so the four switches each show a
        // different choice.
        p->setValueNotifyingHost (p->convertTo0to1 ((float) track));
        board.place (new Hardware::Segmented (processor.parameters, id, { "Off", "Q580", "Drums", "Bounce" }),
                     { 10, 10 + track * 44, 160, 20 }, id + " at " + juce::String (track));
    }
    // This switch and the next are bound to nq1_input, which the loop left at 0, but they are
    // given two options and none.
    board.place (new Hardware::Segmented (processor.parameters, "nq1_input", { "A", "B" }), { 200, 10, 80, 26 }, "two, taller");
    board.place (new Hardware::Segmented (processor.parameters, "nq1_input", {}), { 200, 60, 80, 20 }, "no options");
    board.save ("segmented");
}

// Three dials of eight positions, each on a parameter of its own, so that each shows its own position.
struct DialStand : juce::AudioProcessor
{
    // The parameter tree is built from layout() and attached to this processor.
    DialStand() : parameters (*this, nullptr, "Dials", layout()) {}

    // Three choice parameters, "dial1" to "dial3", each with eight options "1" to "8", starting at
    // index 0.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        for (int i = 1; i <= 3; ++i)
            l.add (std::make_unique<juce::AudioParameterChoice> (
                juce::ParameterID ("dial" + juce::String (i), 1), "Dial " + juce::String (i),
                juce::StringArray { "1", "2", "3", "4", "5", "6", "7", "8" }, 0));
        return l;
    }

    // It is never prepared or played here; these overrides give only fixed answers.
    const juce::String getName() const override { return "Dials"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

void dials()
{
    DialStand stand;
    Board board (420, 170);
    int x = 10;
    int dial = 1;
    // Values 0, 3 and 7 are indices, so the captions read positions 1, 4 and 8.
    for (const int value : { 0, 3, 7 })
    {
        const auto id = "dial" + juce::String (dial++);
        auto* p = stand.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) value));
        board.place (new Hardware::MarkedDial (stand.parameters, id, "Rhythm",
                                               juce::String::fromUTF8 ("7 \xc2\xb7 8 are 12 steps")),
                     { x, 10, 120, 130 }, "position " + juce::String (value + 1));
        x += 130;
    }
    board.save ("dials");
}

void footswitches (StudioProcessor& processor)
{
    Board board (220, 90);
    for (const bool held : { false, true })
    {
        // Both footswitches follow yb_on. Setting pressed directly gives the held look without a
        // mouse.
        auto& fs = board.place (new Hardware::Footswitch (processor.parameters, "yb_on"), { held ? 120 : 20, 10, 70, 50 },
                                held ? "held" : "up");
        fs.pressed = held;
    }
    board.save ("footswitches");
}

// The freehand drawings run first. One processor then serves every board bound to its parameters,
// so settings made by one board persist into the ones after it.
const Gallery::Register kit { { "kit", [] {
                                   palette();
                                   labels();
                                   screwsAndLeds();
                                   shadowsAndPanels();
                                   knobs();
                                   faders();
                                   buttons();
                                   toggles();
                                   // Each board is local to the function that makes it, so it is
                                   // destroyed before this processor, which it refers to through
                                   // its controls.
                                   StudioProcessor processor;
                                   knobsAndBubble (processor);
                                   slideSwitches (processor);
                                   segmented (processor);
                                   dials();
                                   footswitches (processor);
                               } } };
} // namespace

/*
 * Builds one instance of each front-panel control and stand-alone drawing, and prints the CPU
 * microseconds one paint takes at 1.5 and 3 pixels per unit. The add lambda optionally sets a
 * style property, makes the component a hidden child of a desk that carries the Hardware look and
 * feel, records its name and pointer, and keeps ownership of it. Each subject is then painted on
 * its own into an image of its scaled size.
 */
#include "Bench.h"
#include "Hardware.h"

#include <cstdio>
#include <string>

// Painting the front-panel kit: CPU time to paint each control kind once into an image at 1.5 and
// 3 pixels per unit (a desk window at 1.5x and its 2x-retina twin), as the framework paints it.
namespace
{
// The pointer does not own the component; the matching unique_ptr lives in owned for the rest of
// the run.
struct Subject
{
    std::string name;
    juce::Component* component;
};

double microsecondsToPaint (juce::Component& c, float scale)
{
    // The image is the component's size times the scale, rounded. For example, a 44 x 44 knob
    // becomes 66 x 66 pixels at 1.5 and 132 x 132 at 3.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    return 1.0e6 * Bench::secondsPerCall ([&] {
        juce::Graphics g (image);
        // This transform maps unit coordinates to pixels, the way a scaled window paints its
        // content.
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
    });
}

// A stand-alone drawing function as a component of its own size.
struct Drawing : juce::Component
{
    // Setting the size matters because paintEntireComponent clips to the component's bounds, so
    // the drawing is given exactly the area it covers.
    Drawing (int w, int h, std::function<void (juce::Graphics&)> f) : draw (std::move (f)) { setSize (w, h); }
    void paint (juce::Graphics& g) override { draw (g); }
    std::function<void (juce::Graphics&)> draw;
};

std::unique_ptr<juce::Slider> knob (const char* style)
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // The arc runs from 1.25π to 2.75π, a sweep of 1.5π radians (270 degrees), and the knob stops
    // at both ends.
    s->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    s->getProperties().set ("style", style);
    s->setBounds (0, 0, 44, 44);
    return s;
}

void measureKitPaint()
{
    StudioProcessor processor;
    auto& parameters = processor.parameters;
    juce::Component desk;
    Hardware::Look look;
    desk.setLookAndFeel (&look);

    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<Subject> subjects;
    // style defaults to a void var, and only a non-void style is written, so the Hardware controls
    // added without one keep whatever properties they already have.
    const auto add = [&] (const std::string& name, std::unique_ptr<juce::Component> c, juce::var style = {}) {
        if (! style.isVoid())
            c->getProperties().set ("style", style);
        desk.addChildComponent (*c);
        subjects.push_back ({ name, c.get() });
        owned.push_back (std::move (c));
    };

    add ("knob black", knob ("black"));
    add ("knob silver", knob ("silver"));
    add ("knob cream", knob ("cream"));
    for (const char* style : { "fader", "master" })
    {
        auto fader = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader->setBounds (0, 0, 40, 150);
        add (std::string ("fader ") + style, std::move (fader), style);
    }
    for (const char* style : { "key", "stop", "round", "flat" })
    {
        auto button = std::make_unique<juce::TextButton> ("Play");
        button->setBounds (0, 0, 70, 30);
        add (std::string ("button ") + style, std::move (button), style);
    }
    for (const char* style : { "led", "switch" })
    {
        auto toggle = std::make_unique<juce::ToggleButton> ("Arm");
        // The toggle is switched on so the painted cost is that of the on state.
        toggle->setToggleState (true, juce::dontSendNotification);
        toggle->setBounds (0, 0, 60, 50);
        add (std::string ("toggle ") + style, std::move (toggle), style);
    }
    auto slide = std::make_unique<Hardware::SlideSwitch> (parameters, "gu_instrument", "Instrument", juce::StringArray {});
    slide->setBounds (0, 0, 220, 50);
    add ("slide switch", std::move (slide));
    auto segmented = std::make_unique<Hardware::Segmented> (parameters, "nq1_input", juce::StringArray { "Off", "Q580", "Drums", "Bounce" });
    segmented->setBounds (0, 0, 160, 20);
    add ("segmented", std::move (segmented));
    auto dial = std::make_unique<Hardware::MarkedDial> (parameters, "gu_pattern", "Rhythm", "7 . 8 are 12 steps");
    dial->setBounds (0, 0, 120, 130);
    add ("marked dial", std::move (dial));
    auto footswitch = std::make_unique<Hardware::Footswitch> (parameters, "yb_on");
    footswitch->setBounds (0, 0, 70, 50);
    add ("footswitch", std::move (footswitch));
    add ("screw", std::make_unique<Drawing> (12, 12, [] (juce::Graphics& g) { Hardware::drawScrew (g, { 6, 6 }, 0.4f); }));
    add ("led lit", std::make_unique<Drawing> (24, 24, [] (juce::Graphics& g) {
             Hardware::drawLed (g, { 12, 12 }, true, Hardware::colours::ledRed, 4.5f);
         }));
    // The drawing is 40 units larger in each direction than the 620 x 590 rectangle, which sits at
    // 20, 20, leaving a 20-unit margin for the shadow.
    add ("shadow 620 x 590", std::make_unique<Drawing> (660, 640, [] (juce::Graphics& g) {
             Hardware::drawShadow (g, { 20, 20, 620, 590 }, 8, 14);
         }));
    add ("brushed 620 x 590", std::make_unique<Drawing> (620, 590, [] (juce::Graphics& g) {
             Hardware::fillBrushed (g, { 0, 0, 620, 590 }, juce::Colour (0xff2e3034), juce::Colour (0xff1b1c1f), true, 8);
         }));

    std::printf ("%-24s %s\n", "kit-paint", "microseconds per paint at 1.5 and 3 pixels per unit");
    for (const auto& s : subjects)
    {
        const auto atOneAndAHalf = microsecondsToPaint (*s.component, 1.5f);
        const auto atThree = microsecondsToPaint (*s.component, 3.0f);
        std::printf ("  %-22s %9.1f %9.1f\n", s.name.c_str(), atOneAndAHalf, atThree);
        // Output is flushed after each subject, so results appear while the slower subjects are
        // still being measured.
        std::fflush (stdout);
    }
    // look is declared after desk and is therefore destroyed first, so the desk must let go of it
    // here rather than keep pointing at a destroyed object.
    desk.setLookAndFeel (nullptr);
}

const Bench::Register kitPaint { { "kit-paint", {}, {}, measureKitPaint } };
} // namespace

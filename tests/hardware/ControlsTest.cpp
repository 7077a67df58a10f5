/*
 * GoogleTest checks of the Hardware controls against a real StudioProcessor: knobs and faders from
 * makeControl, SlideSwitch, Segmented, MarkedDial and Footswitch. Controls gives each test a 600
 * by 400 desk under the Look, plus helpers that read and set parameters in their own units. Dial
 * adds a 120 by 130 dial on gu_pattern. Mouse sends synthetic events, GestureLog listens to a
 * parameter as a host would, and pixel checks paint a component into an image and test colours at
 * chosen points.
 */
#include "DeskTesting.h"
#include "Hardware.h"
#include "processor/StudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Testing::channelDistance;
using Testing::Mouse;
using Testing::paintComponent;
using Testing::pixelAt;

constexpr float pi = juce::MathConstants<float>::pi;

// Watches one parameter's change gestures and values as a host would.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Adds itself as a listener when built and removes itself when destroyed, so each log must end
    // before its parameter does; a log made after a set sees none of that set's changes.
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (open == 0)
            changeOutsideGesture = true;
    }

    // open counts gestures begun and not yet ended; an end at zero sets endWithoutBegin and leaves
    // open at zero rather than going negative.
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
        {
            ++begins;
            ++open;
            return;
        }
        ++ends;
        if (open == 0)
            endWithoutBegin = true;
        else
            --open;
    }

    // Every change inside a gesture, every gesture closed.
    bool balanced() const { return begins == ends && open == 0 && ! endWithoutBegin && ! changeOutsideGesture; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, open = 0, changes = 0;
    bool endWithoutBegin = false, changeOutsideGesture = false;
};

class Controls : public ::testing::Test
{
protected:
    Controls()
    {
        desk.setLookAndFeel (&look);
        desk.setSize (600, 400);
    }
    ~Controls() override { desk.setLookAndFeel (nullptr); }

    // Dereferences getParameter unchecked, so id must name one of the processor's parameters.
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    // getValue is normalised 0 to 1; convertFrom0to1 maps it back into the parameter's own units,
    // the ones set takes.
    float value (const juce::String& id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    // Changes a value outside any gesture, so a GestureLog that sees this call records a change
    // outside a gesture.
    void set (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // The returned Control holds the slider, so it must be kept alive while the slider is on the
    // desk; 40 by 40 bounds make (20, 20) the slider's centre.
    std::unique_ptr<Hardware::Control> knob (const juce::String& id)
    {
        auto c = Hardware::makeControl (processor.parameters, id, "Mix", juce::Slider::RotaryVerticalDrag, "black", desk);
        desk.addAndMakeVisible (c->slider);
        c->slider.setBounds (280, 200, 40, 40);
        return c;
    }

    StudioProcessor processor;
    Hardware::Look look;
    juce::Component desk;
    Mouse mouse;
};

TEST_F (Controls, MakeControlSetsUpAKnobAsTheDeskUsesIt)
{
    auto c = knob ("hy_mix");
    auto& s = c->slider;
    EXPECT_EQ (c->title, "Mix");
    EXPECT_EQ (s.getTitle(), "Mix");
    EXPECT_EQ (s.getProperties()["style"].toString(), "black");
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
    // 1.25π to 2.75π is a sweep of 1.5π, three quarters of a turn, stopping at both ends.
    EXPECT_FLOAT_EQ (s.getRotaryParameters().startAngleRadians, 1.25f * pi);
    EXPECT_FLOAT_EQ (s.getRotaryParameters().endAngleRadians, 2.75f * pi);
    EXPECT_TRUE (s.getRotaryParameters().stopAtEnd);
    // 0.6 is hy_mix's default: the knob starts there and double-click returns to it.
    EXPECT_NEAR (s.getValue(), 0.6, 1e-6);
    EXPECT_TRUE (s.isDoubleClickReturnEnabled());
    EXPECT_NEAR (s.getDoubleClickReturnValue(), 0.6, 1e-6);
}

TEST_F (Controls, KnobDragReachesTheParameterAsOneGesture)
{
    auto c = knob ("hy_mix");
    GestureLog log (param ("hy_mix"));
    // The framework's vertical drag: a full turn per 250 units.
    mouse.press (c->slider, { 20, 20 });
    mouse.drag (c->slider, { 20, 0 });
    mouse.drag (c->slider, { 20, -30 });
    mouse.release (c->slider, { 20, -30 });
    // 20 units up, then 30 more, is 50 in all; at 250 per full range that adds 0.2, taking 0.6 to
    // 0.8 within the one press.
    EXPECT_NEAR (value ("hy_mix"), 0.6f + 30.0f / 250.0f + 20.0f / 250.0f, 1e-5f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_TRUE (log.balanced());
}

TEST_F (Controls, FaderFollowsThePointerAlongItsTravel)
{
    auto c = Hardware::makeControl (processor.parameters, "nq_master", "Master", juce::Slider::LinearVertical, "master", desk);
    desk.addAndMakeVisible (c->slider);
    c->slider.setBounds (100, 100, 40, 120); // travel from y 9 to 111
    GestureLog log (param ("nq_master"));
    // y 60 is (111 − 60) / (111 − 9) = 0.5 of the travel up from the bottom, so a press alone
    // moves the fader there.
    mouse.press (c->slider, { 20, 60 });
    mouse.release (c->slider, { 20, 60 });
    EXPECT_NEAR (value ("nq_master"), 0.5f, 1e-5f);
    EXPECT_EQ (log.begins, 1);
    EXPECT_TRUE (log.balanced());
}

TEST_F (Controls, WheelStepsTheKnobOneGestureEachWayRoundAsTheWheelSays)
{
    auto c = knob ("hy_mix");
    GestureLog log (param ("hy_mix"));
    // The framework moves 0.15 of the range per unit of wheel.
    mouse.wheel (c->slider, { 20, 20 }, 0.0f, 0.5f);
    // 0.5 × 0.15 = 0.075, so 0.6 becomes 0.675; the two reversed events then take 0.075 off each,
    // to 0.525, and each event is its own gesture.
    EXPECT_NEAR (value ("hy_mix"), 0.675f, 1e-5f);
    mouse.wheel (c->slider, { 20, 20 }, 0.0f, 0.5f, true);
    mouse.wheel (c->slider, { 20, 20 }, 0.0f, 0.5f, true);
    EXPECT_NEAR (value ("hy_mix"), 0.525f, 1e-5f);
    EXPECT_EQ (log.begins, 3);
    EXPECT_TRUE (log.balanced());
}

TEST_F (Controls, DoubleClickOrAltClickReturnsToTheDefault)
{
    auto c = knob ("hy_mix");
    set ("hy_mix", 0.1f);
    GestureLog log (param ("hy_mix"));
    // The value was set to 0.1 before the log existed, so only the double-click's own change is
    // watched.
    mouse.doubleClick (c->slider, { 20, 20 });
    EXPECT_NEAR (value ("hy_mix"), 0.6f, 1e-6f);
    EXPECT_TRUE (log.balanced());

    set ("hy_mix", 0.9f);
    // A press with alt held, and no drag, also returns the knob to its default.
    mouse.press (c->slider, { 20, 20 }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    mouse.release (c->slider, { 20, 20 });
    EXPECT_NEAR (value ("hy_mix"), 0.6f, 1e-6f);
}

TEST_F (Controls, ValuePopUpShowsTheParametersOwnTextWhileDraggingOnly)
{
    auto c = knob ("hy_mix");
    auto& s = c->slider;
    // A move with no buttons down is a hover; the pop-up appears only once a drag starts.
    s.mouseMove (mouse.event (s, { 20, 20 }, {}));
    EXPECT_EQ (s.getCurrentPopupDisplay(), nullptr) << "not on hover";

    mouse.press (s, { 20, 20 });
    // 25 up at 250 per range adds 0.1, giving 0.7, which both the slider and the parameter write
    // as 70%.
    mouse.drag (s, { 20, -5 });
    auto* popup = s.getCurrentPopupDisplay();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &desk);
    EXPECT_EQ (s.getTextFromValue (s.getValue()), param ("hy_mix").getCurrentValueAsText());
    EXPECT_EQ (s.getTextFromValue (s.getValue()), "70%");

    // The body is the look's near-black box (the text, centred, keeps clear of its left end).
    const auto image = paintComponent (*popup, 1.0f, juce::Colours::white);
    // 0xf0111214 is almost opaque, so it is composited over white to get the colour the box shows
    // on the white background.
    const auto body = juce::Colours::white.overlaidWith (juce::Colour (0xf0111214));
    bool found = false;
    // Scans the middle row from the left and stops at the first pixel within a channel distance of
    // 2.
    for (int x = 0; x < image.getWidth() && ! found; ++x)
        found = channelDistance (image.getPixelAt (x, image.getHeight() / 2), body) <= 2;
    EXPECT_TRUE (found);

    mouse.release (s, { 20, -5 });
    EXPECT_EQ (s.getCurrentPopupDisplay(), nullptr);
}

#if ! JUCE_DEBUG
// In a Release build the framework's assertion on the missing parameter is silent.
TEST_F (Controls, UnknownIdGivesAWorkingSliderWithNoBinding)
{
    // With no parameter to bind, the slider keeps the framework's 0 to 10 range and has no return
    // value, yet it still answers a drag.
    auto c = knob ("no_such_parameter");
    ASSERT_NE (c, nullptr);
    EXPECT_FALSE (c->slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (c->slider.getMaximum(), 10.0); // the framework's default range
    mouse.press (c->slider, { 20, 20 });
    mouse.drag (c->slider, { 20, -5 });
    mouse.release (c->slider, { 20, -5 });
    EXPECT_GT (c->slider.getValue(), 0.0);
}
#endif

TEST_F (Controls, SlideSwitchMovesSegmentBySegmentEachStepAGesture)
{
    Hardware::SlideSwitch sw (processor.parameters, "gu_variation", "Variation", {});
    sw.setSize (90, 50);
    GestureLog log (param ("gu_variation"));
    // Three positions across 90: x 45 picks the middle one, 1; drags past either end clamp to 0
    // and 2, and each change opens and closes its own gesture, three in all.
    mouse.press (sw, { 45, 40 });
    EXPECT_EQ (value ("gu_variation"), 1.0f);
    mouse.drag (sw, { -10, 40 });
    EXPECT_EQ (value ("gu_variation"), 0.0f);
    mouse.drag (sw, { 200, 40 });
    EXPECT_EQ (value ("gu_variation"), 2.0f);
    EXPECT_EQ (sw.selected, 2);
    EXPECT_EQ (log.begins, 3);

    // x 80 is on position 2, which is already selected.
    mouse.press (sw, { 80, 40 });
    EXPECT_EQ (log.begins, 3) << "pressing the selected option sends no gesture";
    EXPECT_TRUE (log.balanced());
}

TEST_F (Controls, SlideSwitchWithoutOptionsTakesTheChoiceTexts)
{
    Hardware::SlideSwitch sw (processor.parameters, "gu_mode", "Mode", {});
    // An empty option list takes the choice parameter's own texts; a given list is used as passed.
    EXPECT_EQ (sw.options, juce::StringArray ({ "Play", "Write" }));
    Hardware::SlideSwitch own (processor.parameters, "gu_kit", "Sound", { "Rubber", "Pocket", "Disco", "Studio" });
    EXPECT_EQ (own.options[0], "Rubber");
}

TEST_F (Controls, SlideSwitchThumbStandsOnTheSelectedPosition)
{
    Hardware::SlideSwitch sw (processor.parameters, "gu_variation", "Variation", {});
    sw.setSize (90, 50);
    set ("gu_variation", 2.0f);
    EXPECT_EQ (sw.selected, 2);
    const auto image = paintComponent (sw, 1.0f, juce::Colours::black);
    // The thumb's bright stop (0.4 of its 16 units) of the third position, centred on x = 75.
    EXPECT_GT (pixelAt (image, 73, 40).getBrightness(), 0.85f);
    // x 45 is the middle position, where no thumb stands, so it stays near black.
    EXPECT_LT (pixelAt (image, 45, 40).getBrightness(), 0.05f);
}

TEST_F (Controls, SegmentedSelectorSelectsTheClickedSegmentAsOneGesture)
{
    Hardware::Segmented seg (processor.parameters, "nq1_input", { "Off", "Q580", "Drums", "Bounce" });
    seg.setSize (160, 20);
    set ("nq1_input", 0.0f);
    int changes = 0;
    seg.onChange = [&] { ++changes; };
    GestureLog log (param ("nq1_input"));

    mouse.click (seg, { 85, 10 }); // segments 40 apart: the third
    // One click gives one onChange call and one gesture.
    EXPECT_EQ (value ("nq1_input"), 2.0f);
    EXPECT_EQ (seg.selected, 2);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (log.begins, 1);
    EXPECT_TRUE (log.balanced());

    // x 100 is also in the third segment, which is already selected.
    mouse.click (seg, { 100, 10 });
    EXPECT_EQ (log.begins, 1) << "the selected segment again sends nothing";

    // Segments 38 wide at 1, 41, 81, 121; the pressed one lower by one unit, amber.
    const auto image = paintComponent (seg, 1.0f, juce::Colours::white);
    // Row 0.5 is the top edge: the pressed third segment, lowered a unit, leaves it white at x
    // 100, while the second still covers it at x 60; x 40 falls between the segments at 1 to 39
    // and 41 to 79.
    EXPECT_EQ (pixelAt (image, 100, 0.5f), juce::Colours::white);
    EXPECT_NE (pixelAt (image, 60, 0.5f), juce::Colours::white);
    EXPECT_EQ (pixelAt (image, 40, 10), juce::Colours::white) << "gap between segments";
    EXPECT_LE (channelDistance (pixelAt (image, 83, 2), juce::Colour (0xfff0b65a)), 12);
}

// The GU-16's pattern dial: 8 positions.
class Dial : public Controls
{
protected:
    Dial() { dial.setSize (120, 130); } // centre (60, 67), numerals at radius 43.2

    juce::Point<float> centre() const { return { 60, 67 }; }

    // `distance` units from numeral i, straight away from the dial's centre.
    juce::Point<float> outsideNumeral (int i, float distance) const
    {
        const auto p = dial.numeralCentre (i);
        // Scales p − centre to length distance and adds it to p: at radius 43.2, a distance of 12
        // puts the point 55.2 out on the same ray.
        return p + (p - centre()) * (distance / p.getDistanceFrom (centre()));
    }

    // Built after the Controls base, so processor.parameters already exists.
    Hardware::MarkedDial dial { processor.parameters, "gu_pattern", "Rhythm", "7 · 8 are 12 steps" };
};

TEST_F (Dial, SpreadsItsNumeralsEvenlyFromMinus140To140Degrees)
{
    EXPECT_EQ (dial.positions, 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto p = dial.numeralCentre (i) - centre();
        // atan2 (x, −y) measures from straight up and grows clockwise, since y grows downward;
        // seven gaps of 0.70012637 add to twice 2.4504423, so the last numeral mirrors the first.
        const auto angle = std::atan2 (p.x, -p.y);
        EXPECT_NEAR (angle, -2.4504423f + (float) i * 0.70012637f, 1e-5f) << i;
        EXPECT_NEAR (p.getDistanceFromOrigin(), 43.2f, 1e-4f);
    }
}

struct DragCase
{
    int from;
    float up; // units the pointer moves up
    int expected;
};

TEST_F (Dial, DragStepsOnePositionPer18UnitsRoundingHalvesToEven)
{
    // 18 units a position, with the offset rounded halves to even: 8 up is 0.44 and stays; 10 up
    // is 0.56 and moves one; 9 up is exactly 0.5 and rounds to 0, so 3; 27 is 1.5 and rounds to 2,
    // giving 5; ±400 clamps to 0 and 7.
    const DragCase cases[] = {
        { 3, 8.0f, 3 }, { 3, 10.0f, 4 }, { 3, 9.0f, 3 }, { 3, 27.0f, 5 }, { 3, -400.0f, 0 }, { 3, 400.0f, 7 },
    };
    for (const auto& c : cases)
    {
        set ("gu_pattern", (float) c.from);
        // Made per case after the set, so each case's log sees only its own drag.
        GestureLog log (param ("gu_pattern"));
        const auto start = centre();
        mouse.press (dial, start);
        mouse.drag (dial, start - juce::Point<float> (0, c.up));
        mouse.release (dial, start - juce::Point<float> (0, c.up));
        EXPECT_EQ (dial.selected, c.expected) << c.up;
        EXPECT_EQ (log.begins, 1) << "a press on the knob is one gesture";
        EXPECT_TRUE (log.balanced()) << c.up;
    }
}

TEST_F (Dial, PressOnANumeralSelectsItAtOnce)
{
    set ("gu_pattern", 6.0f);
    mouse.click (dial, outsideNumeral (2, 12.0f));
    // The click selects the numeral at once, with no drag needed.
    EXPECT_EQ (value ("gu_pattern"), 2.0f);

    // 13 units away from every numeral selects nothing.
    mouse.click (dial, outsideNumeral (5, 13.001f));
    EXPECT_EQ (value ("gu_pattern"), 2.0f);
    mouse.click (dial, centre());
    EXPECT_EQ (value ("gu_pattern"), 2.0f);
}

TEST_F (Dial, WhereTwoNumeralsAreInReachTheLowerWins)
{
    Hardware::MarkedDial small (processor.parameters, "gu_pattern", {}, {});
    small.setSize (40, 60); // numerals under 10 units apart
    const auto between = (small.numeralCentre (3) + small.numeralCentre (4)) * 0.5f;
    // The midpoint is in reach of both numerals 3 and 4, and 3 is chosen.
    mouse.click (small, between);
    EXPECT_EQ (value ("gu_pattern"), 3.0f);
}

TEST_F (Dial, WheelStepsOnePositionWhicheverWayItIsSet)
{
    set ("gu_pattern", 4.0f);
    GestureLog log (param ("gu_pattern"));
    // Every event here but the last moves one position whatever its size, so four gestures in all.
    mouse.wheel (dial, centre(), 0.0f, 3.0f);
    EXPECT_EQ (dial.selected, 5) << "up, however far";
    mouse.wheel (dial, centre(), 0.0f, 0.2f, true);
    EXPECT_EQ (dial.selected, 6) << "the reversed flag is not consulted";
    mouse.wheel (dial, centre(), 0.3f, 0.0f);
    EXPECT_EQ (dial.selected, 5) << "sideways to the right steps down";
    mouse.wheel (dial, centre(), 0.2f, 0.2f);
    EXPECT_EQ (dial.selected, 4) << "equal deltas follow -deltaX";
    mouse.wheel (dial, centre(), 0.0f, 0.00005f);
    EXPECT_EQ (dial.selected, 4) << "too small to count";
    EXPECT_EQ (log.begins, 4);
    EXPECT_TRUE (log.balanced());
}

// A press on a numeral completes its own gesture; its mouse-up must not end another.
TEST_F (Dial, GesturesStayBalancedOverEveryKindOfPress)
{
    set ("gu_pattern", 0.0f);
    GestureLog log (param ("gu_pattern"));

    mouse.click (dial, dial.numeralCentre (5));
    mouse.click (dial, dial.numeralCentre (5)); // already selected: no gesture at all
    EXPECT_TRUE (log.balanced());
    EXPECT_EQ (log.begins, 1);

    // From a numeral, on into a drag.
    mouse.press (dial, dial.numeralCentre (1));
    mouse.drag (dial, dial.numeralCentre (1) - juce::Point<float> (0, 40));
    mouse.drag (dial, dial.numeralCentre (1) - juce::Point<float> (0, 60));
    mouse.release (dial, dial.numeralCentre (1) - juce::Point<float> (0, 60));
    // The press selects 1; 60 up is 3.33 positions, which rounds to 3, so 4.
    EXPECT_EQ (value ("gu_pattern"), 4.0f);
    EXPECT_TRUE (log.balanced());

    // A drag down, two double-clicks and a wheel down add more changes, and all of them must fall
    // inside gestures.
    mouse.press (dial, centre());
    mouse.drag (dial, centre() + juce::Point<float> (0, 20));
    mouse.release (dial, centre() + juce::Point<float> (0, 20));
    mouse.doubleClick (dial, dial.numeralCentre (7));
    mouse.doubleClick (dial, centre());
    mouse.wheel (dial, centre(), 0.0f, -1.0f);

    EXPECT_FALSE (log.endWithoutBegin);
    EXPECT_FALSE (log.changeOutsideGesture);
    EXPECT_TRUE (log.balanced());
    EXPECT_GT (log.changes, 0);
}

TEST_F (Dial, KnobPointsAtTheSelectedNumeral)
{
    set ("gu_pattern", 7.0f);
    const auto image = paintComponent (dial, 2.0f, juce::Colours::black);
    // The knob is 43.2 across (cap radius 19.6); its pointer runs from 3.5 to 16.5 from the centre.
    const auto tip = Hardware::pointAt (centre(), 12.0f, 2.4504423f);
    const auto away = Hardware::pointAt (centre(), 12.0f, -2.4504423f);
    EXPECT_LE (channelDistance (pixelAt (image, tip.x, tip.y, 2.0f), juce::Colour (0xfff2efe6)), 8);
    EXPECT_GT (channelDistance (pixelAt (image, away.x, away.y, 2.0f), juce::Colour (0xfff2efe6)), 100);
}

TEST_F (Controls, FootswitchTogglesOnThePressAndLowersItsPlateWhileHeld)
{
    Hardware::Footswitch fs (processor.parameters, "yb_on");
    fs.setSize (60, 40);
    set ("yb_on", 0.0f);
    GestureLog log (param ("yb_on"));
    const auto up = paintComponent (fs, 1.0f, juce::Colours::white);

    mouse.press (fs, { 30, 20 });
    // The toggle happens on the press itself, before any release.
    EXPECT_EQ (value ("yb_on"), 1.0f);
    EXPECT_TRUE (fs.on);
    const auto held = paintComponent (fs, 1.0f, juce::Colours::white);
    mouse.release (fs, { 30, 20 });
    // Once released, the switch paints the same whether it is on or off.
    EXPECT_TRUE (Testing::sameImages (paintComponent (fs, 1.0f, juce::Colours::white), up)) << "the state does not show";

    // The plate's top is at 1, lowered to 4 while held (the body behind it starts at 5).
    EXPECT_NE (pixelAt (up, 30, 2.5f), juce::Colours::white);
    // y 2.5 is below the plate's top at 1 but above its held top at 4.
    EXPECT_EQ (pixelAt (held, 30, 2.5f), juce::Colours::white);

    mouse.click (fs, { 30, 20 });
    // A second click turns it off: two toggles, two gestures.
    EXPECT_EQ (value ("yb_on"), 0.0f);
    EXPECT_EQ (log.begins, 2);
    EXPECT_TRUE (log.balanced());
}

TEST_F (Controls, ComponentsFollowChangesMadeElsewhere)
{
    Hardware::MarkedDial dial (processor.parameters, "gu_pattern", "Rhythm", {});
    Hardware::Footswitch fs (processor.parameters, "yb_on");
    Hardware::Segmented seg (processor.parameters, "nq2_input", { "Off", "Q580", "Drums", "Bounce" });
    set ("gu_pattern", 5.0f);
    set ("yb_on", 1.0f);
    set ("nq2_input", 3.0f);
    // Each check comes straight after the sets, with no timer or poll in between, so the
    // components must take changes up as they happen.
    EXPECT_EQ (dial.selected, 5);
    EXPECT_TRUE (fs.on);
    EXPECT_EQ (seg.selected, 3);
}
} // namespace

/*
 * Tests a Q580PanelComponent bound to a StudioProcessor's parameters: where each control sits and
 * answers the mouse, how presses, drags, wheels, double clicks and menus change values, how many
 * gestures and onControl calls each action makes, and how ticks and repaints keep the drawn face
 * current. The fixture stops the panel's timer so the tests drive ticks by hand through
 * pollChanges and timerCallback. Mouse events are built by hand and passed straight to the panel's
 * handlers. A GestureLog is attached to every parameter only by listen(), so the test's own setup
 * writes are not counted. Pictures are checked by painting the whole component into images and
 * comparing them row by row.
 */
#include "Q580Panel.h"
#include "processor/StudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
// Counts each parameter's gesture begins and ends, and notes any value written outside a gesture.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Keyed by parameter index; operator[] inserts a zero, so an index never seen reads as zero.
    std::map<int, int> begins, ends, writes;
    // Whether a gesture is open for each index. It defaults to false, so a write before any begin
    // counts as outside a gesture.
    std::map<int, bool> open;
    // Summed over all parameters, so one stray write on any parameter fails the gesture tests.
    int writesOutsideGesture = 0;

    // Counts every write, and also counts it as stray when no gesture is open for that parameter.
    void parameterValueChanged (int index, float) override
    {
        ++writes[index];
        if (! open[index])
            ++writesOutsideGesture;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        // Picks the begins or ends map by the flag, then increments that index's count.
        ++(starting ? begins : ends)[index];
        // An end sets this back to false, so a write after the gesture has closed counts as
        // outside it.
        open[index] = starting;
    }
};

class Q580PanelTest : public ::testing::Test
{
public: // the operation table below drives the fixture from outside
    // Declared before the panel, so it is constructed first; the panel is built on its parameter
    // tree.
    StudioProcessor processor;
    // Its timer is stopped in SetUp, so nothing moves between the test's own calls.
    Q580PanelComponent panel { processor.parameters };
    // Detached in TearDown, because members are destroyed in reverse order and the log goes before
    // the processor and its parameters.
    GestureLog log;
    std::vector<int> touched; // every onControl call

    void SetUp() override
    {
        panel.stopTimer(); // ticks are taken by hand
        // Records the row of each onControl call, in order, so tests can compare the whole
        // sequence.
        panel.onControl = [this] (int row) { touched.push_back (row); };
    }

    void TearDown() override
    {
        // Without this, the parameters would still point at the log after it is destroyed.
        for (auto* p : processor.getParameters())
            p->removeListener (&log);
    }

    // Assumes the id names an existing parameter, since the result is dereferenced at once.
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.parameters.getParameter (id); }
    // Rows index Studio::q580Params; the tests use rows 0 to 17.
    juce::RangedAudioParameter& param (int row) { return param (Studio::q580Params[(size_t) row].id); }
    // Reads the raw value in the parameter's own units, not the 0 to 1 form.
    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    float value (int row) { return value (Studio::q580Params[(size_t) row].id); }

    // Converts the value through the parameter's range and notifies listeners, so after listen()
    // such a write counts as outside a gesture.
    void setValue (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
    void setValue (int row, float v) { setValue (Studio::q580Params[(size_t) row].id, v); }

    // Starts counting gestures and onControl calls from here on, after the test's own setting up.
    void listen()
    {
        for (auto* p : processor.getParameters())
            p->addListener (&log);
        // Drops any onControl calls made during setup.
        touched.clear();
    }

    // Looks up the count by the parameter's index; a parameter with no gestures reads 0.
    int begins (int row) { return log.begins[param (row).getParameterIndex()]; }
    int ends (int row) { return log.ends[param (row).getParameterIndex()]; }
    int begins (const juce::String& id) { return log.begins[param (id).getParameterIndex()]; }
    // Sums begins over all parameters, which catches a gesture opened on a row other than the one
    // operated.
    int totalBegins() const
    {
        int n = 0;
        for (const auto& [index, count] : log.begins)
            n += count;
        return n;
    }

    // Left button unless told otherwise, pressure 1, zero orientation, rotation and tilt, the
    // panel as both event and originating component, and one click. Each event gives its own point
    // as the mouse-down position and says no drag has happened, so a drag event carries no offset
    // from the press.
    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &panel, &panel, now, p, now, 1, false };
    }

    // These call the handlers directly and bypass JUCE's mouse dispatch.
    void press (juce::Point<float> p) { panel.mouseDown (event (p)); }
    void drag (juce::Point<float> p) { panel.mouseDrag (event (p)); }
    void release (juce::Point<float> p) { panel.mouseUp (event (p)); }
    // Press and release at the same point, with no drag in between.
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }

    void wheel (juce::Point<float> p, float dx, float dy, bool reversed = false)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = reversed;
        panel.mouseWheelMove (event (p), w);
    }

    // At scale 1 the panel face is 1400 by 170 units. The image is cleared first, and painting is
    // scaled so one unit covers `scale` pixels.
    juce::Image render (float scale)
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (1400.0f * scale), juce::roundToInt (170.0f * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The false means the component's alpha level is still applied.
        panel.paintEntireComponent (g, false);
        return image;
    }

    // Paints over `image` only what the window would repaint after the panel's next tick.
    void repaintAfterTick (juce::Image& image, float scale)
    {
        // The panel reports changed areas in panel units. Each is scaled and rounded outwards to
        // whole pixels, so any partly covered pixel is repainted too: at 1.5, an area from x 10.3
        // to 12.3 becomes pixels 15 to 19.
        juce::RectangleList<int> pixels;
        for (const auto& r : panel.pollChanges())
            pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
        juce::Graphics g (image);
        // The clip is set before the scale transform, so it stays in pixels.
        g.reduceClipRegion (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, false);
    }

    // Counts the rows whose pixel bytes differ. Both images must have the same size and format.
    static int differingRows (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            n += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0 ? 1 : 0;
        return n;
    }

    // Ten ticks, more than the eight a flipped lever takes in LeverSettlesEightTicksAfterAFlip, so
    // any motion left over from setup is finished.
    void settle()
    {
        for (int tick = 0; tick < 10; ++tick)
            panel.pollChanges();
    }
};

// Panel points: slider caps sit on x = track.x + 26 and travel between y = track.y + 60 (min) and
// track.y + 14 (max); Attack's track is at (254, 57).
constexpr float attackX = 280.0f, attackBottom = 117.0f;
const juce::Point<float> scaleCentre { 448.5f, 96.5f };

//==============================================================================
struct HitCase
{
    // A point in panel units.
    float x, y;
    // The expected control row, or -1 where no control should be found.
    int row;
};

// Edges from the geometry: right and bottom edges are outside (half-open).
const HitCase hitCases[] = {
    { 27.0f, 31.0f, 0 },      { 245.9f, 60.0f, 0 },     { 246.0f, 60.0f, -1 },    { 26.9f, 60.0f, -1 },
    { 100.0f, 30.9f, -1 },    { 100.0f, 84.5f, 0 },     { 100.0f, 85.0f, 1 },     { 100.0f, 137.9f, 1 },
    { 100.0f, 138.0f, -1 },   { 254.0f, 55.0f, 2 },     { 305.9f, 130.9f, 2 },    { 253.9f, 80.0f, -1 },
    { 280.0f, 54.9f, -1 },    { 280.0f, 131.0f, -1 },   { 312.0f, 55.0f, 3 },     { 1086.0f, 45.0f, 14 },
    { 1137.9f, 120.9f, 14 },  { 1151.0f, 46.0f, 15 },   { 1215.0f, 46.0f, 16 },   { 1281.0f, 49.0f, 17 },
    { 1281.0f, 48.9f, -1 },   { 376.3f, 117.7f, 4 },    { 376.2f, 117.7f, -1 },   { 448.5f, 20.5f, 4 },
    { 448.5f, 20.4f, -1 },    { 448.5f, 134.9f, 4 },    { 448.5f, 135.0f, -1 },   { 520.7f, 100.0f, 4 },
    { 521.0f, 100.0f, -1 },   { 521.3f, 100.0f, 5 },    { 593.5f, 23.5f, 5 },     { 665.7f, 100.0f, 5 },
    { 665.8f, 100.0f, -1 },   { 686.0f, 41.0f, 6 },     { 713.9f, 114.9f, 6 },    { 714.0f, 80.0f, -1 },
    { 700.0f, 115.0f, -1 },   { 685.9f, 80.0f, -1 },    { 737.0f, 41.0f, 7 },     { 1023.0f, 41.0f, 13 },
    { 1050.9f, 114.9f, 13 },  { 10.0f, 80.0f, -1 },     { 1300.0f, 20.0f, -1 },   { 700.0f, 10.0f, -1 },
};

// Each point lies just inside or just outside an edge, so an off-by-one in either direction fails.
TEST_F (Q580PanelTest, ControlAtFindsEachControlInsideItsHalfOpenBounds)
{
    for (const auto& c : hitCases)
        EXPECT_EQ (panel.controlAt ({ c.x, c.y }), c.row) << "at " << c.x << ", " << c.y;
}

// The rotary's bounds run from x 376.239 to 520.761 and from y 20.5 to 135.0. This is why hitCases
// expect row 4 at 520.7 and 134.9, and none at 521.0 and 135.0.
TEST_F (Q580PanelTest, ControlBoundsFollowTheGeometry)
{
    EXPECT_EQ (panel.controlBounds (0), juce::Rectangle<float> (27.0f, 31.0f, 219.0f, 54.0f));
    EXPECT_EQ (panel.controlBounds (1), juce::Rectangle<float> (27.0f, 84.0f, 219.0f, 54.0f));
    // withY does not change the width; only the width of each slider row is checked here.
    for (int row : { 2, 3, 14, 15, 16, 17 })
        EXPECT_EQ (panel.controlBounds (row).withY (0.0f).getWidth(), 52.0f);
    EXPECT_EQ (panel.controlBounds (2), juce::Rectangle<float> (254.0f, 55.0f, 52.0f, 76.0f));
    EXPECT_EQ (panel.controlBounds (17), juce::Rectangle<float> (1281.0f, 49.0f, 52.0f, 76.0f));

    const auto scale = panel.controlBounds (4);
    EXPECT_NEAR (scale.getX(), 376.239f, 0.001f);
    EXPECT_NEAR (scale.getY(), 20.5f, 0.001f);
    EXPECT_NEAR (scale.getWidth(), 144.522f, 0.001f);
    EXPECT_NEAR (scale.getHeight(), 114.5f, 0.001f);
    EXPECT_EQ (panel.controlBounds (13), juce::Rectangle<float> (1023.0f, 41.0f, 28.0f, 74.0f));

    // Rows outside 0 to 17 give empty bounds instead of failing.
    EXPECT_TRUE (panel.controlBounds (18).isEmpty());
    EXPECT_TRUE (panel.controlBounds (-1).isEmpty());
}

//==============================================================================
TEST_F (Q580PanelTest, SliderPressOffTheCapJumpsAndPressOnTheCapGrabsWhereTouched)
{
    // Puts the cap at the bottom of its travel, y 117, before gestures are counted.
    setValue (2, 0.0f);
    listen();

    // Half way up the travel, far above the cap at the bottom: the cap jumps under the pointer.
    click ({ attackX, 94.0f });
    // y 94 is 23 units above the bottom of the 46-unit travel, so the value is half of Attack's 0
    // to 10 range.
    EXPECT_NEAR (value (2), 5.0f, 1.0e-4f);

    // On the cap, 10 right and 5 below its centre: nothing moves until the drag, which keeps the
    // touched point under the pointer (up by 23 units is a quarter of the range).
    press ({ attackX + 10.0f, 99.0f });
    // The cap centre is now at y 94, so a press at y 99 lands on the cap and the value stays where
    // it is.
    EXPECT_NEAR (value (2), 5.0f, 1.0e-4f);
    drag ({ attackX + 10.0f, 76.0f });
    // Up 23 units from the press moves the value from 5 to 10.
    EXPECT_NEAR (value (2), 10.0f, 1.0e-4f);
    drag ({ attackX - 30.0f, 200.0f }); // far below the track: held at the minimum
    // Sideways motion is ignored and the value is clamped at the bottom of the range.
    EXPECT_EQ (value (2), 0.0f);
    release ({ attackX, 200.0f });
}

// The traveler track starts at x 52 and spans 169 units for 0 to 10. At x 178.75, three quarters
// along, the upper traveler reads 7.5. With the lugs off, the lower traveler stays at 5.2.
TEST_F (Q580PanelTest, TravelerPressJumpsAlongItsTrack)
{
    setValue ("q580_travelerLugs", 0.0f);
    // y 50 is inside row 0's bounds, which run from y 31 to 85.
    click ({ 52.0f + 169.0f * 0.75f, 50.0f });
    EXPECT_NEAR (value (0), 7.5f, 1.0e-4f);
    EXPECT_NEAR (value (1), 5.2f, 1.0e-4f);
}

struct LugsCase
{
    const char* what;
    // Whether the lugs are on for this case.
    bool lugs;
    // The traveler dragged: 0 is upper, 1 is lower.
    int row;
    // The value the drag aims for.
    float to;
    // The expected values afterwards.
    float upper, lower;
};

const LugsCase lugsCases[] = {
    { "upper pushes lower right", true, 0, 8.0f, 8.0f, 8.0f },
    { "lower pushes upper left", true, 1, 1.0f, 1.0f, 1.0f },
    { "upper moves alone while left of lower", true, 0, 4.0f, 4.0f, 5.2f },
    { "without lugs upper passes lower", false, 0, 8.0f, 8.0f, 5.2f },
    { "without lugs lower passes upper", false, 1, 1.0f, 3.0f, 1.0f },
};

TEST_F (Q580PanelTest, TravelersPushEachOtherOnlyWithTheirLugs)
{
    for (const auto& c : lugsCases)
    {
        setValue ("q580_travelerLugs", c.lugs ? 1.0f : 0.0f);
        setValue (0, 3.0f);
        setValue (1, 5.2f);
        // The press goes at the dragged traveler's current value (3 gives 0.3 along the track, 5.2
        // gives 0.52), so it grabs the cap with no jump.
        const auto start = panel.controlBounds (c.row).getCentre().withX (52.0f + 169.0f * (c.row == 0 ? 0.3f : 0.52f));
        press (start); // on the cap: grabbed without a jump
        // 16.9 units per value unit (169 over 10): aiming for 8 puts the pointer at x 187.2.
        drag (start.withX (52.0f + 16.9f * c.to));
        release (start);
        EXPECT_NEAR (value (0), c.upper, 1.0e-4f) << c.what;
        EXPECT_NEAR (value (1), c.lower, 1.0e-4f) << c.what;
    }
}

// Row 0 moves from 3 to 8 past the lower traveler's starting value. The lower traveler is pushed
// in a begin/end pair of its own, while row 0's write has no gesture. Only row 0 is reported
// through onControl.
TEST_F (Q580PanelTest, APushedTravelerMovesInAGestureOfItsOwn)
{
    setValue (0, 3.0f);
    listen();
    panel.set (0, 8.0f);
    EXPECT_EQ (begins (1), 1);
    EXPECT_EQ (ends (1), 1);
    EXPECT_EQ (begins (0), 0); // the caller's gesture covers the row's own write
    EXPECT_EQ (touched, std::vector<int> { 0 });
}

//==============================================================================
TEST_F (Q580PanelTest, RotaryClickOnItsLastDetentAndTheWheelStopsThere)
{
    // Used here with 0 for Scale and 1 for Mode; the second argument is the detent.
    const auto last = Q580Panel::detentPoint (0, 4);
    click (last + juce::Point<float> (10.0f, 10.0f)); // within 16 units of the detent
    EXPECT_NEAR (value (4), 9.6f, 1.0e-5f);             // the top of Scale's range, not 10

    // Wheeling up on the top detent leaves the value there.
    wheel (scaleCentre, 0.0f, 0.5f);
    EXPECT_NEAR (value (4), 9.6f, 1.0e-5f);
    // Any downward amount moves exactly one detent, from 9.6 to 8.0.
    wheel (scaleCentre, 0.0f, -0.01f); // one detent down, whatever the wheel's size
    EXPECT_NEAR (value (4), 8.0f, 1.0e-5f);

    click (Q580Panel::detentPoint (0, 0));
    EXPECT_NEAR (value (4), 2.0f, 1.0e-5f);
    // On the bottom detent, wheeling down leaves the value at 2.0.
    wheel (scaleCentre, 0.0f, -1.0f);
    EXPECT_NEAR (value (4), 2.0f, 1.0e-5f);

    click (Q580Panel::detentPoint (1, 4));
    // Mode's detent 4 gives exactly 10.
    EXPECT_EQ (value (5), 10.0f);
}

TEST_F (Q580PanelTest, RotaryDragTurnsOneDetentPer18UnitsUp)
{
    // A value between detents, so the press can be checked to leave it unsnapped.
    setValue (4, 4.739671f); // 16', step 1
    press (scaleCentre);     // on the knob, on no detent: nothing set
    EXPECT_NEAR (value (4), 4.739671f, 1.0e-5f);
    drag (scaleCentre - juce::Point<float> (0.0f, 36.0f));
    // 36 units up is two 18-unit detents, from step 1 to step 3, which is 8.0.
    EXPECT_NEAR (value (4), 8.0f, 1.0e-5f);
    drag (scaleCentre - juce::Point<float> (0.0f, 200.0f));
    // Distance is measured from the press point; 200 units up clamps at the top detent, 9.6.
    EXPECT_NEAR (value (4), 9.6f, 1.0e-5f);
    drag (scaleCentre + juce::Point<float> (0.0f, 200.0f));
    // 200 units below the press clamps at the bottom detent, 2.0.
    EXPECT_NEAR (value (4), 2.0f, 1.0e-5f);
    release (scaleCentre);
}

TEST_F (Q580PanelTest, SquarePulseTogglesOnlyWhenModeAlreadyStandsOnTheTopDetent)
{
    const auto top = Q580Panel::detentPoint (1, 2);
    // A value short of the top detent, so the first click only moves Mode.
    setValue (5, 3.694262f); // II Saw
    listen();

    // This click moves Mode to the top detent and leaves squarePulse alone.
    click (top);
    EXPECT_EQ (value (5), 5.0f);
    EXPECT_EQ (value ("q580_squarePulse"), 0.0f);

    // Mode already stands on the top detent, so this click toggles squarePulse.
    click (top);
    EXPECT_EQ (value (5), 5.0f);
    EXPECT_EQ (value ("q580_squarePulse"), 1.0f);
    click (top);
    EXPECT_EQ (value ("q580_squarePulse"), 0.0f);

    // Only the two toggles open gestures on squarePulse, and every write falls inside one.
    EXPECT_EQ (begins ("q580_squarePulse"), 2);
    EXPECT_EQ (log.writesOutsideGesture, 0);
    EXPECT_EQ (touched, (std::vector<int> { 5, 5, 5, 5 })); // a set and the press, then two presses
}

struct TabCase
{
    const char* what;
    // The tab's value before the click and the value expected after it.
    float from, to;
};

// Expand runs from 1 to 6.5, midway 3.75.
const TabCase tabCases[] = {
    { "on flips off", 6.5f, 1.0f },           { "off flips on", 1.0f, 6.5f },
    { "exactly midway goes to max", 3.75f, 6.5f }, { "just below midway goes to max", 3.7f, 6.5f },
    { "just above midway goes to min", 3.8f, 1.0f },
};

TEST_F (Q580PanelTest, TabClickFlipsToTheFarEnd)
{
    for (const auto& c : tabCases)
    {
        setValue (6, c.from);
        // (700, 100) is inside Expand's tab, which spans x 686 to 714 and y 41 to 115.
        click ({ 700.0f, 100.0f });
        // EXPECT_EQ is exact, so a flip must land exactly on an end of the range.
        EXPECT_EQ (value (6), c.to) << c.what;
    }
}

//==============================================================================
struct WheelCase
{
    const char* what;
    // Wheel deltas; the larger of the two decides the direction.
    float dx, dy;
    // isReversed, which flips the direction.
    bool reversed;
    // Attack's value after the wheel, starting from 5.
    float expected;
};

// Attack from 5: a quarter of the range per unit of wheel.
const WheelCase wheelCases[] = {
    { "up", 0.0f, 0.1f, false, 5.25f },
    { "up, reversed", 0.0f, 0.1f, true, 4.75f },
    { "right lowers", 0.1f, 0.0f, false, 4.75f },
    { "right, reversed", 0.1f, 0.0f, true, 5.25f },
    { "mostly vertical", 0.05f, -0.1f, false, 4.75f },
    { "too small", 0.0f, 0.00005f, false, 5.0f },
    { "far beyond the end", 0.0f, 10.0f, false, 10.0f },
};

TEST_F (Q580PanelTest, WheelOnASliderNormalAndReversed)
{
    for (const auto& c : wheelCases)
    {
        // Reset before each case so every case starts from 5.
        setValue (2, 5.0f);
        // y 90 is on Attack's track.
        wheel ({ attackX, 90.0f }, c.dx, c.dy, c.reversed);
        EXPECT_NEAR (value (2), c.expected, 1.0e-4f) << c.what;
    }
}

// Neither a tab nor empty panel space reacts to the wheel: no write, no gesture and no onControl
// call.
TEST_F (Q580PanelTest, WheelOverATabOrNoControlDoesNothing)
{
    listen();
    wheel ({ 700.0f, 100.0f }, 0.0f, 1.0f);
    wheel ({ 700.0f, 10.0f }, 0.0f, 1.0f);
    // Expand is never set in this test, so 6.5 is the value it started with.
    EXPECT_EQ (value (6), 6.5f);
    EXPECT_TRUE (log.writes.empty());
    EXPECT_EQ (totalBegins(), 0);
    EXPECT_TRUE (touched.empty());
}

// Right-button presses on a slider, a knob detent, a tab and empty space write nothing, open no
// gesture and report nothing.
TEST_F (Q580PanelTest, PopupClickOffTheTravelersDoesNothing)
{
    listen();
    for (auto p : { juce::Point<float> { attackX, 90.0f }, Q580Panel::detentPoint (0, 4), { 700.0f, 100.0f }, { 700.0f, 10.0f } })
        panel.mouseDown (event (p, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (log.writes.empty());
    EXPECT_EQ (totalBegins(), 0);
    EXPECT_TRUE (touched.empty());
}

//==============================================================================
struct Operation
{
    const char* what;
    // The row whose parameter the operation must change in exactly one gesture.
    int row;              // the row operated
    // The number of onControl calls, all for that row.
    int expectedTouches;  // onControl calls
    std::function<void (Q580PanelTest&)> run;
};

TEST_F (Q580PanelTest, EveryOperationIsOneGestureOnItsParameter)
{
    const Operation operations[] = {
        { "slider press off the cap, drag, release", 2, 4,
          [] (Q580PanelTest& t) { t.press ({ attackX, 94.0f }); t.drag ({ attackX, 80.0f }); t.drag ({ attackX, 70.0f }); t.release ({ attackX, 70.0f }); } },
        { "slider press on the cap and release", 2, 1,
          [] (Q580PanelTest& t) { t.click ({ attackX, attackBottom }); } },
        { "slider double click", 2, 1,
          [] (Q580PanelTest& t) { t.panel.mouseDoubleClick (t.event ({ attackX, 90.0f })); } },
        { "slider wheel", 2, 1, [] (Q580PanelTest& t) { t.wheel ({ attackX, 90.0f }, 0.0f, 0.2f); } },
        { "traveler drag", 0, 3,
          [] (Q580PanelTest& t) { t.press ({ 52.0f, 58.0f }); t.drag ({ 60.0f, 58.0f }); t.drag ({ 70.0f, 58.0f }); t.release ({ 70.0f, 58.0f }); } },
        { "tab click", 6, 2, [] (Q580PanelTest& t) { t.click ({ 700.0f, 60.0f }); } },
        { "knob click on a detent", 4, 2, [] (Q580PanelTest& t) { t.click (Q580Panel::detentPoint (0, 3)); } },
        { "knob drag", 4, 3,
          [] (Q580PanelTest& t) { t.press (scaleCentre); t.drag (scaleCentre - juce::Point<float> (0.0f, 20.0f)); t.drag (scaleCentre - juce::Point<float> (0.0f, 40.0f)); t.release (scaleCentre); } },
        { "knob wheel", 4, 1, [] (Q580PanelTest& t) { t.wheel (scaleCentre, 0.0f, 1.0f); } },
    };

    for (const auto& op : operations)
    {
        // Every row goes back to its default, so each operation starts from the same state.
        for (int row = 0; row < 18; ++row)
            setValue (row, Studio::q580Params[(size_t) row].defaultValue);
        // Upper traveler at 0, so a press at x 52 lands on its cap.
        setValue (0, 0.0f);
        // Attack at the bottom, so its cap is at y 117: a press at y 94 is off the cap, one at
        // attackBottom is on it.
        setValue (2, 0.0f);
        // Clears counts and open flags from the previous operation.
        log = {};
        listen();
        op.run (*this);

        EXPECT_EQ (begins (op.row), 1) << op.what;
        EXPECT_EQ (ends (op.row), 1) << op.what;
        EXPECT_EQ (totalBegins(), 1) << op.what;
        EXPECT_EQ (log.writesOutsideGesture, 0) << op.what;
        // Builds expectedTouches copies of the row and compares the whole sequence.
        EXPECT_EQ (touched, std::vector<int> ((size_t) op.expectedTouches, op.row)) << op.what;
        // Detached after each operation, so the next listen() attaches the log afresh.
        for (auto* p : processor.getParameters())
            p->removeListener (&log);
    }
}

// A double click resets slider 17 to 6.4 and the lower traveler to 5.2, while the Scale knob keeps
// 2.0 and Expand keeps 6.5.
TEST_F (Q580PanelTest, DoubleClickResetsSlidersAndTravelersButNotKnobsOrTabs)
{
    setValue (17, 1.0f);
    setValue (1, 9.0f);
    setValue (4, 2.0f);
    // The centre of a control's bounds, so each double click lands on that control.
    panel.mouseDoubleClick (event (panel.controlBounds (17).getCentre()));
    panel.mouseDoubleClick (event (panel.controlBounds (1).getCentre()));
    panel.mouseDoubleClick (event (scaleCentre));
    panel.mouseDoubleClick (event ({ 700.0f, 60.0f }));
    EXPECT_NEAR (value (17), 6.4f, 1.0e-4f);
    EXPECT_NEAR (value (1), 5.2f, 1.0e-4f);
    EXPECT_EQ (value (4), 2.0f);
    EXPECT_EQ (value (6), 6.5f);
}

//==============================================================================
TEST_F (Q580PanelTest, LugsMenuItemsFollowTheLugsAndTheTravelers)
{
    struct MenuCase
    {
        // Lugs state and traveler positions for the case.
        bool lugs;
        float upper, lower;
        // The expected text of menu item 1.
        const char* item1;
        // Whether item 1 is enabled and ticked, and whether item 2 is ticked.
        bool enabled1, ticked1, ticked2;
    };
    // With the lugs off and upper right of lower (6 over 5.2), item 1 is disabled. When the two
    // are equal it stays enabled.
    const MenuCase cases[] = {
        { true, 0.0f, 5.2f, "As made, with lugs: they push each other", true, true, false },
        { false, 6.0f, 5.2f, "As made, with lugs (move Upper left of Lower first)", false, false, true },
        { false, 5.2f, 5.2f, "As made, with lugs: they push each other", true, false, true },
    };

    for (const auto& c : cases)
    {
        setValue ("q580_travelerLugs", c.lugs ? 1.0f : 0.0f);
        setValue (0, c.upper);
        setValue (1, c.lower);

        const auto menu = panel.lugsMenu();
        std::vector<juce::PopupMenu::Item> items;
        // Walks the menu in order, section header included.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (it.getItem());

        ASSERT_EQ (items.size(), 3u);
        EXPECT_TRUE (items[0].isSectionHeader);
        EXPECT_EQ (items[0].text, "Traveler knobs");
        EXPECT_EQ (items[1].itemID, 1);
        EXPECT_EQ (items[1].text, c.item1);
        EXPECT_EQ (items[1].isEnabled, c.enabled1);
        EXPECT_EQ (items[1].isTicked, c.ticked1);
        EXPECT_EQ (items[2].itemID, 2);
        EXPECT_EQ (items[2].text, "Lugs sawn off: they pass each other");
        EXPECT_TRUE (items[2].isEnabled);
        EXPECT_EQ (items[2].isTicked, c.ticked2);
    }
}

TEST_F (Q580PanelTest, LugsMenuResultSetsTheLugsAndADismissalChangesNothing)
{
    // Upper right of lower, to show that turning the lugs on does not move it.
    setValue (0, 6.0f);
    listen();
    // Result 0, as from a dismissed menu, leaves the lugs at 1 and opens no gesture.
    panel.lugsChosen (0);
    EXPECT_EQ (value ("q580_travelerLugs"), 1.0f);
    EXPECT_EQ (totalBegins(), 0);

    panel.lugsChosen (2);
    EXPECT_EQ (value ("q580_travelerLugs"), 0.0f);
    panel.lugsChosen (1);
    EXPECT_EQ (value ("q580_travelerLugs"), 1.0f);
    // Results 2 and 1 each set the lugs in a gesture of their own.
    EXPECT_EQ (begins ("q580_travelerLugs"), 2);
    EXPECT_EQ (log.writesOutsideGesture, 0);
    EXPECT_NEAR (value (0), 6.0f, 1.0e-4f); // switching the lugs on moves neither traveler
    EXPECT_TRUE (touched.empty());
}

//==============================================================================
TEST_F (Q580PanelTest, LeverSettlesEightTicksAfterAFlip)
{
    // Clears motion left over from construction, so the count starts at the flip.
    settle();
    setValue (6, 1.0f);
    // Eight ticks each report some changed area.
    for (int tick = 1; tick <= 8; ++tick)
        EXPECT_FALSE (panel.pollChanges().isEmpty()) << "tick " << tick;
    // The ninth tick reports nothing.
    EXPECT_TRUE (panel.pollChanges().isEmpty());
}

TEST_F (Q580PanelTest, TheTimerRunsOnlyWhileSomethingMoves)
{
    // Stopped by SetUp, and nothing has started it since.
    EXPECT_FALSE (panel.isTimerRunning()) << "nothing moves at start";

    // A lever flipped by the mouse: the timer runs its eight steps, then stops on a tick that
    // finds nothing to do.
    click ({ 700.0f, 60.0f });
    EXPECT_TRUE (panel.isTimerRunning());
    int ticks = 0;
    // The limit of 20 keeps the loop from running forever if the timer never stops.
    for (; panel.isTimerRunning() && ticks < 20; ++ticks)
        panel.timerCallback();
    // Eight moving steps plus one idle tick that stops the timer.
    EXPECT_EQ (ticks, 9);

    // A change made elsewhere (a program, a restored state) is found by the desk's tick, which
    // starts the timer again; a tick that finds nothing leaves it stopped.
    EXPECT_FALSE (panel.refresh());
    EXPECT_FALSE (panel.isTimerRunning());
    const auto& expand = Studio::q580Params[6];
    // Moves Expand to whichever end of its range it is not at.
    setValue (6, value (6) == expand.minValue ? expand.maxValue : expand.minValue);
    EXPECT_TRUE (panel.refresh());
    EXPECT_TRUE (panel.isTimerRunning());
    panel.stopTimer();

    // A slider the panel moves itself starts it at once.
    click ({ attackX, attackBottom - 30.0f });
    EXPECT_TRUE (panel.isTimerRunning());
}

TEST_F (Q580PanelTest, AtANewScaleTheFaceIsDrawnAnewAfterATick)
{
    // A separate panel that has only ever painted at 1.5 gives the expected picture.
    Q580PanelComponent fresh (processor.parameters);
    fresh.stopTimer();
    // 1400 by 170 units at 1.5 is 2100 by 255 pixels.
    juce::Image expected (juce::Image::RGB, 2100, 255, true);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        fresh.paintEntireComponent (g, false);
    }

    // The first paint is at scale 1.
    render (1.0f);
    EXPECT_GT (differingRows (render (1.5f), expected), 0); // stretched from the first scale while it may still change
    panel.timerCallback();
    render (1.5f);
    // The second tick after painting at 1.5.
    panel.timerCallback(); // a tick at the same scale: the face is drawn for it
    EXPECT_EQ (differingRows (render (1.5f), expected), 0);
}

TEST_F (Q580PanelTest, ARepaintOfTheChangedAreasMatchesAFullPaint)
{
    // Each change, then the panel's following ticks, painted only where the panel asks: the picture
    // must be what a full paint gives, so nothing that moved is left behind.
    const std::vector<std::function<void()>> changes = {
        [this] { for (int row = 0; row < 18; ++row) setValue (row, Studio::q580Params[(size_t) row].maxValue); },
        [this] { for (int row = 0; row < 18; ++row) setValue (row, Studio::q580Params[(size_t) row].minValue); },
        [this] { setValue (0, 7.0f); setValue (1, 7.0f); },
        [this] { setValue (0, 2.0f); },
        [this] { setValue (1, 9.0f); },
        [this] { setValue ("q580_travelerLugs", 0.0f); },
        [this] { setValue (0, 8.0f); },
        [this] { setValue (2, 6.0f); },
        [this] { setValue (4, 8.0f); },
        [this] { setValue (5, 5.0f); },
        [this] { setValue ("q580_squarePulse", 1.0f); },
        [this] { setValue (13, 10.0f); },
    };

    // At each scale, two ticks after a render draw the face for that scale, and then each change
    // is checked.
    for (float scale : { 1.0f, 1.5f })
    {
        render (scale);
        panel.timerCallback();
        panel.timerCallback(); // the face drawn for this scale
        auto image = render (scale);
        for (size_t i = 0; i < changes.size(); ++i)
        {
            changes[i]();
            // Nine ticks cover a lever's eight steps plus the idle tick.
            for (int tick = 0; tick < 9; ++tick)
            {
                repaintAfterTick (image, scale);
                // A partial repaint must match a full render at every tick, not only once things
                // have settled.
                ASSERT_EQ (differingRows (image, render (scale)), 0) << "change " << i << ", tick " << tick << ", scale " << scale;
            }
        }
    }
}

//==============================================================================
// Pixels away from text, painted at 2 pixels per unit.
class Q580PanelPixels : public Q580PanelTest
{
protected:
    // Two pixels per panel unit.
    static constexpr float scale = 2.0f;

    juce::Colour at (const juce::Image& image, float x, float y)
    {
        // Truncates to a whole pixel, so 591.5 at scale 2 reads pixel 1183.
        return image.getPixelAt ((int) (x * scale), (int) (y * scale));
    }

    // Blue must be over 150 and more than red plus 80.
    static bool isBlue (juce::Colour c) { return c.getBlue() > 150 && c.getBlue() > c.getRed() + 80; }
};

TEST_F (Q580PanelPixels, CapWindowsSitOnTheirSlotsAtBothEndsOfTravel)
{
    const int sliderRows[] = { 2, 3, 14, 15, 16, 17 };
    for (bool atMax : { false, true })
    {
        for (int row : sliderRows)
            setValue (row, atMax ? Studio::q580Params[(size_t) row].maxValue : Studio::q580Params[(size_t) row].minValue);
        const auto image = render (scale);

        for (size_t i = 0; i < 6; ++i)
        {
            // Pairs track i with sliderRows[i].
            const auto track = Q580Panel::sliderTracks[i].toFloat();
            const float cx = track.getX() + 26.0f;
            // The slot is 60 units below the track top at minimum and 14 below at maximum.
            const float cy = atMax ? track.getY() + 14.0f : track.getY() + 60.0f;
            // The blue window spans 14 units either side of the slot, and the cap body lies just past it.
            EXPECT_TRUE (isBlue (at (image, cx - 14.5f, cy))) << "row " << sliderRows[i] << (atMax ? " max" : " min");
            EXPECT_TRUE (isBlue (at (image, cx + 14.0f, cy))) << "row " << sliderRows[i] << (atMax ? " max" : " min");
            EXPECT_FALSE (isBlue (at (image, cx - 17.5f, cy))) << "row " << sliderRows[i];
            EXPECT_FALSE (isBlue (at (image, cx + 17.0f, cy))) << "row " << sliderRows[i];
        }
    }
}

TEST_F (Q580PanelPixels, SquarePulseGlyphNarrowsItsHighPart)
{
    // Off means a square wave: the top line reaches x 593.5.
    setValue ("q580_squarePulse", 0.0f);
    const auto square = render (scale);
    EXPECT_GT (at (square, 591.5f, 32.0f).getBrightness(), 0.85f); // the top line runs on to 593.5
    EXPECT_GT (at (square, 593.5f, 38.0f).getBrightness(), 0.85f); // and drops there

    setValue ("q580_squarePulse", 1.0f);
    // Takes in the change before painting.
    panel.pollChanges();
    const auto pulse = render (scale);
    EXPECT_LT (at (pulse, 591.5f, 32.0f).getBrightness(), 0.4f);
    EXPECT_GT (at (pulse, 589.5f, 38.0f).getBrightness(), 0.85f);
}

TEST_F (Q580PanelPixels, LeverShowsChromeAtMaxAndTheDarkWellAtMin)
{
    const float cx = 700.0f; // Expand's tab
    // 3.75 is Expand's midway point.
    for (float v : { 6.5f, 1.0f, 3.75f })
    {
        setValue (6, v);
        // Lets the lever finish moving before the picture is taken.
        settle();
        const auto image = render (scale);
        const float brightness = at (image, cx - 4.5f, 85.0f).getBrightness();
        // 6.5 must look bright (chrome); 1.0 and the midway 3.75 must look dark.
        if (v > 4.0f)
            EXPECT_GT (brightness, 0.8f) << "value " << v;
        else
            EXPECT_LT (brightness, 0.15f) << "value " << v; // midway shows the lever at its min end
    }
}

// Two panels on the same parameters, painted at scale 1, give the same pixels.
TEST_F (Q580PanelPixels, TwoPanelsPaintTheSameFace)
{
    Q580PanelComponent other (processor.parameters);
    other.stopTimer();
    juce::Image b (juce::Image::RGB, 1400, 170, true);
    {
        juce::Graphics g (b);
        other.paintEntireComponent (g, false);
    }
    EXPECT_EQ (differingRows (render (1.0f), b), 0);
}
} // namespace

#include <gtest/gtest.h>

#include "DeskTesting.h"
#include "Gu16.h"
#include "Hy2.h"
#include "processor/StudioProcessor.h"
#include "TestHelpers.h"
#include "Yb1.h"

#include <climits>
#include <vector>

namespace
{
// An unlit lamp is the dark LED colour all through its body; a lit one is bright red at its middle.
bool lampLit (const juce::Image& image, juce::Point<int> centre)
{
    const auto pixel = image.getPixelAt (centre.x, centre.y);
    EXPECT_TRUE (pixel == Hardware::colours::ledOff || pixel.getRed() > 0xe0) << pixel.toDisplayString (true);
    return pixel.getRed() > 0xe0;
}

float paramValue (StudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

struct FacesTest : ::testing::Test
{
    StudioProcessor proc;
    Studio::DeskLink link { proc };
    juce::Component desk;
};

// ---------------------------------------------------------------------------------------------

struct Gu16Face : FacesTest
{
    Units::Gu16 gu16 { link, desk };
    Gu16Face() { gu16.setSize (474, 384); }

    static constexpr juce::Point<int> writeLamp { 30, 313 };
    static constexpr juce::Point<int> beatLamp { 30, 337 };
};

// The width, in units, of what is drawn in `colour` inside `box` (units) of a face painted at twice
// its size: the extent of a painted title.
float inkedWidth (juce::Component& face, juce::Rectangle<int> box, juce::Colour colour)
{
    const auto image = Testing::paintComponent (face, 2.0f, juce::Colours::black);
    int left = INT_MAX, right = -1;
    const auto area = box * 2;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (Testing::channelDistance (image.getPixelAt (x, y), colour) < 48)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    return right < left ? 0.0f : (float) (right - left + 1) / 2.0f;
}

TEST_F (Gu16Face, TheTitleKeepsTheLegendsKerningWhenSlanted)
{
    // "GU-16" in the bold italic of 26 units with 0.08 extra kerning is about 87 units wide (76.8
    // without); the glyphs' ink, without the last letter's spacing and side bearings, about 83 (75).
    const auto width = inkedWidth (gu16, { 20, 12, 110, 30 }, juce::Colour (0xffd9d8d4));
    EXPECT_GT (width, 80.0f);
    EXPECT_LT (width, 88.0f);
}

TEST_F (Gu16Face, BeatLampLightsOnTheFirstStepOfEveryFour)
{
    const std::pair<int, bool> cases[] = { { -1, false }, { 0, true }, { 1, false }, { 2, false }, { 3, false },
                                           { 4, true },   { 6, false }, { 8, true }, { 12, true } };
    for (const auto& [step, lit] : cases)
    {
        proc.rhythmBox.displayStep.store (step);
        gu16.tick();
        EXPECT_EQ (lampLit (Testing::paintComponent (gu16), beatLamp), lit) << "step " << step;
    }
}

TEST_F (Gu16Face, WriteLampFollowsTheModeFromTheNextTick)
{
    EXPECT_FALSE (lampLit (Testing::paintComponent (gu16), writeLamp));
    Testing::setParam (proc, "gu_mode", 1.0f);
    EXPECT_FALSE (lampLit (Testing::paintComponent (gu16), writeLamp)) << "the lamps change on a tick only";
    gu16.tick();
    EXPECT_TRUE (lampLit (Testing::paintComponent (gu16), writeLamp));
    Testing::setParam (proc, "gu_mode", 0.0f);
    gu16.tick();
    EXPECT_FALSE (lampLit (Testing::paintComponent (gu16), writeLamp));
}

TEST_F (Gu16Face, StartThenStopQueueRhythmCommandsOneThenTwo)
{
    gu16.startButton.onClick();
    gu16.stopButton.onClick();

    std::vector<int> queued;
    proc.rhythmCommands.drain ([&] (Studio::RhythmCommand command) { queued.push_back ((int) command); });
    EXPECT_EQ (queued, (std::vector<int> { 1, 2 }));
}

TEST_F (Gu16Face, SwitchesShowTheParameterChoicesAndTheKitsShortNames)
{
    EXPECT_EQ (gu16.modeSwitch.options, juce::StringArray ({ "Play", "Write" }));
    EXPECT_EQ (gu16.variationSwitch.options, juce::StringArray ({ "A", "B", "A+B" }));
    EXPECT_EQ (gu16.fillInSwitch.options, juce::StringArray ({ "Off", "4", "8", "16" }));
    EXPECT_EQ (gu16.kitSwitch.options, juce::StringArray ({ "Rubber", "Pocket", "Disco", "Studio" }));
    EXPECT_EQ (gu16.instrumentSwitch.options, juce::StringArray ({ "Kick", "Snare", "Hat 1", "Hat 2", "Cym" }));
}

// ---------------------------------------------------------------------------------------------

struct Yb1Face : FacesTest
{
    Units::Yb1 yb1 { link, desk };
    Yb1Face() { yb1.setSize (210, 290); }

    static constexpr juce::Point<int> lamp { 105, 98 };

    // The switch's slot is (88, 116, 34, 16): the thumb sits 9 units in from the end it is at.
    bool thumbRight()
    {
        const auto image = Testing::paintComponent (yb1);
        const bool left = image.getPixelAt (97, 124).getBrightness() > 0.5f;
        const bool right = image.getPixelAt (113, 124).getBrightness() > 0.5f;
        EXPECT_NE (left, right);
        return right;
    }
};

TEST_F (Yb1Face, TheTitleKeepsTheLegendsKerningWhenSlanted)
{
    // "YB-1" in the bold italic of 20 units with the legends' 0.08 kerning: its glyphs' ink about 45.5
    // units wide (41 without).
    const auto width = inkedWidth (yb1, { 0, 142, 210, 24 }, juce::Colour (0xfff4f8fb));
    EXPECT_GT (width, 43.5f);
    EXPECT_LT (width, 49.0f);
}

TEST_F (Yb1Face, ClicksNearTheModeSwitchFlipItAndOthersDoNothing)
{
    // The slot spans x 88..122 and y 116..132; a click counts 40 units to either side and 4 above
    // and below.
    const std::pair<juce::Point<float>, bool> cases[] = {
        { { 58.0f, 124.0f }, true },    // 30 left of the slot
        { { 38.0f, 124.0f }, false },   // 50 left
        { { 48.0f, 124.0f }, true },    // the zone's left edge
        { { 47.5f, 124.0f }, false },
        { { 161.5f, 124.0f }, true },   // just inside its right edge
        { { 162.0f, 124.0f }, false },
        { { 105.0f, 112.0f }, true },   // its top edge
        { { 105.0f, 111.5f }, false },
        { { 105.0f, 136.0f }, false },  // its bottom edge is outside
        { { 105.0f, 98.0f }, false },   // the lamp
    };
    for (const auto& [at, flips] : cases)
    {
        Testing::setParam (proc, "yb_mode", 0.0f);
        Testing::Mouse().press (yb1, at);
        EXPECT_EQ (paramValue (proc, "yb_mode"), flips ? 1.0f : 0.0f) << at.toString();
        EXPECT_EQ (thumbRight(), flips) << at.toString();
    }
}

TEST_F (Yb1Face, ASecondClickFlipsBackToChorus)
{
    const juce::Point<float> at { 58.0f, 124.0f };
    Testing::Mouse().click (yb1, at);
    Testing::Mouse().click (yb1, at);
    EXPECT_EQ (paramValue (proc, "yb_mode"), 0.0f);
    EXPECT_FALSE (thumbRight());
}

TEST_F (Yb1Face, ARestoredStateLightsTheLampWithoutAClick)
{
    EXPECT_FALSE (lampLit (Testing::paintComponent (yb1), lamp));

    StudioProcessor other;
    Testing::setParam (other, "yb_on", 1.0f);
    Testing::setParam (other, "yb_mode", 1.0f);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    proc.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_TRUE (lampLit (Testing::paintComponent (yb1), lamp));
    EXPECT_TRUE (thumbRight());
}

// ---------------------------------------------------------------------------------------------

struct Hy2Face : FacesTest
{
    Units::Hy2 hy2 { link, desk };
    juce::uint32 now = 1000000;

    Hy2Face()
    {
        hy2.setSize (474, 160);
        hy2.clock = [this] { return now; };
    }

    void click() { Testing::Mouse().press (hy2, { 300.0f, 60.0f }); }

    // A drag `distance` units long, `ms` after the last thing that happened; returns the kick it
    // left for the audio thread (0 for none), which then takes it.
    float dragAfter (juce::uint32 ms, float distance)
    {
        now += ms;
        Testing::Mouse mouse { { 250.0f, 60.0f } };
        mouse.drag (hy2, mouse.downAt.translated (0.6f * distance, 0.8f * distance));
        return takeKick();
    }

    float takeKick() { return proc.springReverb.kick.exchange (0.0f); }
};

TEST_F (Hy2Face, AClickKicksWithPointSixEveryTime)
{
    click();
    EXPECT_FLOAT_EQ (takeKick(), 0.6f);
    now += 1;
    click();
    EXPECT_FLOAT_EQ (takeKick(), 0.6f);
}

TEST_F (Hy2Face, ADragAfterAClickKicksWhenItGrowsOrWhenTimeHasPassed)
{
    struct Case
    {
        juce::uint32 ms;
        float distance;
        float kick;
    };
    const Case cases[] = {
        { 60, 40.0f, 0.0f },      // 0.5 is not above 0.6 + 0.1
        { 60, 56.0f, 0.0f },      // 0.7 is not above 0.7
        { 60, 56.4f, 0.0f },      // the distance is rounded to 56
        { 60, 57.0f, 0.7125f },
        { 60, 56.6f, 0.7125f },   // rounded to 57
        { 49, 200.0f, 0.0f },     // never within 50 ms of the last kick
        { 50, 200.0f, 1.0f },
        { 60, 400.0f, 1.0f },     // at most 1
        { 250, 10.0f, 0.0f },     // 250 ms is not more than 250
        { 251, 10.0f, 0.3f },     // at least 0.3
    };
    for (const auto& c : cases)
    {
        click();
        takeKick();
        EXPECT_FLOAT_EQ (dragAfter (c.ms, c.distance), c.kick) << c.distance << " units after " << c.ms << " ms";
        now += 1000;
    }
}

TEST_F (Hy2Face, ADragThatStopsGrowingKicksAgainOnlyAfterAQuarterSecond)
{
    click();
    EXPECT_FLOAT_EQ (dragAfter (60, 57.0f), 0.7125f);
    EXPECT_FLOAT_EQ (dragAfter (140, 57.0f), 0.0f);
    EXPECT_FLOAT_EQ (dragAfter (110, 57.0f), 0.0f) << "250 ms since the last kick";
    EXPECT_FLOAT_EQ (dragAfter (1, 57.0f), 0.7125f);
    EXPECT_FLOAT_EQ (dragAfter (60, 66.0f), 0.825f) << "grew by more than 0.1";
}

TEST_F (Hy2Face, TheShakeDecaysAndLeavesTheFaceExactlyInPlace)
{
    hy2.tick();
    EXPECT_TRUE (hy2.getTransform().isIdentity()) << "idle until the first kick";

    click();
    const auto kickedAt = now;
    now = kickedAt + 20;
    hy2.tick();
    const auto shake = hy2.getTransform();
    const float expected = (float) (0.6 * 2.5 * std::exp (-0.2) * std::sin (1.4));
    EXPECT_NEAR (shake.getTranslationX(), expected, 1.0e-5f);
    EXPECT_NEAR (shake.getTranslationY(), 0.4f * expected, 1.0e-5f);

    now = kickedAt + 349;
    hy2.tick();
    EXPECT_FALSE (hy2.getTransform().isIdentity()) << "still shaking just before the end";

    now = kickedAt + 350;
    hy2.tick();
    EXPECT_TRUE (hy2.getTransform().isIdentity());
    EXPECT_FALSE (hy2.isTransformed());
}
} // namespace

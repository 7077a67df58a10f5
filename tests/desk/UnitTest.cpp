/*
 * Tests the unit helpers: minutes formatting of seconds, and a unit's face, which is rendered once
 * into a cached image at twice the unit's size, dropped on resize, and drawn under a live layer
 * that is painted on every paint. Further tests cover controls added to a unit and the handwriting
 * font's height and slant. CountingUnit records each face and live-layer call and the clip its
 * face saw.
 */
#include "processor/StudioProcessor.h"
#include "Unit.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (UnitMinutes, ShowsWholeMinutesAndTwoDigitSeconds)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { -3.0, "0:00" }, { -0.5, "0:00" }, { 0.0, "0:00" },     { 0.99, "0:00" },  { 59.9, "0:59" },
        { 61.5, "1:01" }, { 65.0, "1:05" }, { 599.9, "9:59" },   { 600.0, "10:00" }, { 3600.0, "60:00" },
        { std::numeric_limits<double>::quiet_NaN(), "0:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Units::minutes (c.seconds), c.text) << c.seconds;
}

// A face that counts its layers.
struct CountingUnit : Units::Unit
{
    int faces = 0;
    int overs = 0;
    juce::Rectangle<int> lastFaceClip;

    void paintFace (juce::Graphics& g) override
    {
        ++faces;
        lastFaceClip = g.getClipBounds();
        // Solid red so the coverage test can find the face's edges pixel by pixel.
        g.fillAll (juce::Colours::red);
    }
    void paintOver (juce::Graphics&) override { ++overs; }

    // Exposes the cached face image so tests can check its size and whether it was dropped.
    const juce::Image& cachedFace() const { return face; }
};

void paintOnce (Units::Unit& unit)
{
    // Keeps the image at least 1 by 1, so units with no width or height can still be painted.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, unit.getWidth()), juce::jmax (1, unit.getHeight()), true);
    juce::Graphics g (image);
    unit.paint (g);
}

TEST (UnitFace, IsRenderedOnceAtTwiceTheSizeAndAgainAfterAResize)
{
    CountingUnit unit;
    unit.setSize (30, 20);

    paintOnce (unit);
    paintOnce (unit);
    paintOnce (unit);
    EXPECT_EQ (unit.faces, 1);
    EXPECT_EQ (unit.overs, 3);
    // 60 by 40 is the 30 by 20 unit at twice its size.
    EXPECT_EQ (unit.cachedFace().getBounds(), juce::Rectangle<int> (0, 0, 60, 40));
    EXPECT_EQ (unit.lastFaceClip, juce::Rectangle<int> (0, 0, 30, 20)) << "the face draws in its own units";

    unit.setSize (45, 20);
    // The resize drops the cache before any paint.
    EXPECT_TRUE (unit.cachedFace().isNull());
    paintOnce (unit);
    paintOnce (unit);
    EXPECT_EQ (unit.faces, 2);
    EXPECT_EQ (unit.cachedFace().getBounds(), juce::Rectangle<int> (0, 0, 90, 40));
}

TEST (UnitFace, CoversTheComponentExactly)
{
    CountingUnit unit;
    unit.setSize (30, 20);
    // Two pixels larger than the unit, so column 30 and row 20 show that the face stops at its
    // edge.
    juce::Image image (juce::Image::ARGB, 32, 22, true);
    {
        juce::Graphics g (image);
        unit.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (29, 19), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 20).getAlpha(), 0);
}

TEST (UnitFace, AUnitWithoutAreaPaintsOnlyItsLiveLayer)
{
    CountingUnit unit;
    paintOnce (unit);
    unit.setSize (10, 0);
    paintOnce (unit);
    EXPECT_EQ (unit.faces, 0);
    EXPECT_EQ (unit.overs, 2);
    EXPECT_TRUE (unit.cachedFace().isNull());
}

struct KnobUnit : Units::Unit
{
    explicit KnobUnit (StudioProcessor& p)
    {
        // Added first, so a control that lands at index 1 was added after it.
        addChildComponent (other);
        addControl (Hardware::makeControl (p.parameters, "hy_dwell", "Dwell", juce::Slider::RotaryVerticalDrag, "black", *this),
                    { 10, 20, 40, 44 });
    }
    void paintFace (juce::Graphics&) override {}

    juce::Component other;
    using Unit::controls;
};

TEST (UnitControls, AnAddedControlIsShownLastAtItsBoundsAndKept)
{
    StudioProcessor p;
    KnobUnit unit (p);
    ASSERT_EQ (unit.controls.size(), 1u);
    auto& slider = unit.controls[0]->slider;
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (unit.getIndexOfChildComponent (&slider), 1);
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (10, 20, 40, 44));
}

TEST (Handwriting, KeepsItsHeightAndSlants)
{
    const auto font = Units::handwriting (19.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 19.0f);
#if ! JUCE_MAC
    const auto style = font.getTypefacePtr()->getStyle();
    EXPECT_TRUE (style.containsIgnoreCase ("italic") || style.containsIgnoreCase ("oblique")) << style;
#endif
}
} // namespace

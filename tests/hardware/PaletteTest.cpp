/*
 * Tests Hardware's free drawing functions by painting them into images and comparing pixels with
 * colours computed from formulas. The parameterised DrawingPixel suite paints each table case on a
 * white 100 by 100 field. It then reads one point back at the same scale, allowing a per-case
 * channel tolerance. Separate tests check that brushed panels repeat their streaks, scale them
 * with brightness, keep horizontal rows uniform and respect rounded corners. Others check that
 * drawLabel matches plain drawText with labelFont, and the properties of labelFont and italicFont.
 */
#include "Hardware.h"
#include "DeskTesting.h"

#include <gtest/gtest.h>

namespace
{
using Testing::channelDistance;
using Testing::paintImage;
using Testing::pixelAt;

constexpr float pi = juce::MathConstants<float>::pi;
// Drawing coordinates stay in units; paintImage and pixelAt must both receive this scale so that
// sample points are given in units.
constexpr float scale = 4.0f;

// One pixel of a drawing on a white 100 x 100 field, painted at 4 pixels per unit.
struct PixelCase
{
    const char* what;
    std::function<void (juce::Graphics&)> draw;
    juce::Point<float> at;
    juce::uint32 expected;
    // Largest allowed channel difference; 0 demands an exact match.
    int tolerance;
};

// Every LED is centred at (50, 50) with radius 40, so it spans 10 to 90. The outline is therefore
// at x 90, nothing is expected at 94 when unlit, and the lit glow reaches 95.
void led (juce::Graphics& g, bool lit, juce::uint32 colour) { Hardware::drawLed (g, { 50, 50 }, lit, juce::Colour (colour), 40); }

// A lit LED of radius 40 at (50, 50) has its gradient from P = (38, 36) to Q = (90, 90).
juce::Point<float> ledGradientPoint (float t)
{
    const juce::Point<float> p (38.0f, 36.0f), q (90.0f, 90.0f);
    // t = 0 gives P itself; t = 0.7 gives (38 + 36.4, 36 + 37.8) = (74.4, 73.8).
    return p + (q - p) * t;
}

// At 0.7 of the gradient the fill lies a third of the way from the LED's colour to its shade.
const juce::uint32 ledLitAt70 = juce::Colour (0xffff3b2a).interpolatedWith (juce::Colour (0xff7f1d15), 1.0f / 3.0f).getARGB();

void knob (juce::Graphics& g, float angle, Hardware::KnobStyle style)
{
    // The square inside this 40 by 60 area spans 30 to 70 in both directions. So (50, 25) lies in
    // the area but outside the square and must stay white, and (31.2, 50) is 18.8 from the centre,
    // just past the 18-radius cap.
    Hardware::drawKnob (g, { 30, 20, 40, 60 }, angle, style); // cap 36 across, centred at (50, 50)
}

// The silver cap's slice i is lit by its middle angle.
juce::uint32 silverSlice (int i)
{
    // 48 slices, each π/24 wide, so slice i's middle is (i + 0.5)π/24. That is π/48 for slice 0
    // and 13.5π/24 for slice 13, the angles sampled in the table. The mix factor 0.5 + 0.5 cos(4θ
    // + 0.4) stays between 0 and 1 and gives four light-dark cycles per turn.
    const auto middle = ((float) i + 0.5f) * 2.0f * pi / 48.0f;
    return juce::Colour (0xff8a8e91).interpolatedWith (juce::Colour (0xffe9ebec), 0.5f + 0.5f * std::cos (4.0f * middle + 0.4f)).getARGB();
}

juce::Point<float> along (float distance, float angle) { return Hardware::pointAt ({ 50, 50 }, distance, angle); }

void screw (juce::Graphics& g, float angle) { Hardware::drawScrew (g, { 50, 50 }, angle); }

// For the depth-0 shadow, six stacked layers each multiply white by (1 − 0x17/255). The screw at
// angle 0.4 is checked on the opposite side, 0.4 + π, since the slot crosses the centre.
const PixelCase pixelCases[] = {
    { "unlit red LED", [] (auto& g) { led (g, false, 0xffff3b2a); }, { 50, 50 }, 0xff4a1712, 0 },
    { "unlit blue LED divides each channel by three", [] (auto& g) { led (g, false, 0xff3060f0); }, { 50, 50 }, 0xff102050, 0 },
    { "lit LED highlight at the gradient's centre", [] (auto& g) { led (g, true, 0xffff3b2a); }, ledGradientPoint (0.0f), 0xffffa59e, 2 },
    { "lit LED towards its shade", [] (auto& g) { led (g, true, 0xffff3b2a); }, ledGradientPoint (0.7f), ledLitAt70, 3 },
    { "LED outline", [] (auto& g) { led (g, false, 0xffff3b2a); }, { 90, 50 }, 0xff000000, 40 },
    { "no glow when unlit", [] (auto& g) { led (g, false, 0xffff3b2a); }, { 94, 50 }, 0xffffffff, 0 },
    { "outermost glow when lit", [] (auto& g) { led (g, true, 0xffff3b2a); }, { 95, 50 },
      juce::Colours::white.overlaidWith (juce::Colour (0x1fff3b2a)).getARGB(), 2 },
    { "screw slot along angle 0", [] (auto& g) { screw (g, 0.0f); }, along (2.5f, 0.0f), 0xff3a3b3d, 4 },
    { "screw slot along angle 0.4", [] (auto& g) { screw (g, 0.4f); }, along (2.5f, 0.4f + pi), 0xff3a3b3d, 4 },
    { "screw slot along a right angle", [] (auto& g) { screw (g, pi / 2); }, along (2.5f, pi / 2), 0xff3a3b3d, 4 },
    { "black knob pointer up at angle 0", [] (auto& g) { knob (g, 0.0f, Hardware::KnobStyle::Black); }, along (10, 0.0f), 0xfff2efe6, 4 },
    { "black knob pointer right at a right angle", [] (auto& g) { knob (g, pi / 2, Hardware::KnobStyle::Black); }, along (10, pi / 2), 0xfff2efe6, 4 },
    { "cream knob pointer", [] (auto& g) { knob (g, 1.0f, Hardware::KnobStyle::Cream); }, along (10, 1.0f), 0xff2a241c, 4 },
    { "silver knob pointer", [] (auto& g) { knob (g, -2.0f, Hardware::KnobStyle::Silver); }, along (10, -2.0f), 0xff141517, 4 },
    { "silver cap slice 0", [] (auto& g) { knob (g, pi, Hardware::KnobStyle::Silver); }, along (13, pi / 48), silverSlice (0), 3 },
    { "silver cap slice 13", [] (auto& g) { knob (g, pi, Hardware::KnobStyle::Silver); }, along (13, 13.5f * pi / 24), silverSlice (13), 3 },
    { "black knob skirt outside the cap", [] (auto& g) { knob (g, 0.0f, Hardware::KnobStyle::Black); }, { 31.2f, 50 }, 0xff0a0a0b, 2 },
    { "cream knob skirt", [] (auto& g) { knob (g, 0.0f, Hardware::KnobStyle::Cream); }, { 31.2f, 50 }, 0xff2a241c, 2 },
    { "nothing of the knob beyond its square", [] (auto& g) { knob (g, 0.0f, Hardware::KnobStyle::Black); }, { 50, 25 }, 0xffffffff, 0 },
    { "shadow of depth 0 is six layers on the area", [] (auto& g) { Hardware::drawShadow (g, { 20, 20, 60, 60 }, 4, 0); },
      { 50, 50 }, juce::Colour::greyLevel (std::pow (1.0f - 0x17 / 255.0f, 6.0f)).getARGB(), 2 },
    { "shadow falls below, not above", [] (auto& g) { Hardware::drawShadow (g, { 20, 20, 60, 40 }, 4, 12); },
      { 50, 17 }, 0xffffffff, 0 },
    { "shadow's deepest reach", [] (auto& g) { Hardware::drawShadow (g, { 20, 20, 60, 40 }, 4, 12); },
      { 50, 78 }, juce::Colours::white.overlaidWith (juce::Colour (0x17000000)).getARGB(), 1 },
};

class DrawingPixel : public ::testing::TestWithParam<PixelCase>
{
};

TEST_P (DrawingPixel, HasTheColourItsFormulaGives)
{
    const auto& c = GetParam();
    const auto image = paintImage (100, 100, c.draw, scale);
    // Read at the same scale the image was painted with.
    const auto got = pixelAt (image, c.at.x, c.at.y, scale);
    EXPECT_LE (channelDistance (got, juce::Colour (c.expected)), c.tolerance)
        << c.what << ": got " << got.toDisplayString (true) << ", expected " << juce::Colour (c.expected).toDisplayString (true);
}

INSTANTIATE_TEST_SUITE_P (Palette, DrawingPixel, ::testing::ValuesIn (pixelCases),
                          [] (const auto& testInfo) { return Testing::caseName (testInfo.param.what); });

// Largest distance of any pixel in row y from the first one.
int rowSpread (const juce::Image& image, int y)
{
    // Every pixel is compared with the row's first one only, so 0 means a uniform row.
    int spread = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        spread = juce::jmax (spread, channelDistance (image.getPixelAt (x, y), image.getPixelAt (0, y)));
    return spread;
}

juce::Image brushed (juce::uint32 top, bool vertical, int w = 200, int h = 40)
{
    return paintImage (w, h, [&] (juce::Graphics& g) {
        // Both gradient ends get the same colour and the corner radius is 0, so any variation
        // within a row comes from the streaks alone.
        Hardware::fillBrushed (g, { 0, 0, (float) w, (float) h }, juce::Colour (top), juce::Colour (top), vertical, 0);
    });
}

TEST (BrushedPanel, ShowsTheSameStreaksEveryTime)
{
    // Painting twice must give identical images, so the streak pattern cannot depend on changing
    // state.
    EXPECT_TRUE (Testing::sameImages (brushed (0xff3b3c40, true), brushed (0xff3b3c40, true)));
    EXPECT_TRUE (Testing::sameImages (brushed (0xffe3e5e7, false), brushed (0xffe3e5e7, false)));
}

TEST (BrushedPanel, StreaksOfALightPanelAreStrongerThanOfADarkOne)
{
    // 128 / 255 is just above half: light, streaks up to 0.10; 127 is dark, up to 0.035.
    EXPECT_GT (rowSpread (brushed (0xff808080, true), 20), 12);
    // Row 20 is the middle of the 40-high image; one brightness step separates a spread above 12
    // from one of at most 10.
    EXPECT_LE (rowSpread (brushed (0xff7f7f7f, true), 20), 10);
}

TEST (BrushedPanel, RunsOneStreakPerRowWhenHorizontal)
{
    // Horizontal streaks run along the rows, so each row stays uniform apart from the base
    // gradient's single step.
    const auto image = brushed (0xffe3e5e7, false);
    // The base gradient itself may differ by one step from pixel to pixel.
    for (int y = 0; y < image.getHeight(); ++y)
        EXPECT_LE (rowSpread (image, y), 1) << "row " << y;
}

TEST (BrushedPanel, KeepsItsStreaksInsideTheRoundedCorners)
{
    const auto image = paintImage (60, 60, [] (juce::Graphics& g) {
        Hardware::fillBrushed (g, { 0, 0, 60, 60 }, juce::Colour (0xff404040), juce::Colour (0xff404040), true, 12);
    });
    // With corners of radius 12, the outermost corner pixels must keep the exact white background.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xffffffff));
    EXPECT_EQ (image.getPixelAt (59, 59), juce::Colour (0xffffffff));
}

juce::Image label (const juce::String& text, juce::Rectangle<float> area, bool bold)
{
    return paintImage (120, 30, [&] (juce::Graphics& g) {
        // Same size, colour and justification as plainText, so the two images can differ only in
        // how the text is handled.
        Hardware::drawLabel (g, text, area, 14, juce::Colours::black, juce::Justification::centredLeft, bold);
    });
}

juce::Image plainText (const juce::String& text, juce::Rectangle<float> area, bool bold, bool ellipsis)
{
    return paintImage (120, 30, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::black);
        g.setFont (Hardware::labelFont (14, bold));
        g.drawText (text, area, juce::Justification::centredLeft, ellipsis);
    });
}

TEST (Legend, IsUpperCasedOnlyWhenBold)
{
    const juce::Rectangle<float> area (2, 2, 116, 26);
    // A bold label equals the upper-cased text drawn plainly; a non-bold label keeps its case.
    EXPECT_TRUE (Testing::sameImages (label ("Tempo", area, true), plainText ("TEMPO", area, true, false)));
    EXPECT_TRUE (Testing::sameImages (label ("Tempo", area, false), plainText ("Tempo", area, false, false)));
    EXPECT_FALSE (Testing::sameImages (label ("Tempo", area, false), plainText ("TEMPO", area, false, false)));
}

TEST (Legend, TooWideIsCutNotEllipsised)
{
    const juce::Rectangle<float> narrow (2, 2, 40, 26);
    const juce::String text ("Rhythm memory eight patterns");
    // An overlong label matches drawText without an ellipsis and differs from drawText with one.
    EXPECT_TRUE (Testing::sameImages (label (text, narrow, false), plainText (text, narrow, false, false)));
    EXPECT_FALSE (Testing::sameImages (label (text, narrow, false), plainText (text, narrow, false, true)));
}

TEST (LegendFont, IsTheDefaultTypefaceWithExtraKerning)
{
    const auto bold = Hardware::labelFont (9.5f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 9.5f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (Hardware::labelFont (9.5f, false).isBold());
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.08f);
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (SlantedFont, ResolvesToASlantedStyleTheFamilyHas)
{
    for (const bool bold : { false, true })
    {
        const auto font = Hardware::italicFont (20, bold);
        // The style is checked on the resolved typeface, so it must really be an italic or oblique
        // face, and bold exactly when asked.
        const auto resolved = font.getTypefacePtr()->getStyle();
        EXPECT_TRUE (resolved.containsWholeWord ("Italic") || resolved.containsWholeWord ("Oblique")) << resolved;
        EXPECT_EQ (resolved.containsWholeWord ("Bold"), bold) << resolved;
        EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    }
}
} // namespace

// The editor's own drawing: the wooden desk, the program display and the keyboard's keys.
#include "StudioEditor.h"

#include <cmath>

namespace
{
// The desk's grain comes from one fixed seed, so it is the same on every start.
constexpr juce::int64 grainSeed = 700;
// Broad translucent stripes drawn under the grain strokes.
constexpr int bands = 14;
constexpr int grainStrokes = 420;
// Spacing between the points of each grain line; for a desk 1000 units wide that is 42 points.
constexpr float grainStep = 24.0f;

// Each band takes four draws from `random` in a fixed order: its top, a height of 20 to 110, light
// or dark, and an alpha of 0.03 to 0.07. A band near the bottom may run past the image and is
// clipped there.
void fillBands (juce::Graphics& g, juce::Random& random, float w, float h)
{
    for (int i = 0; i < bands; ++i)
    {
        const float y = random.nextFloat() * h;
        const float height = random.nextFloat() * 90.0f + 20.0f;
        const bool light = random.nextBool();
        const float alpha = random.nextFloat() * 0.04f + 0.03f;
        g.setColour ((light ? juce::Colour (0xffd8a070) : juce::Colours::black).withAlpha (alpha));
        g.fillRect (juce::Rectangle<float> (0.0f, y, w, height));
    }
}

// One wavy line of grain across the desk.
void strokeGrain (juce::Graphics& g, juce::Random& random, float w, float h)
{
    // Seven draws per stroke, in a fixed order: y, amplitude 1 to 5, phase 0 to 6 radians and
    // period 180 to 580 here, then colour, alpha and width below. Adding, removing or reordering a
    // draw changes every stroke after it, and so the whole wood.
    const float y0 = random.nextFloat() * h;
    const float amp = random.nextFloat() * 4.0f + 1.0f;
    const float phase = random.nextFloat() * 6.0f;
    const float period = random.nextFloat() * 400.0f + 180.0f;

    juce::Path path;
    path.startNewSubPath (0.0f, y0);
    // Points fall at x = 0, 24, 48, ... up to the last multiple of 24 within w, so a line can end
    // up to 24 units short of the right edge.
    for (float x = 0.0f; x <= w; x += grainStep)
        path.lineTo (x, y0 + amp * std::sin (juce::MathConstants<float>::twoPi * x / period + phase));

    // One stroke in three, on average, is a light streak; the rest are dark.
    const auto colour = random.nextInt (3) == 0 ? juce::Colour (0xffe0aa78) : juce::Colour (0xff140a05);
    const float alpha = random.nextFloat() * 0.12f + 0.05f;
    const float width = random.nextFloat() * 1.4f + 0.6f;
    g.setColour (colour.withAlpha (alpha));
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

// The wood is rendered once, at design size, on the first paint, even when that paint's clip turns
// out to be empty.
void StudioEditor::Desk::paint (juce::Graphics& g)
{
    if (cache.isNull())
        render();
    // Nothing is visible, so the scaled copy is not built yet.
    if (g.getClipBounds().isEmpty())
        return;

    // The wood is resampled once for the scale the window shows it at; every paint after that, such
    // as the parts a face repaints, copies pixels.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scaled copy is rebuilt when there is none yet or the physical pixel scale has changed;
    // at scale 1.5 a design width of 1000 gives a copy 1500 pixels wide.
    if (shown.isNull() || ! juce::approximatelyEqual (scale, shownScale))
    {
        // RGB without alpha, as the wood is opaque; jmax keeps each side at least 1 pixel at a
        // very small scale.
        shown = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) designWidth * scale)),
                             juce::jmax (1, juce::roundToInt ((float) designHeight * scale)), false);
        juce::Graphics sg (shown);
        // The ratio uses the rounded pixel size, so the design area fills the copy exactly.
        sg.addTransform (juce::AffineTransform::scale ((float) shown.getWidth() / (float) designWidth,
                                                       (float) shown.getHeight() / (float) designHeight));
        sg.drawImageAt (cache, 0, 0);
        shownScale = scale;
    }
    // The inverse scale draws the copy back at design size; the context's own physical scale then
    // places about one device pixel per copy pixel.
    g.drawImageTransformed (shown, juce::AffineTransform::scale ((float) designWidth / (float) shown.getWidth(),
                                                                 (float) designHeight / (float) shown.getHeight()));
}

void StudioEditor::Desk::render()
{
    const float w = (float) designWidth;
    const float h = (float) designHeight;
    // Drawn in design units: the desk's fixed layout coordinates below depend on it.
    cache = juce::Image (juce::Image::ARGB, designWidth, designHeight, false);
    juce::Graphics g (cache);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a3020), 0.0f, 0.0f, juce::Colour (0xff2e1d13), w, h, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    // A fresh Random on the same seed for each render, so bands and then strokes take the same
    // sequence every time.
    juce::Random random (grainSeed);
    fillBands (g, random, w, h);
    for (int i = 0; i < grainStrokes; ++i)
        strokeGrain (g, random, w, h);

    // Warm light from the upper left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x18ffdcaa), 0.3f * w, 0.2f * h, juce::Colours::transparentBlack,
                                             w, h, true));
    // A radial gradient centred at 30 % of the width and 20 % of the height, fading to transparent
    // toward the lower right.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));

    g.setColour (juce::Colour (0xffefe8d8));
    g.setFont (Hardware::labelFont (22.0f, true));
    g.drawText ("Q580 Studio", juce::Rectangle<float> (26.0f, 14.0f, 200.0f, 34.0f), juce::Justification::centredLeft, true);

    const juce::Colour labelColour (0xffc9bda6);
    // The labels are baked into the cached wood and are never redrawn separately.
    Hardware::drawLabel (g, "Q580 patch", { 700.0f, 16.0f, 100.0f, 30.0f }, 11.0f, labelColour,
                         juce::Justification::centredRight, false);
    Hardware::drawLabel (g, "Keys", { 1110.0f, 16.0f, 36.0f, 30.0f }, 11.0f, labelColour,
                         juce::Justification::centredRight, false);

    // Under the synthesizer's panel and its keyboard.
    Hardware::drawShadow (g, { 20.0f, 664.0f, 1400.0f, 320.0f }, 4.0f, 14.0f);
}

// A dark rounded panel with a 1-unit outline set half a unit in, so the stroke lands on whole
// pixels.
void StudioEditor::Display::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    g.setColour (juce::Colour (0xff0e0b07));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);

    g.setColour (juce::Colour (0xffe8b04a));
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold));
    // Upper-cased, with margins of 10 units at each side and 2 above and below, on one line only;
    // jmax keeps the area non-negative on a very small display.
    g.drawFittedText (text.toUpperCase(), 10, 2, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 4),
                      juce::Justification::centredLeft, 1);
}

// The note number and the keyboard's own colours are ignored: every white key uses the fixed
// palette below.
void StudioEditor::Keys::drawWhiteNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                        juce::Colour, juce::Colour)
{
    // A released key stops 2 units short of the bottom: a pressed one reaches further, as if it moved.
    const float inset = isDown ? 0.0f : 2.0f;
    // An area shorter than the inset gives a key of height 0, never a negative one.
    const float kh = juce::jmax (juce::jmax (area.getHeight(), 0.0f) - inset, 0.0f);
    const float top = area.getY();
    const float bottom = top + kh;
    // Inset half a unit on the left and made one unit narrower, leaving a gap that the dividing
    // line at the key's right edge marks.
    const juce::Rectangle<float> k (area.getX() + 0.5f, top, juce::jmax (area.getWidth() - 1.0f, 0.0f), kh);

    // Darker at both ends, brightest near the top (8 %), and dimmer at 85 % when the key is
    // pressed.
    juce::ColourGradient ivory (juce::Colour (0xffd9d4c7), 0.0f, top, juce::Colour (0xffd8d1c2), 0.0f, bottom, false);
    ivory.addColour (0.08, juce::Colour (0xfffbf8f1));
    ivory.addColour (0.85, juce::Colour (isDown ? 0xffe4ddcf : 0xfff4efe4));
    g.setGradientFill (ivory);
    g.fillRoundedRectangle (k, 4.0f);

    g.setColour (juce::Colour (0xffb9b2a3));
    g.drawLine (k.getRight(), top, k.getRight(), bottom, 1.0f);

    // A 10-unit shade at the key's bottom, from transparent to about 22 % black.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, bottom - 10.0f,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x38), 0.0f, bottom, false));
    g.fillRect (juce::Rectangle<float> (k.getX(), bottom - 10.0f, k.getWidth(), 10.0f));

    // The hover tint is left off a pressed key.
    if (isOver && ! isDown)
    {
        g.setColour (Hardware::colours::amber.withAlpha ((juce::uint8) 0x10));
        g.fillRoundedRectangle (k, 4.0f);
    }
}

// Inset 1 unit on each side, full height.
void StudioEditor::Keys::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                        juce::Colour)
{
    const juce::Rectangle<float> k (area.getX() + 1.0f, area.getY(), juce::jmax (area.getWidth() - 2.0f, 0.0f),
                                    juce::jmax (area.getHeight(), 0.0f));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    // The shadow is the key's own shape moved 2 right and 3 down, drawn first so the key covers
    // most of it.
    g.fillRoundedRectangle (k.translated (2.0f, 3.0f), 3.0f);

    juce::ColourGradient ebony (juce::Colour (0xff000000), 0.0f, k.getY(), juce::Colour (0xff111111), 0.0f, k.getBottom(), false);
    // A pressed key moves both sheen stops further down (0.8 and 0.95 instead of 0.7 and 0.88).
    ebony.addColour (isDown ? 0.8 : 0.7, juce::Colour (0xff26272a));
    ebony.addColour (isDown ? 0.95 : 0.88, juce::Colour (0xff3b3c40));
    g.setGradientFill (ebony);
    g.fillRoundedRectangle (k, 3.0f);

    // A thin highlight down the left edge, stopping 4 units above the bottom, brighter while the
    // pointer is over the key.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isOver ? 0x33 : 0x1f)));
    g.drawLine (area.getX() + 2.0f, area.getY(), area.getX() + 2.0f, k.getBottom() - 4.0f, 1.0f);
}

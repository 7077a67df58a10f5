#include "Unit.h"

#include "ScriptFont.h"

#include <limits>

namespace Units
{
namespace
{
constexpr float faceScale = 2.0f;
}

void Unit::paint (juce::Graphics& g)
{
    if (face.isNull() && getWidth() >= 1 && getHeight() >= 1)
    {
        face = juce::Image (juce::Image::ARGB, (int) ((float) getWidth() * faceScale),
                            (int) ((float) getHeight() * faceScale), true);
        juce::Graphics faceGraphics (face);
        faceGraphics.addTransform (juce::AffineTransform::scale (faceScale));
        paintFace (faceGraphics);
    }

    if (! face.isNull())
    {
        const auto toBounds = face.getWidth() > 0 && face.getHeight() > 0
                                  ? juce::AffineTransform::scale ((float) getWidth() / (float) face.getWidth(),
                                                                  (float) getHeight() / (float) face.getHeight())
                                  : juce::AffineTransform();
        g.drawImageTransformed (face, toBounds);
    }

    paintOver (g);
}

void Unit::resized()
{
    face = {};
}

void Unit::addControl (std::unique_ptr<Hardware::Control> control, juce::Rectangle<int> bounds)
{
    control->slider.setVisible (true);
    addChildComponent (control->slider);
    control->slider.setBounds (bounds);
    controls.push_back (std::move (control));
}

juce::Font handwriting (float height)
{
#if JUCE_MAC
    return juce::Font ("Bradley Hand", height, juce::Font::bold);
#else
    // The default family's italic; on Linux that family names it "Oblique", which the kit's helper
    // finds where the framework alone would fall back to the upright face. Names are written in any
    // script: what the family lacks comes from a font on the system that has it.
    return withFallback (Hardware::italicFont (height, false));
#endif
}

juce::String minutes (double seconds)
{
    // Written so that NaN and values past the int range cannot reach the conversion.
    const int s = seconds >= 1.0 ? (int) juce::jmin (seconds, (double) std::numeric_limits<int>::max()) : 0;
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace Units

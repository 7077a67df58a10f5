/*
 * Helpers the unit faces share, none of which keeps state: one builds a knob from a KnobPlace, and
 * the rest draw knob titles, a case's top highlight and outline, legends and unit names at the
 * places and sizes the caller gives.
 */
#include "FaceParts.h"

namespace Units
{
std::unique_ptr<Hardware::Control> makeKnob (juce::AudioProcessorValueTreeState& parameters, const KnobPlace& place,
                                             juce::Component& desk)
{
    // Every knob is the same kind, a black rotary turned by vertical drag; only the parameter and
    // the title differ from one knob to the next.
    return Hardware::makeControl (parameters, place.paramID, place.title, juce::Slider::RotaryVerticalDrag, "black",
                                  desk);
}

void drawKnobTitles (juce::Graphics& g, const std::vector<std::unique_ptr<Hardware::Control>>& controls,
                     juce::Colour colour)
{
    for (const auto& control : controls)
    {
        const auto knob = control->slider.getBounds().toFloat();
        // The title box is 100 units wide, centred on the knob and starting 1 unit below it, so it
        // is placed from the slider's bounds: they must be set before the face is drawn.
        Hardware::drawLabel (g, control->title, { knob.getCentreX() - 50.0f, knob.getBottom() + 1.0f, 100.0f, 13.0f },
                             9.0f, colour, juce::Justification::centred, true);
    }
}

void drawCaseEdge (juce::Graphics& g, juce::Point<float> size, float corner, juce::Colour highlight,
                   juce::Colour outline)
{
    g.setColour (highlight);
    // The highlight starts and ends `corner` units in from each side, so it stays on the flat part
    // of the top edge and does not cross the rounded corners.
    g.drawLine (corner, 1.0f, size.x - corner, 1.0f, 1.5f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, size.x - 1.0f), juce::jmax (0.0f, size.y - 1.0f), corner,
                            1.0f);
}

void drawLegend (juce::Graphics& g, const char* utf8, juce::Rectangle<float> area, float size, juce::Colour colour,
                 juce::Justification justification)
{
    // The text is read as UTF-8 so that a multi-byte character such as the middle dot survives; a
    // plain char pointer would be taken as ASCII.
    Hardware::drawLabel (g, juce::String::fromUTF8 (utf8), area, size, colour, justification, true);
}

void drawUnitName (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area, const juce::Font& font,
                   juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (name, area, justification, true);
}
} // namespace Units

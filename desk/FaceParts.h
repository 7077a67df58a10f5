#pragma once

#include "Hardware.h"

#include <memory>

// What the small unit faces share: their knobs, and the edge of a case drawn over its body.
namespace Units
{
// Where a face puts one of its knobs, and which parameter turns it.
struct KnobPlace
{
    const char* paramID;
    const char* title;
    juce::Rectangle<int> bounds;
};

// A black rotary knob on a parameter; its value pop-up shows inside the desk.
std::unique_ptr<Hardware::Control> makeKnob (juce::AudioProcessorValueTreeState& parameters, const KnobPlace& place,
                                             juce::Component& desk);

// Each knob's title in small bold capitals just below it.
void drawKnobTitles (juce::Graphics& g, const std::vector<std::unique_ptr<Hardware::Control>>& controls,
                     juce::Colour colour);

// The light line along the top edge and the dark outline of a case of `size` with rounded corners.
void drawCaseEdge (juce::Graphics& g, juce::Point<float> size, float corner, juce::Colour highlight,
                   juce::Colour outline);

// A legend in bold capitals; `utf8` may hold the middle dot.
void drawLegend (juce::Graphics& g, const char* utf8, juce::Rectangle<float> area, float size, juce::Colour colour,
                 juce::Justification justification);

// A unit's name in its own lettering, cut with an ellipsis when too wide (legends are cut instead).
void drawUnitName (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area, const juce::Font& font,
                   juce::Colour colour, juce::Justification justification);
} // namespace Units

#pragma once

#include "processor/Params.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace Studio
{
// A factory preset: the 18 synthesizer values in q580Params row order and a linear output trim.
struct Preset
{
    juce::String name;
    std::array<float, Q580Row::tableSize> values {};
    float trim = 1.0f;
};

// Parses preset text: one preset per line ("name, 18 values, trim"); empty lines and lines starting
// with "#" are skipped. No line is refused: values are clamped into their row's range, missing ones
// take the row default, a missing trim is 1.
std::vector<Preset> parsePresets (const juce::String& text);

// The compiled-in factory presets, parsed on first use (safe from any thread) and never changed.
const std::vector<Preset>& factoryPresets();
} // namespace Studio

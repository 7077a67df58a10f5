#include "processor/Presets.h"

#include "processor/Params.h"
#include "StudioAssets.h"

#include <cmath>

namespace Studio
{
namespace
{
// A text that holds no number reads as 0 (so does "nan"); infinities are left for the caller.
float readNumber (const juce::String& field)
{
    auto text = field.getCharPointer();
    const auto value = (float) juce::CharacterFunctions::readDoubleValue (text);
    return std::isnan (value) ? 0.0f : value;
}
} // namespace

std::vector<Preset> parsePresets (const juce::String& text)
{
    std::vector<Preset> presets;
    const auto lines = juce::StringArray::fromLines (text);
    for (const auto& line : lines)
    {
        if (line.trim().isEmpty() || line.startsWith ("#"))
            continue;

        juce::StringArray fields;
        fields.addTokens (line, ",", "");

        Preset preset;
        preset.name = fields.isEmpty() ? juce::String() : fields[0].trim();
        for (size_t row = 0; row < q580Params.size(); ++row)
        {
            const auto& p = q580Params[row];
            const int index = (int) row + 1;
            preset.values[row] = index < fields.size() ? juce::jlimit (p.minValue, p.maxValue, readNumber (fields[index]))
                                                       : p.defaultValue;
        }
        // The trim is not limited, but an infinite one would blow up the synthesizer's output.
        if (fields.size() > 19)
        {
            const float trim = readNumber (fields[19]);
            preset.trim = std::isfinite (trim) ? trim : 1.0f;
        }
        presets.push_back (std::move (preset));
    }
    return presets;
}

const std::vector<Preset>& factoryPresets()
{
    static const std::vector<Preset> presets =
        parsePresets (juce::String::fromUTF8 (StudioAssets::presets_csv, StudioAssets::presets_csvSize));
    return presets;
}
} // namespace Studio

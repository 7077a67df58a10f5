// Parses arbitrary text as the factory preset list, then plays the first presets as a program
// change would select them.
#include "FuzzStudio.h"
#include "processor/Presets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The preset text is compiled in and always UTF-8; the framework's strings must not be given
    // anything else, so other inputs are passed over.
    const auto* chars = reinterpret_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (chars, (int) size);
    const auto presets = Studio::parsePresets (text);

    auto& p = Fuzzing::freshProcessor();
    for (size_t k = 0; k < std::min<size_t> (presets.size(), 3); ++k)
    {
        const auto& preset = presets[k];
        for (size_t row = 0; row < Studio::q580Params.size(); ++row)
            Testing::setParam (p, Studio::q580Params[row].id, preset.values[row]);
        StudioProcessorProbe::presetTrim (p).store (preset.trim);
        StudioProcessorProbe::programChanged (p).store (true);
        Fuzzing::renderAndCheck (p, "preset");
    }
    return 0;
}

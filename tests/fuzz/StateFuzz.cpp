// Restores arbitrary bytes as the saved state, then renders. Part of the input also goes in as sheet
// texts, as any code points (lone surrogates, control characters, beyond U+10FFFF) and as raw bytes;
// whatever state that makes must save, restore and save again to the same bytes.
#include "FuzzStudio.h"

namespace
{
// Text from the input: as 21-bit code points, or as bytes of the shape UTF-8 has (overlong forms and
// encoded surrogates among them), as the framework's strings take them from a file.
juce::String textFrom (const uint8_t* data, size_t size, bool asCodePoints)
{
    if (! asCodePoints)
    {
        const auto* chars = reinterpret_cast<const char*> (data);
        return juce::CharPointer_UTF8::isValidString (chars, (int) size) ? juce::String::fromUTF8 (chars, (int) size)
                                                                         : juce::String();
    }
    std::vector<juce::juce_wchar> points;
    for (size_t i = 0; i + 3 <= size; i += 3)
        if (const auto c = (juce::juce_wchar) ((data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)) & 0x1fffff); c != 0)
            points.push_back (c);
    points.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (points.data()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = Fuzzing::freshProcessor();
    p.setStateInformation (data, (int) size);
    Fuzzing::renderAndCheck (p, "state");

    // The tail of the input, after a 0xff byte, as a title and a name.
    const auto* mark = std::find (data, data + size, (uint8_t) 0xff);
    if (mark + 1 < data + size)
    {
        const auto* text = mark + 1;
        const auto length = (size_t) (data + size - text);
        p.setSheetTitle (textFrom (text, length, (length & 1) != 0));
        p.setTrackName ((int) (length % 4), textFrom (text, length, (length & 1) == 0));
    }
    if (! Testing::stateRoundTripFault (p, p).empty())
        std::abort();
    return 0;
}

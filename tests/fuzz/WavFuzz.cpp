// Reads arbitrary bytes with the tape's own WAV reader, as many frames as it says the file holds.
#include "tape/WavReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    Studio::WavReader reader (in);
    if (! reader.isValid())
        return 0;
    // What it claims must be there: whole frames within the input, and at least one channel.
    if (reader.numChannels() < 1 || reader.lengthInFrames() < 0 || reader.lengthInFrames() > (int64_t) size)
        std::abort();
    // Only the two texts, each within its limit (a byte read as Latin-1 takes two in UTF-8).
    const auto& texts = reader.metadata();
    for (int i = 0; i < texts.size(); ++i)
        if ((texts.getAllKeys()[i] != "INAM" && texts.getAllKeys()[i] != "CMNT")
            || texts.getAllValues()[i].getNumBytesAsUTF8() > 2 * (size_t) Studio::WavReader::maxTextBytes)
            std::abort();

    constexpr int block = 256;
    float left[block], right[block];
    float* dest[] = { left, right };
    int64_t total = 0;
    for (int got; (got = reader.read (dest, 2, block)) > 0;)
        total += got;
    if (total != reader.lengthInFrames())
        std::abort();
    return 0;
}

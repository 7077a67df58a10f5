#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Studio
{
// The tape's own reader of WAV files from outside. It walks the RIFF (or RF64) chunks with every size
// checked against what the stream really holds and reads only what a tape import needs: "fmt " (integer
// PCM of 8, 16, 24 or 32 bits, 32- or 64-bit float, plain or in the extensible header with the PCM,
// float or ambisonic sub-formats), "data", and the "INAM" and "CMNT" texts of a "LIST"/"INFO" chunk.
// Every other chunk is stepped over by its size without being looked into. A "data" chunk that claims
// more than the stream holds is read to the stream's end, so a recording cut short loads as what was
// really recorded.
//
// Its cost is bounded whatever the file claims. The walk reads at most maxWalkBytes of the file, counted
// as read from it (the small blocks headers are read in, and the texts): a real file's chunks before
// its samples take a few kilobytes of that, while a file of millions of tiny chunks, or of nothing at
// all, would otherwise be walked eight bytes at a time to its end. Until the format and the samples
// are found every chunk header is read within that budget; a file whose budget runs out first is
// refused. After that the walk goes on only for a text still missing, for at most maxChunksAfterData
// more headers within the budget, and then stops without refusing the file. A text is read up to
// maxTextBytes, and sample data goes through one buffer of at most a few hundred kilobytes.
class WavReader
{
public:
    static constexpr int64_t maxWalkBytes = 16 * 1024 * 1024; // two million of the smallest chunks, read in a few hundredths of a second
    static constexpr int maxChunksAfterData = 4096;           // a real file has a handful
    static constexpr int maxTextBytes = 64 * 1024;            // far beyond any title or track sheet

    // Walks the stream's chunks at once; isValid() tells whether it holds a tape the import takes.
    // The stream must outlive the reader.
    explicit WavReader (juce::InputStream& source);

    bool isValid() const noexcept { return valid; }
    int numChannels() const noexcept { return channels; }
    // The whole frames the stream really holds, whatever the "data" chunk claims.
    int64_t lengthInFrames() const noexcept { return numFrames; }
    // "INAM" and "CMNT", for those the file carries.
    const juce::StringPairArray& metadata() const noexcept { return texts; }

    // Reads up to numFrames frames from where the last read ended (the first frame at first) into
    // dest[0] to dest[numDest - 1] as levels where full scale is 1; file channels beyond numDest are
    // skipped. Returns the frames read: fewer only when the stream ends or fails.
    int read (float* const* dest, int numDest, int numFrames);

private:
    enum class Encoding { unsigned8, int16, int24, int32, float32, float64 };

    bool walkChunks (juce::InputStream& headers);
    bool readFormat (juce::InputStream& headers, int64_t body, uint32_t size);
    void readList (juce::InputStream& headers, int64_t body, int64_t end);
    bool anotherHeader();
    bool haveBothTexts() const;
    void convertFrames (const char* frames, int count, float* const* dest, int numDest, int offset) const noexcept;

    juce::InputStream& in;
    int64_t streamEnd = 0;
    bool valid = false;
    int64_t bytesWalked = 0; // what the walk has read of the file so far
    int headersLeft = maxChunksAfterData;

    bool haveFormat = false;
    Encoding encoding = Encoding::int16;
    int channels = 0;
    int bytesPerSample = 0;
    int frameBytes = 0;

    bool haveData = false;
    int64_t dataStart = 0;
    int64_t dataBytes = 0;
    int64_t numFrames = 0;
    int64_t nextFrame = 0;

    juce::StringPairArray texts;
    juce::HeapBlock<char> buffer;
    int bufferFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (WavReader)
};
} // namespace Studio

#include "processor/StudioProcessor.h"
#include "tape/WavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using Studio::TapeDeck;
constexpr int transferFrames = 16384;
constexpr int bytesPerFrame = TapeDeck::numTracks * 3; // 24-bit samples

const juce::String sheetHeader { "Q580 Studio track sheet" };

// Hands everything on to a stream the caller keeps. The writer deletes its stream and writes its
// final header while doing so; with this in between, the file stream outlives the writer and its
// status, after a last flush, tells whether a write failed. It also counts how far the writer wrote.
class ForwardingStream : public juce::OutputStream
{
public:
    ForwardingStream (juce::OutputStream& targetStream, juce::int64& furthestByte)
        : target (targetStream), furthest (furthestByte) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override
    {
        furthest = std::max (furthest, target.getPosition() + (juce::int64) numBytes);
        return target.write (data, numBytes);
    }

private:
    juce::OutputStream& target;
    juce::int64& furthest;
};

// The 24-bit samples of a tape file, packed here rather than by the framework's writer (whose
// conversion through float, double and 32-bit integers took most of a save's time), to the same
// bytes: a tape sample's level s / 32767 in float, widened, limited to full scale, scaled to 32 bits
// and rounded to nearest even, its top 24 bits stored little-endian. A tape sample has only 65536
// values, so each one's 24 bits are worked out once per save.
class SampleCodes
{
public:
    SampleCodes() : codes (65536)
    {
        for (int s = -32768; s < 32768; ++s)
            codes[(size_t) (s + 32768)] = (uint32_t) (framework24 ((float) s * TapeDeck::sampleScale) & 0xffffff);
    }

    // Frames of the four tracks' samples, 12 bytes each, track by track.
    void pack (const int16_t* const (&tracks)[TapeDeck::numTracks], int numFrames, char* out) const noexcept
    {
        for (int j = 0; j < numFrames; ++j, out += bytesPerFrame)
        {
            const uint32_t a = at (tracks[0][j]), b = at (tracks[1][j]), c = at (tracks[2][j]), d = at (tracks[3][j]);
            const uint32_t words[3] = { juce::ByteOrder::swapIfBigEndian (a | b << 24),
                                        juce::ByteOrder::swapIfBigEndian (b >> 8 | c << 16),
                                        juce::ByteOrder::swapIfBigEndian (c >> 16 | d << 8) };
            std::memcpy (out, words, sizeof (words));
        }
    }

private:
    uint32_t at (int16_t sample) const noexcept { return codes[(size_t) (sample + 32768)]; }

    // The framework's float-to-integer step, then the top 24 bits.
    static int32_t framework24 (float level) noexcept
    {
        const auto v = (double) level;
        if (v <= -1.0)
            return std::numeric_limits<int32_t>::min() >> 8;
        if (v >= 1.0)
            return std::numeric_limits<int32_t>::max() >> 8;
        return juce::roundToInt (std::numeric_limits<int32_t>::max() * v) >> 8;
    }

    std::vector<uint32_t> codes;
};

// Whether a finished tape file holds everything its writer produced. The file stream reports a
// write that fails, but not one cut short (by a file-size limit or a full disk), nor any failure of
// the flush before the header is rewritten: so the file must reach exactly as far as the writer
// wrote, and its header must claim the tape's frames.
bool holdsWholeTape (const juce::File& file, juce::int64 bytesWritten, juce::int64 frames)
{
    auto stream = file.createInputStream();
    if (stream == nullptr || file.getSize() != bytesWritten)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    return reader != nullptr && reader->lengthInSamples == frames && (int) reader->numChannels == TapeDeck::numTracks
           && reader->bitsPerSample == 24;
}
} // namespace

bool Studio::TapeDeck::saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata)
{
    // The new file grows beside the target and replaces it only once it is complete, so a failed save
    // leaves the old file as it was.
    const juce::TemporaryFile temp (file);
    bool complete = true;
    juce::int64 produced = 0, frames = 0;
    uint64_t writesSaved = 0;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        stop();
        speed = 0.0; // stopped dead: no coasting, no record head writing past what is saved

        const auto n = recordedLength.load();
        if (n < 1)
            return false;
        frames = n;
        writesSaved = writes.load();

        juce::FileOutputStream out (temp.getFile(), 32768);
        if (out.failedToOpen() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return false;

        juce::StringPairArray values;
        for (const auto& [key, value] : metadata)
            values.set (key, value);

        // The writer takes the stream over only when it is made.
        auto forward = std::make_unique<ForwardingStream> (out, produced);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (forward.get(), TapeDeck::tapeRate, numTracks, 24, values, 0));
        if (writer == nullptr)
            return false;
        auto* samplesOut = forward.release();

        // The writer writes the header (format and the sheet's texts) as it is made and again, for the
        // frames it has been given, as it is deleted; the samples go past it straight to the stream,
        // so the two sizes the header gives for them are set here once it is done.
        const auto dataStart = out.getPosition();
        const SampleCodes codes;
        constexpr int saveStretch = 4 * transferFrames; // frames packed and written at a time: larger writes cost less
        std::vector<char> bytes ((size_t) saveStretch * bytesPerFrame);
        const std::vector<int16_t> silence ((size_t) saveStretch, 0); // for a track whose memory could not be had
        for (juce::int64 start = 0; complete && start < n; start += saveStretch)
        {
            const int m = (int) std::min<juce::int64> (saveStretch, n - start);
            const int16_t* from[numTracks];
            for (int c = 0; c < numTracks; ++c)
                from[c] = tracks[(size_t) c] != nullptr ? tracks[(size_t) c].get() + start : silence.data();
            codes.pack (from, m, bytes.data());
            complete = samplesOut->write (bytes.data(), (size_t) m * bytesPerFrame);
        }

        writer.reset();
        const auto dataBytes = n * bytesPerFrame;
        complete = complete && out.setPosition (4) && out.writeInt ((int) (dataStart + dataBytes - 8))  // RIFF: all that follows
                   && out.setPosition (dataStart - 4) && out.writeInt ((int) dataBytes);                // the "data" chunk
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }
    if (! (complete && holdsWholeTape (temp.getFile(), produced, frames) && temp.overwriteTargetFileWithTemporary()))
        return false;
    savedWrites.store (writesSaved);
    return true;
}

bool Studio::TapeDeck::loadWav (const juce::File& file, juce::StringPairArray& metadata)
{
    // The project's own reader: the framework's WAV reader trusts chunk sizes and counts in the file.
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return false;
    WavReader reader (stream);
    if (! reader.isValid())
        return false;

    metadata = reader.metadata();

    const juce::SpinLock::ScopedLockType hold (lock);
    insertBlankTape();

    const auto n = std::min<juce::int64> (reader.lengthInFrames(), trackLength);
    const int k = std::min (reader.numChannels(), numTracks);
    juce::AudioBuffer<float> block (k, transferFrames);
    juce::int64 loaded = 0;
    while (loaded < n)
    {
        const int m = reader.read (block.getArrayOfWritePointers(), k, (int) std::min<juce::int64> (transferFrames, n - loaded));
        for (int c = 0; c < k; ++c)
        {
            int16_t* track = tracks[(size_t) c].get();
            if (track == nullptr)
                continue;
            toTapeSamples (block.getReadPointer (c), m, track + loaded);
        }
        loaded += m;
        if (m == 0)
            break; // the file ended or failed early: the tape holds what was really there
    }

    recordedLength.exchange (loaded);
    return true;
}

bool StudioProcessor::saveTape (const juce::File& file)
{
    auto sheet = sheetHeader;
    for (int track = 0; track < numTracks; ++track)
        sheet << "\n" << (track + 1) << ": " << trackName (track);

    return tapeDeck.saveWav (file, { { "INAM", sheetTitle() }, { "CMNT", sheet } });
}

bool StudioProcessor::loadTape (const juce::File& file)
{
    waitForTapeMemory();
    juce::StringPairArray metadata;
    if (! tapeDeck.loadWav (file, metadata))
        return false;

    const auto title = metadata.getValue ("INAM", {});
    setSheetTitle (title.isNotEmpty() ? title : file.getFileNameWithoutExtension());

    const auto lines = juce::StringArray::fromLines (metadata.getValue ("CMNT", {}));
    const bool ours = ! lines.isEmpty() && lines[0] == sheetHeader;
    for (int track = 0; track < numTracks; ++track)
        setTrackName (track, ours ? lines[track + 1].fromFirstOccurrenceOf (": ", false, false) : juce::String());
    return true;
}

void StudioProcessor::waitForTapeMemory() const { tapeMemory.waitUntilResident(); }

void StudioProcessor::newTape()
{
    {
        const juce::SpinLock::ScopedLockType hold (tapeDeck.lock);
        tapeDeck.insertBlankTape();
    }
    setSheetTitle (defaultSheetTitle);
    for (int track = 0; track < numTracks; ++track)
        setTrackName (track, {});
}

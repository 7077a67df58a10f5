#include "processor/StudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Studio::TapeDeck;
constexpr int transferFrames = 16384;

// The framework's WAV reader copies frames through a buffer of this many bytes; a larger frame never
// fits, and its read would go round forever.
constexpr int maxReaderFrameBytes = 480 * 3 * 4;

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

int chunkName (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }

// Walks the file's chunks as the framework's WAV reader does and works out, for every "fmt " chunk,
// the frame size the reader would use. Refuses a frame too large for the reader's copy buffer, and the
// one header whose byte rate the reader cannot divide by its sample rate (the lowest int by -1 traps).
// Anything that is no WAV at all is left to the reader to refuse.
bool readerCanTake (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    const auto first = in.readInt();
    const bool rf64 = first == chunkName ("RF64");
    if (! rf64 && first != chunkName ("RIFF"))
        return true;
    in.skipNextBytes (4);
    if (in.readInt() != chunkName ("WAVE"))
        return true;

    juce::int64 rf64DataLength = 0;
    if (rf64 && in.readInt() == chunkName ("ds64"))
    {
        const auto length = (juce::uint32) in.readInt();
        if (length < 28)
            return true;
        const auto next = in.getPosition() + length + (length & 1);
        in.readInt64();
        rf64DataLength = in.readInt64();
        in.setPosition (next);
    }

    while (! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        auto next = in.getPosition() + length + (length & 1);
        if (type == chunkName ("fmt "))
        {
            in.skipNextBytes (2);
            const auto channels = (juce::uint32) in.readShort(); // sign-extended, as the reader reads it
            const auto rate = in.readInt();
            const auto bytesPerSecond = in.readInt();
            in.skipNextBytes (2);
            const auto bits = (juce::uint32) in.readShort();
            int frameBytes = (int) (channels * bits / 8);
            if (bits > 64 && rate != 0)
            {
                if (rate == -1 && bytesPerSecond == std::numeric_limits<int>::min())
                    return false;
                frameBytes = bytesPerSecond / rate;
            }
            if (frameBytes > maxReaderFrameBytes)
                return false;
        }
        else if (type == chunkName ("data") && rf64 && rf64DataLength > 0)
        {
            next = in.getPosition() + rf64DataLength + (rf64DataLength & 1);
        }
        if (! in.setPosition (next))
            break;
    }
    return true;
}
} // namespace

bool Studio::TapeDeck::saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata)
{
    // The new file grows beside the target and replaces it only once it is complete, so a failed save
    // leaves the old file as it was.
    const juce::TemporaryFile temp (file);
    bool complete = true;
    juce::int64 produced = 0, frames = 0;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        stop();
        speed = 0.0; // stopped dead: no coasting, no record head writing past what is saved

        const auto n = recordedLength.load();
        if (n < 1)
            return false;
        frames = n;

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
        forward.release();

        juce::AudioBuffer<float> block (numTracks, transferFrames);
        for (juce::int64 start = 0; complete && start < n; start += transferFrames)
        {
            const int m = (int) std::min<juce::int64> (transferFrames, n - start);
            for (int c = 0; c < numTracks; ++c)
            {
                auto* dest = block.getWritePointer (c);
                const int16_t* track = tracks[(size_t) c].get();
                if (track == nullptr) // a track whose memory could not be had holds silence
                {
                    juce::FloatVectorOperations::clear (dest, m);
                    continue;
                }
                const auto* source = track + start;
                for (int j = 0; j < m; ++j)
                    dest[j] = (float) source[j] * sampleScale;
            }
            complete = writer->writeFromAudioSampleBuffer (block, 0, m);
        }

        writer.reset(); // writes the final header
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }
    return complete && holdsWholeTape (temp.getFile(), produced, frames) && temp.overwriteTargetFileWithTemporary();
}

bool Studio::TapeDeck::loadWav (const juce::File& file, juce::StringPairArray& metadata)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen() || ! readerCanTake (file))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0)
        return false;

    metadata = reader->metadataValues;

    const juce::SpinLock::ScopedLockType hold (lock);
    insertBlankTape();

    const auto n = std::clamp<juce::int64> (reader->lengthInSamples, 0, trackLength);
    const int k = (int) std::min<unsigned int> (reader->numChannels, numTracks);
    juce::AudioBuffer<float> block (k, transferFrames);
    for (juce::int64 start = 0; start < n; start += transferFrames)
    {
        const int m = (int) std::min<juce::int64> (transferFrames, n - start);
        block.clear();
        reader->read (&block, 0, m, start, true, true);
        for (int c = 0; c < k; ++c)
        {
            int16_t* track = tracks[(size_t) c].get();
            if (track == nullptr)
                continue;
            const auto* source = block.getReadPointer (c);
            auto* dest = track + start;
            for (int j = 0; j < m; ++j)
                dest[j] = toTapeSample (source[j]);
        }
    }

    recordedLength.exchange (n);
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

#include "processor/StudioProcessor.h"
#include "tape/WavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
using Studio::TapeDeck;
constexpr int transferFrames = 16384;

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
            const auto* source = block.getReadPointer (c);
            auto* dest = track + loaded;
            for (int j = 0; j < m; ++j)
                dest[j] = toTapeSample (source[j]);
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

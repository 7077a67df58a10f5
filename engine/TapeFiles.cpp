#include "StudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr juce::int64 tapeFrames = 14'400'000; // 600 s at the tape rate
constexpr double tapeRate = 24000.0;
constexpr int numTracks = 4;
constexpr int transferFrames = 16384;
constexpr float sampleScale = 1.0f / 32767.0f;

// The framework's WAV reader copies frames through a buffer of this many bytes; a larger frame never
// fits, and its read would go round forever.
constexpr juce::int64 maxReaderFrameBytes = 480 * 3 * 4;

const juce::String sheetHeader { "Q580 Studio track sheet" };

// Hands everything on to a stream the caller keeps. The writer deletes its stream and writes its
// final header while doing so; with this in between, the file stream outlives the writer and its
// status, after a last flush, tells whether every byte reached the file.
class ForwardingStream : public juce::OutputStream
{
public:
    explicit ForwardingStream (juce::OutputStream& targetStream) : target (targetStream) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

private:
    juce::OutputStream& target;
};

juce::int16 tapeSample (float x)
{
    if (std::isnan (x))
        return 0;
    return (juce::int16) std::nearbyint (std::clamp (x, -1.0f, 1.0f) * 32767.0f);
}
} // namespace

bool Studio::TapeDeck::saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata)
{
    // The new file grows beside the target and replaces it only once it is complete, so a failed save
    // leaves the old file as it was.
    const juce::TemporaryFile temp (file);
    bool complete = true;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        stop();
        speed = 0.0; // stopped dead: no coasting, no record head writing past what is saved

        const auto n = recordedLength.load();
        if (n < 1)
            return false;

        juce::FileOutputStream out (temp.getFile(), 32768);
        if (out.failedToOpen() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return false;

        juce::StringPairArray values;
        for (const auto& [key, value] : metadata)
            values.set (key, value);

        auto* forward = new ForwardingStream (out);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (forward, tapeRate, numTracks, 24, values, 0));
        if (writer == nullptr)
        {
            delete forward;
            return false;
        }

        juce::AudioBuffer<float> block (numTracks, transferFrames);
        for (juce::int64 start = 0; complete && start < n; start += transferFrames)
        {
            const int m = (int) std::min<juce::int64> (transferFrames, n - start);
            for (int c = 0; c < numTracks; ++c)
            {
                const auto* source = &tracks[(size_t) c][(size_t) start];
                auto* dest = block.getWritePointer (c);
                for (int j = 0; j < m; ++j)
                    dest[j] = (float) source[j] * sampleScale;
            }
            complete = writer->writeFromAudioSampleBuffer (block, 0, m);
        }

        writer.reset(); // writes the final header
        out.flush();
        complete = complete && out.getStatus().wasOk();
    }
    return complete && temp.overwriteTargetFileWithTemporary();
}

bool Studio::TapeDeck::loadWav (const juce::File& file, juce::StringPairArray& metadata)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0)
        return false;
    if ((juce::int64) reader->numChannels * reader->bitsPerSample / 8 > maxReaderFrameBytes)
        return false;

    metadata = reader->metadataValues;

    const juce::SpinLock::ScopedLockType hold (lock);
    stop();
    blank();

    const auto n = std::clamp<juce::int64> (reader->lengthInSamples, 0, tapeFrames);
    const int k = (int) std::min<unsigned int> (reader->numChannels, numTracks);
    juce::AudioBuffer<float> block (k, transferFrames);
    for (juce::int64 start = 0; start < n; start += transferFrames)
    {
        const int m = (int) std::min<juce::int64> (transferFrames, n - start);
        block.clear();
        reader->read (&block, 0, m, start, true, true);
        for (int c = 0; c < k; ++c)
        {
            const auto* source = block.getReadPointer (c);
            auto* dest = &tracks[(size_t) c][(size_t) start];
            for (int j = 0; j < m; ++j)
                dest[j] = tapeSample (source[j]);
        }
    }

    recordedLength.exchange (n);
    position = 0.0;
    counterZero = 0.0;
    speed = 0.0;
    recordHead = 0.0;
    positionSeconds.exchange (0.0);
    counterSeconds.exchange (0.0);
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

void StudioProcessor::newTape()
{
    {
        const juce::SpinLock::ScopedLockType hold (tapeDeck.lock);
        tapeDeck.stop();
        tapeDeck.blank();
        tapeDeck.speed = 0.0;
        tapeDeck.recordHead = 0.0;
        tapeDeck.position = 0.0;
        tapeDeck.counterZero = 0.0;
        tapeDeck.positionSeconds.exchange (0.0);
        tapeDeck.counterSeconds.exchange (0.0);
    }
    setSheetTitle ("Demo 1");
    for (int track = 0; track < numTracks; ++track)
        setTrackName (track, {});
}

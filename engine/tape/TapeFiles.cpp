#include "processor/StudioProcessor.h"
#include "tape/TapeFiles.h"
#include "tape/WavReader.h"
#include "files/SafeFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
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

const juce::String savePrefix { ".q580studio-save-" };
const juce::String saveSuffix { ".part" };
constexpr int saveDigits = 16;

// A name for a save's file in `folder` that no file there has.
juce::File newSaveFile (const juce::File& folder)
{
    juce::Random random;
    for (;;)
    {
        const auto digits = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', saveDigits).substring (0, saveDigits);
        const auto file = folder.getChildFile (savePrefix + digits + saveSuffix);
        if (! file.exists() && ! file.isSymbolicLink())
            return file;
    }
}

// When this studio started: a save's file last written before that belongs to a save that has ended.
// File times are read in whole seconds, so a file this studio wrote in its first second reads as
// written at the start of that second: only a file older than the second before the start counts.
const juce::Time studioStarted = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1.0);
// A save in progress writes its file many times a second: one untouched this long has been abandoned.
const juce::RelativeTime abandonedAfter = juce::RelativeTime::seconds (30.0);

// Removes the files that saves killed part-way left in `folder`: plain files of the studio's own
// naming that no save is writing any more. Nothing else is touched, links and folders of that name
// included.
void removeAbandonedSaves (const juce::File& folder)
{
    const auto now = juce::Time::getCurrentTime();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, savePrefix + "*", juce::File::FollowSymlinks::no))
    {
        if (! Studio::isSaveInProgressName (file.getFileName()) || ! Studio::isRegularFile (file, false))
            continue;
        const auto written = file.getLastModificationTime();
        if (written < studioStarted || now - written > abandonedAfter)
            file.deleteFile();
    }
}

// Why a save's file could not be written, from the folder and what the file stream last reported.
// `bytesNeeded`: what the file still needed beyond what it holds.
Studio::SaveProblem diagnose (const juce::File& folder, const juce::Result& streamStatus, juce::int64 bytesNeeded)
{
    using Studio::SaveProblem;
    if (! folder.isDirectory())
        return SaveProblem::folderGone;
    // The stream reports the system's text for its error, which names the error exactly. A write cut
    // short reports none, and elsewhere the texts are the system's own: the free space tells then.
    const auto reported = [&streamStatus] (int error) {
        return streamStatus.failed() && streamStatus.getErrorMessage() == juce::String (std::strerror (error));
    };
   #ifdef EDQUOT
    const bool overQuota = reported (EDQUOT);
   #else
    const bool overQuota = false;
   #endif
    if (reported (ENOSPC) || overQuota || folder.getBytesFreeOnVolume() < bytesNeeded)
        return SaveProblem::noSpace;
    if (reported (EACCES) || reported (EPERM) || reported (EROFS) || ! folder.hasWriteAccess())
        return SaveProblem::notAllowed;
    return SaveProblem::notWritten;
}
} // namespace

bool Studio::isSaveInProgressName (const juce::String& fileName)
{
    if (! fileName.startsWith (savePrefix) || ! fileName.endsWith (saveSuffix))
        return false;
    const auto digits = fileName.substring (savePrefix.length(), fileName.length() - saveSuffix.length());
    return digits.length() == saveDigits && digits.containsOnly ("0123456789abcdef");
}

juce::String Studio::saveProblemMessage (SaveProblem problem, const juce::File& file)
{
    const auto name = "\"" + file.getFileName() + "\" couldn't be written";
    const juce::String elsewhere = " The tape is still in the studio: save it somewhere else.";
    switch (problem)
    {
        case SaveProblem::nothingRecorded: return "Nothing has been recorded yet, so there is nothing to save.";
        case SaveProblem::noSpace:
            return name + ": the disk is full. The tape is still in the studio: make some room, or save it somewhere else.";
        case SaveProblem::notAllowed: return name + ": writing there isn't allowed." + elsewhere;
        case SaveProblem::folderGone: return name + ": its folder isn't there any more." + elsewhere;
        case SaveProblem::none:
        case SaveProblem::notWritten: break;
    }
    return name + ". The tape is still in the studio: try again, or save it somewhere else.";
}

bool Studio::TapeDeck::saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata,
                                SaveProblem* problem)
{
    const auto result = [problem] (SaveProblem why) {
        if (problem != nullptr)
            *problem = why;
        return why == SaveProblem::none;
    };

    const auto target = Studio::linkTarget (file);
    const auto folder = target.has_value() ? target->getParentDirectory() : juce::File();
    if (target.has_value() && recordedLength.load() > 0 && folder.isDirectory())
        removeAbandonedSaves (folder);

    // The new file grows beside the target and replaces it only once it is complete, so a failed save
    // leaves the old file as it was.
    std::optional<juce::TemporaryFile> temp;
    bool complete = true;
    juce::Result status = juce::Result::ok();
    juce::int64 produced = 0, frames = 0;
    uint64_t writesSaved = 0;
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        stop();
        speed = 0.0; // stopped dead: no coasting, no record head writing past what is saved

        const auto n = recordedLength.load();
        if (n < 1)
            return result (SaveProblem::nothingRecorded);
        if (! target.has_value())
            return result (SaveProblem::notWritten);
        frames = n;
        writesSaved = writes.load();

        temp.emplace (*target, newSaveFile (folder));
        juce::FileOutputStream out (temp->getFile(), 32768);
        if (out.failedToOpen() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return result (diagnose (folder, out.getStatus(), n * bytesPerFrame));

        juce::StringPairArray values;
        for (const auto& [key, value] : metadata)
            values.set (key, value);

        // The writer takes the stream over only when it is made.
        auto forward = std::make_unique<ForwardingStream> (out, produced);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (forward.get(), TapeDeck::tapeRate, numTracks, 24, values, 0));
        if (writer == nullptr)
            return result (SaveProblem::notWritten);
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
        status = out.getStatus();
    }
    if (! complete || ! holdsWholeTape (temp->getFile(), produced, frames))
        return result (diagnose (folder, status, std::max<juce::int64> (0, frames * bytesPerFrame - temp->getFile().getSize())));
    if (! temp->overwriteTargetFileWithTemporary())
        return result (diagnose (folder, juce::Result::ok(), 0));
    savedWrites.store (writesSaved);
    return result (SaveProblem::none);
}

bool Studio::TapeDeck::loadWav (const juce::File& file, juce::StringPairArray& metadata)
{
    // Checked before anything opens it: a pipe or device named like a tape would hold the open up.
    if (! Studio::isRegularFile (file, true))
        return false;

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

bool StudioProcessor::saveTape (const juce::File& file, Studio::SaveProblem* problem)
{
    auto sheet = sheetHeader;
    for (int track = 0; track < numTracks; ++track)
        sheet << "\n" << (track + 1) << ": " << trackName (track);

    return tapeDeck.saveWav (file, { { "INAM", sheetTitle() }, { "CMNT", sheet } }, problem);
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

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

// Whether a finished tape file holds everything the save wrote. The file stream reports a write that
// fails, but not one cut short (by a file-size limit or a full disk), nor any failure of the flush
// before the header is written: so the file must be exactly as long as what was written, and its
// header must claim the tape's frames.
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
constexpr int saveDigits = Studio::ownNameDigits;

// What a save's file starts with until the tape in it is complete: a text only the studio writes,
// then the digits of the file's own name. A file that holds the mark of its own name was made by a
// save; a user's file of that name, or a copy of a save's file under another name, does not hold it.
juce::MemoryBlock unfinishedMark (const juce::String& digits)
{
    const auto text = "Q580 Studio save in progress " + digits;
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::String digitsOf (const juce::String& saveFileName)
{
    return saveFileName.substring (savePrefix.length(), savePrefix.length() + saveDigits);
}

// Makes a save's file in `folder`, holding `size` bytes: its mark, then zeros up to where the samples
// go. No file when the folder takes none.
juce::File newSaveFile (const juce::File& folder, size_t size)
{
    return Studio::createFileOfItsOwn (folder, savePrefix, saveSuffix, [size] (const juce::String& digits) {
        auto start = unfinishedMark (digits);
        jassert (size >= start.getSize()); // the mark lies within the header that replaces it
        start.setSize (std::max (size, start.getSize()), true);
        return start;
    });
}

// A save's own file, taken away unless the save put it in place.
struct SaveFile
{
    ~SaveFile()
    {
        if (file != juce::File())
            Studio::removeFile (file);
    }
    juce::File file;
};

// When this studio started: a save's file last written before that belongs to a save that has ended.
// File times are read in whole seconds, so a file this studio wrote in its first second reads as
// written at the start of that second: only a file older than the second before the start counts.
const juce::Time studioStarted = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1.0);
// A save in progress writes its file many times a second: one untouched this long has been abandoned.
const juce::RelativeTime abandonedAfter = juce::RelativeTime::seconds (30.0);

// Whether `file` is a save's file that no save is writing any more: a plain file of the user's with
// one name only, holding the mark of its own name, last written before the studio started or long
// enough ago. A hard link's name, a link, a folder, anything else of that name is not.
bool isAbandonedSave (const juce::File& file, juce::Time now)
{
    const auto name = file.getFileName();
    if (! Studio::isSaveInProgressName (name))
        return false;
    const auto mark = unfinishedMark (digitsOf (name));
    const auto start = Studio::readFileStart (file, mark.getSize());
    return start.has_value() && start->names == 1 && start->ownedByUser && start->bytes == mark
           && (start->modified < studioStarted || now - start->modified > abandonedAfter);
}

// Removes the files that saves killed part-way left in `folder`, and nothing else.
void removeAbandonedSaves (const juce::File& folder)
{
    const auto now = juce::Time::getCurrentTime();
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, savePrefix + "*", juce::File::FollowSymlinks::no))
        if (isAbandonedSave (file, now))
            Studio::removeFile (file);
}

// The finished file's header for `frames` frames: the framework's WAV header (the format, and the
// sheet's texts in `metadata`) with its two sizes set for the samples that follow it. The samples
// are packed here, not by the framework's writer. Empty when the framework makes no writer.
juce::MemoryBlock tapeHeader (const std::unordered_map<juce::String, juce::String>& metadata, juce::int64 frames)
{
    juce::StringPairArray values;
    for (const auto& [key, value] : metadata)
        values.set (key, value);

    juce::MemoryBlock header;
    auto stream = std::make_unique<juce::MemoryOutputStream> (header, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), TapeDeck::tapeRate, TapeDeck::numTracks, 24, values, 0));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer's now, written into `header` as the writer goes
    writer.reset();

    const auto setSize = [&header] (size_t at, juce::int64 size) {
        const auto bytes = juce::ByteOrder::swapIfBigEndian ((uint32_t) size);
        header.copyFrom (&bytes, (int) at, sizeof (bytes));
    };
    const auto dataBytes = frames * bytesPerFrame;
    setSize (4, (juce::int64) header.getSize() + dataBytes - 8); // RIFF: all that follows
    setSize (header.getSize() - 4, dataBytes);                   // the "data" chunk
    return header;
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
        case SaveProblem::isAFolder: return name + ": it is a folder." + elsewhere;
        case SaveProblem::none:
        case SaveProblem::notWritten: break;
    }
    return name + ". The tape is still in the studio: try again, or save it somewhere else.";
}

juce::File Studio::TapeDeck::writeWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata,
                                      SavePlace place, SaveProblem* problem)
{
    const auto result = [problem] (SaveProblem why, const juce::File& written = {}) {
        if (problem != nullptr)
            *problem = why;
        return written;
    };

    // The file chosen is written through its links, to the file they lead to; a name the studio chose
    // is itself the name wanted, and a link there is one more thing in the way.
    const auto target = place == SavePlace::chosenFile ? Studio::linkTarget (file) : std::optional (file);
    const auto folder = target.has_value() ? target->getParentDirectory() : juce::File();
    const bool ontoFolder = place == SavePlace::chosenFile && target.has_value() && target->isDirectory();
    if (target.has_value() && ! ontoFolder && recordedLength.load() > 0 && folder.isDirectory())
        removeAbandonedSaves (folder);

    // The new file grows beside the target and is put in place only once it is complete, so a failed
    // save leaves the old file as it was.
    SaveFile saving;
    bool complete = true;
    juce::Result status = juce::Result::ok();
    juce::int64 bytesWritten = 0, frames = 0;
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
        if (ontoFolder)
            return result (SaveProblem::isAFolder);
        frames = n;
        writesSaved = writes.load();

        const auto header = tapeHeader (metadata, n);
        if (header.isEmpty())
            return result (SaveProblem::notWritten);
        const auto dataBytes = n * bytesPerFrame;
        bytesWritten = (juce::int64) header.getSize() + dataBytes;

        // Made holding its mark where the header goes; the stream opens it at its end, where the
        // samples start.
        saving.file = newSaveFile (folder, header.getSize());
        if (saving.file == juce::File())
            return result (diagnose (folder, juce::Result::ok(), bytesWritten));
        juce::FileOutputStream out (saving.file, 32768);
        if (out.failedToOpen() || out.getPosition() != (juce::int64) header.getSize())
            return result (diagnose (folder, out.getStatus(), dataBytes));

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
            complete = out.write (bytes.data(), (size_t) m * bytesPerFrame);
        }

        // The header last, in place of the mark, once the samples are on the disk (the stream's flush
        // waits for that): a file without the mark is a complete tape, all but the moment the header
        // takes to reach the disk.
        out.flush();
        complete = complete && out.getStatus().wasOk() && out.setPosition (0) && out.write (header.getData(), header.getSize());
        out.flush();
        complete = complete && out.getStatus().wasOk();
        status = out.getStatus();
    }
    if (! complete || ! holdsWholeTape (saving.file, bytesWritten, frames))
        return result (diagnose (folder, status, std::max<juce::int64> (0, bytesWritten - saving.file.getSize())));

    const auto written = place == SavePlace::chosenFile
                             ? (Studio::replaceByRename (saving.file, *target) ? *target : juce::File())
                             : Studio::moveToFreeName (saving.file, *target);
    if (written == juce::File())
        return result (place == SavePlace::chosenFile && target->isDirectory() ? SaveProblem::isAFolder
                                                                                : diagnose (folder, juce::Result::ok(), 0));
    saving.file = juce::File();
    savedWrites.store (writesSaved);
    return result (SaveProblem::none, written);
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

namespace
{
// What a tape file carries of the track sheet: its title, and its track names under the sheet's header.
std::unordered_map<juce::String, juce::String> sheetTexts (const StudioProcessor& studio)
{
    auto sheet = sheetHeader;
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
        sheet << "\n" << (track + 1) << ": " << studio.trackName (track);
    return { { "INAM", studio.sheetTitle() }, { "CMNT", sheet } };
}
} // namespace

bool StudioProcessor::saveTape (const juce::File& file, Studio::SaveProblem* problem)
{
    return tapeDeck.saveWav (file, sheetTexts (*this), problem);
}

juce::File StudioProcessor::saveTapeAsNew (const juce::File& wanted, Studio::SaveProblem* problem)
{
    return tapeDeck.writeWav (wanted, sheetTexts (*this), Studio::SavePlace::freeName, problem);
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

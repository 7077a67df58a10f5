/*
 * Keeps a tape's unsaved recording when the studio ends, so the next start can tell where it went.
 * keepForNextStart saves the recording into the first tape folder that takes it, then leaves a
 * hidden note naming that tape in the first note folder that takes one. A later start calls
 * takeRecoveryNotes, which reads each note, removes it and returns the tapes named. The note's
 * first line must match noteHeader exactly, and its second line must be the tape's absolute path.
 */
#include "Recovery.h"

#include "files/SafeFiles.h"

namespace
{
// A note is a hidden file of a name only the studio gives, holding this line and the tape's path.
const juce::String notePrefix { ".q580studio-recovered-" };
const juce::String noteSuffix { ".note" };
const juce::String noteHeader { "Q580 Studio recovered tape" };
// readFileStart reads no more than this many bytes of a note.
constexpr size_t noteLimit = 65536; // a path, with room to spare

// The tape a note names: nothing when `note` is no note of the studio's (a plain file of the user's
// with one name, starting with the note's line) or names no tape.
std::optional<juce::File> tapeNamedIn (const juce::File& note)
{
    const auto start = Studio::readFileStart (note, noteLimit);
    // A file counts as a note only when it could be read, has exactly one name and is owned by the
    // user.
    if (! start.has_value() || start->names != 1 || ! start->ownedByUser)
        return std::nullopt;
    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (start->bytes.getData()),
                                                                             (int) start->bytes.getSize()));
    if (lines[0] != noteHeader)
        return std::nullopt;
    // A note whose second line is not an absolute path gives an empty file: the caller still
    // removes the note but lists no tape.
    return juce::File::isAbsolutePath (lines[1]) ? juce::File (lines[1]) : juce::File();
}

juce::String listOf (const juce::Array<juce::File>& folders)
{
    juce::StringArray paths;
    for (const auto& folder : folders)
        paths.add (folder.getFullPathName());
    return paths.joinIntoString (", ");
}
} // namespace

juce::File Studio::recoveryFileIn (const juce::File& folder, juce::Time when)
{
    // The time has only seconds, so two recoveries in the same second ask for the same name.
    return folder.getChildFile ("Q580 Studio recovered " + when.formatted ("%Y-%m-%d %H-%M-%S") + ".wav");
}

juce::File Studio::saveUnsavedRecording (StudioProcessor& studio, const juce::Array<juce::File>& folders, juce::Time when)
{
    if (! studio.tapeDeck.holdsUnsavedRecording())
        return {};
    for (const auto& folder : folders)
        if (const auto file = studio.saveTapeAsNew (recoveryFileIn (folder, when)); file != juce::File())
            return file;
    return {};
}

bool Studio::leaveRecoveryNote (const juce::File& tape, const juce::Array<juce::File>& places)
{
    const auto text = noteHeader + "\n" + tape.getFullPathName() + "\n";
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    for (const auto& place : places)
        if (createFileOfItsOwn (place, notePrefix, noteSuffix, [&bytes] (const juce::String&) { return bytes; }) != juce::File())
            return true;
    return false;
}

juce::Array<juce::File> Studio::takeRecoveryNotes (const juce::Array<juce::File>& places)
{
    juce::Array<juce::File> tapes;
    for (const auto& place : places)
        for (const auto& note : place.findChildFiles (juce::File::findFiles, false, notePrefix + "*" + noteSuffix,
                                                      juce::File::FollowSymlinks::no))
            if (const auto tape = tapeNamedIn (note); tape.has_value() && removeFile (note) && *tape != juce::File())
                tapes.addIfNotAlreadyThere (*tape);
    // Duplicates are already dropped, and sorting gives a stable order.
    tapes.sort();
    return tapes;
}

juce::String Studio::keepForNextStart (StudioProcessor& studio, const RecoveryPlaces& places, juce::Time when)
{
    if (! studio.tapeDeck.holdsUnsavedRecording())
        return {};
    const auto tape = saveUnsavedRecording (studio, places.tapes, when);
    if (tape == juce::File())
        return "Q580 Studio: the tape's recording that hadn't been saved could not be kept: none of " + listOf (places.tapes)
               + " took it.";

    juce::String said = "Q580 Studio: the tape's recording that hadn't been saved was saved as " + tape.getFullPathName();
    // Reached only after a save succeeded, so the list is not empty here.
    if (tape.getParentDirectory() != places.tapes.getFirst())
        said << " (" << places.tapes.getFirst().getFullPathName() << " could not take it)";
    if (! leaveRecoveryNote (tape, places.notes))
        said << "; no note of it could be left for the next start in " << listOf (places.notes);
    return said + ".";
}

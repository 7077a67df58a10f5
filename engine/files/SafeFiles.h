#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace Studio
{
// The few file operations on which nothing the user keeps may be lost: what a path really is, reading
// a file that may be anything at all, and putting a finished file in place. The framework's own file
// calls open pipes and devices as if they were files, and its move falls back to a copy that deletes
// whatever is in the way, an empty folder included; these never do.

// The file as the standard library names it: the system's own bytes on POSIX, wide text on Windows.
std::filesystem::path nativePath (const juce::File& file);

// Whether `file` is a plain file (through its links, or the entry itself), never a folder, pipe or
// device: opening a pipe to read waits for a writer that may never come.
bool isRegularFile (const juce::File& file, bool followLinks);

// The file a write of `chosen` goes to: `chosen` itself, or, when that is a symbolic link, the file it
// leads to (which need not exist yet), so that the link stays and still leads to what was written.
// Nothing when the links go round in a loop.
std::optional<juce::File> linkTarget (const juce::File& chosen);

// Reading a file that may be anything: only a plain file is read, checked on the opened file itself
// (so nothing can take its place between the look and the read), and never more than `limit` bytes.
enum class ReadResult
{
    read,       // `into` holds the whole file
    missing,    // there is nothing at that path
    notAFile,   // a folder, pipe, device or socket: nothing was read
    tooLarge,   // larger than the limit: nothing was read
    unreadable  // it could not be opened or read
};
ReadResult readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& into);

// Writes the new file `file` whole: what `write` puts in a stream on it (false when a write of its
// own fell short), flushed. The result says why it could not be.
juce::Result writeWhole (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write);

// Puts the finished file `from` in the place of `target` with one rename: a file there is replaced,
// a folder never (the rename fails), and nothing is copied.
bool replaceByRename (const juce::File& from, const juce::File& target);

// Moving a file to a name of its own, never over anything that is there, even when another program
// takes the name at the same moment.
enum class MoveResult
{
    moved,
    nameTaken, // something is there: nothing moved
    failed     // anything else: nothing moved
};
MoveResult moveWithoutReplacing (const juce::File& from, const juce::File& to);

// Moves `from` to `wanted`, or when that name is taken to the first free one of "name (2).ext",
// "name (3).ext", ...; returns where it went, or no file when it could not be moved at all.
juce::File moveToFreeName (const juce::File& from, const juce::File& wanted);

// Makes a file that was not there, holding `bytes`: never over anything that is there, even when
// another program takes the name at the same moment. A file that could not be written whole is
// taken away again. It gets the permissions of a file the framework writes.
enum class CreateResult
{
    created,
    nameTaken, // something is there: nothing made
    failed     // anything else (a full disk, a folder that takes nothing): nothing left behind
};
CreateResult createNewFile (const juce::File& file, const juce::MemoryBlock& bytes);

// Makes a file under a name of its own in `folder`: `prefix`, then `ownNameDigits` random lower-case
// hexadecimal digits, then `suffix`, holding what `contents` gives for those digits (createNewFile).
// No file when the folder takes none.
constexpr int ownNameDigits = 16;
juce::File createFileOfItsOwn (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                               const std::function<juce::MemoryBlock (const juce::String& digits)>& contents);

// The start of a file the studio may have left, for telling it from anything else of that name: the
// entry itself (a link is not followed, a pipe not waited for), only when it is a plain file.
struct FileStart
{
    juce::MemoryBlock bytes;   // its first bytes, as many as were asked for (fewer when it is shorter)
    int names = 0;             // how many names it has: more than one when it is hard-linked
    bool ownedByUser = false;  // whether it belongs to the user the studio runs as
    juce::Time modified;       // when it was last written
};
std::optional<FileStart> readFileStart (const juce::File& file, size_t count);

// Takes the name of a file (never a folder) away. True only for the call that took it: of two copies
// of the studio removing the same file at once, one learns that the other was first.
bool removeFile (const juce::File& file);
} // namespace Studio

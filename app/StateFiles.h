#pragma once

#include <juce_core/juce_core.h>

namespace Studio
{
// The files of Options > "Save current state…" and "Load a saved state…". A state is read only from a
// plain file, and never beyond the size a state can have, so that a pipe, a device or a file of
// gigabytes is refused at once; one that holds no state of this studio is refused too, and nothing
// changes. A state is written beside its file and put in its place whole, through a link to the file
// it leads to, so that a failed save leaves the old file as it was and a folder is never removed.

// Why a state file was refused or not written, for the warning the window shows.
enum class StateFileProblem
{
    none,
    missing,    // there is nothing at that path
    notAState,  // a folder, pipe or device, or a file that holds no state of this studio
    tooLarge,   // larger than any state can be
    unreadable, // it could not be opened or read
    isFolder,   // a save onto a folder
    notWritten  // a save that could not be written whole
};

// Reads the state `file` holds into `state`, which is left as it was when the file is refused.
StateFileProblem readStateFile (const juce::File& file, juce::MemoryBlock& state);

// Writes `state` to `file`, or to the file it leads to when it is a link.
StateFileProblem writeStateFile (const juce::File& file, const juce::MemoryBlock& state);

// The warning for `file`, refused or not written for `problem`: whole sentences naming the file.
juce::String stateFileMessage (StateFileProblem problem, const juce::File& file);
} // namespace Studio

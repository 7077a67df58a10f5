#pragma once

#include <juce_core/juce_core.h>

namespace Studio
{
// What stopped a tape save, for the warning the desk shows.
enum class SaveProblem : int
{
    none,
    nothingRecorded, // the tape holds nothing to save
    noSpace,         // the disk (or the user's share of it) is full
    notAllowed,      // writing in that folder, or over that file, is not allowed
    folderGone,      // the folder the file was to go in is not there (any more)
    notWritten       // anything else that kept the file from being written
};

// The warning for a save of `file` that failed with `problem`: what failed, and that the tape is
// still in the studio.
juce::String saveProblemMessage (SaveProblem problem, const juce::File& file);

// A save writes the tape into a file of its own beside the target and puts it in the target's place
// once it is complete. That file's name is one only the studio gives: ".q580studio-save-", 16
// lower-case hexadecimal digits, ".part" (hidden, and no ".wav" for the Load dialog to show). One
// that a save killed part-way left behind is removed by the next save into its folder.
bool isSaveInProgressName (const juce::String& fileName);
} // namespace Studio

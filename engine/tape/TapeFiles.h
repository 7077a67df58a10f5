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
    isAFolder,       // the file chosen is a folder (or leads to one): a folder is never replaced
    notWritten       // anything else that kept the file from being written
};

// The warning for a save of `file` that failed with `problem`: what failed, and that the tape is
// still in the studio.
juce::String saveProblemMessage (SaveProblem problem, const juce::File& file);

// Where a save puts the finished tape file.
enum class SavePlace
{
    chosenFile, // the file the user chose (asked first whether to replace it); never a folder
    freeName    // a name the studio chose itself: that one, or when anything is there (another copy of
                // the studio saving at the same moment) the first free one of "name (2).wav", ...;
                // never replacing anything
};

// A save writes the tape into a file of its own beside the target and puts it in place once it is
// complete. That file's name is one only the studio gives: ".q580studio-save-", 16 lower-case
// hexadecimal digits, ".part" (hidden, and no ".wav" for the Load dialog to show). Until the tape in
// it is complete, the file starts with a mark that repeats those digits, where the finished file has
// its header. One that a save killed part-way left behind, carrying its mark, is removed by the next
// save into its folder; nothing else of such a name is.
bool isSaveInProgressName (const juce::String& fileName);
} // namespace Studio

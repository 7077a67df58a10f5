#pragma once

#include "processor/StudioProcessor.h"

namespace Studio
{
// A recording that ending the app would lose (an end signal leaves no time to ask) is saved whole as
// a tape file first, and the next start tells where it is.

// The name a tape recovered at the time `when` asks for in `folder`:
// "Q580 Studio recovered YYYY-MM-DD HH-MM-SS.wav".
juce::File recoveryFileIn (const juce::File& folder, juce::Time when);

// When the tape holds an unsaved recording, saves it (as every tape save, checked before it counts)
// into the first of `folders` that takes it, and returns the file; otherwise returns no file. It
// takes the moment's name, or when anything is there (another copy of the studio ending in the same
// second) the next free one: it never replaces a file.
juce::File saveUnsavedRecording (StudioProcessor& studio, const juce::Array<juce::File>& folders, juce::Time when);

// The note of a recovered tape for the next start: a small file of its own per tape, made where no
// file is, so that copies of the studio ending together each leave theirs (the settings file would
// not do: each copy writes it whole as it ends, and the last one's wins). Left in the first of
// `places` that takes it; false when none did.
bool leaveRecoveryNote (const juce::File& tape, const juce::Array<juce::File>& places);

// The tapes the notes in `places` name, by name; the notes are removed, each by the one start that
// takes it. Files of a note's name that are not the studio's notes stay as they are.
juce::Array<juce::File> takeRecoveryNotes (const juce::Array<juce::File>& places);

// Where a recovery may go, in order of choice.
struct RecoveryPlaces
{
    juce::Array<juce::File> tapes; // the folders a tape may be saved in
    juce::Array<juce::File> notes; // the folders its note may be left in
};

// Keeps an unsaved recording as the studio ends: saves it into the first of the places that takes it
// and leaves its note. Returns what to say on the standard error: where it went, or that it could
// not be kept; nothing when the tape holds nothing unsaved.
juce::String keepForNextStart (StudioProcessor& studio, const RecoveryPlaces& places, juce::Time when);
} // namespace Studio

#pragma once

#include "processor/StudioProcessor.h"

namespace Studio
{
// A recording that ending the app would lose (an end signal leaves no time to ask) is saved whole as
// a tape file first.

// The file such a tape gets in `folder` at the time `when`: "Q580 Studio recovered YYYY-MM-DD HH-MM-SS.wav",
// with a number after it when that name is taken: never a file that is already there.
juce::File recoveryFileIn (const juce::File& folder, juce::Time when);

// When the tape holds an unsaved recording, saves it (as every tape save, checked before it counts)
// into the first of `folders` that takes it, and returns the file; otherwise returns no file.
juce::File saveUnsavedRecording (StudioProcessor& studio, const juce::Array<juce::File>& folders, juce::Time when);
} // namespace Studio

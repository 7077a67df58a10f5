/*
 * Gives the editor side one place to reach the processor: it holds the processor's parameter tree,
 * q580Raw and keyboard state, and passes every other call on to the processor. Display values are
 * read from atomics that the tape deck, rhythm box and meters publish. Commands, program changes,
 * names and tape files all go through the processor's own methods.
 */
#include "processor/DeskLink.h"

#include "processor/StudioProcessor.h"

namespace Studio
{
// `studio` is the processor itself, and every call below goes through it.
DeskLink::DeskLink (StudioProcessor& processor) noexcept
    : parameters (processor.parameters),
      q580Raw (processor.q580Raw),
      keyboardState (processor.keyboardState),
      studio (processor)
{
}

// Each of these is a separate atomic load, so two values read one after the other may come from
// different blocks.
double DeskLink::positionSeconds() const noexcept { return studio.tapeDeck.positionSeconds.load(); }
double DeskLink::counterSeconds() const noexcept { return studio.tapeDeck.counterSeconds.load(); }
TransportState DeskLink::displayTransport() const noexcept { return studio.tapeDeck.displayTransport.load(); }
bool DeskLink::displayPaused() const noexcept { return studio.tapeDeck.displayPaused.load(); }
int64_t DeskLink::recordedLength() const noexcept { return studio.tapeDeck.recordedLength.load(); }
bool DeskLink::holdsUnsavedRecording() const noexcept { return studio.tapeDeck.holdsUnsavedRecording(); }

// A relaxed load is enough: the step is only shown and is ordered against no other value.
int DeskLink::displayStep() const noexcept { return studio.rhythmBox.displayStep.load (std::memory_order_relaxed); }

// The index is clamped to a valid track, so -1 reads the first track's meter rather than reading
// out of range.
float DeskLink::meterLevel (int track) const noexcept
{
    return studio.meterLevels[(size_t) juce::jlimit (0, StudioProcessor::numTracks - 1, track)].load();
}

void DeskLink::pushTapeCommand (TapeCommand command) noexcept { studio.pushTapeCommand (command); }
void DeskLink::pushRhythmCommand (RhythmCommand command) noexcept { studio.pushRhythmCommand (command); }
// The strength is stored rather than queued, so a later kick overwrites an earlier one that has
// not yet been taken.
void DeskLink::kickReverb (float strength) noexcept { studio.springReverb.kick.store (strength); }

int DeskLink::getNumPrograms() { return studio.getNumPrograms(); }
int DeskLink::getCurrentProgram() { return studio.getCurrentProgram(); }
void DeskLink::setCurrentProgram (int index) { studio.setCurrentProgram (index); }
juce::String DeskLink::getProgramName (int index) { return studio.getProgramName (index); }

juce::String DeskLink::sheetTitle() const { return studio.sheetTitle(); }
void DeskLink::setSheetTitle (const juce::String& text) { studio.setSheetTitle (text); }
juce::String DeskLink::trackName (int track) const { return studio.trackName (track); }
void DeskLink::setTrackName (int track, const juce::String& text) { studio.setTrackName (track, text); }

bool DeskLink::saveTape (const juce::File& file, SaveProblem* problem) { return studio.saveTape (file, problem); }
bool DeskLink::loadTape (const juce::File& file) { return studio.loadTape (file); }
void DeskLink::newTape() { studio.newTape(); }
void DeskLink::waitForTapeMemory() const { studio.waitForTapeMemory(); }
} // namespace Studio

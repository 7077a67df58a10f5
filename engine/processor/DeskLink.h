#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "processor/Params.h"
#include "rhythm/RhythmBox.h"
#include "tape/TapeDeck.h"
#include "tape/TapeFiles.h"

class StudioProcessor;

namespace Studio
{
// The desk's view of the engine: everything a face or the editor may read or do, and nothing else.
// Built from a processor, it holds a reference to it, so it lives no longer than the processor; the
// editor owns one and hands it to its faces. Message thread only.
class DeskLink
{
public:
    explicit DeskLink (StudioProcessor& studio) noexcept;

    // ---- Read: what the audio thread publishes -------------------------------------------------
    // The tape deck's published values: position and counter in seconds, the transport and its pause
    // flag, the recorded length in tape samples, and whether a recording waits to be saved.
    double positionSeconds() const noexcept;
    double counterSeconds() const noexcept;
    TransportState displayTransport() const noexcept;
    bool displayPaused() const noexcept;
    int64_t recordedLength() const noexcept;
    bool holdsUnsavedRecording() const noexcept;
    // The rhythm box's step in light: -1 while it is stopped.
    int displayStep() const noexcept;
    // A track's VU level (track 0 to 3; any other reads the nearest).
    float meterLevel (int track) const noexcept;

    // ---- Parameters and notes ------------------------------------------------------------------
    // The parameter tree: attachments bind to it by ID, raw values are read from it, and a change
    // goes through its parameters.
    juce::AudioProcessorValueTreeState& parameters;
    // The synthesizer's raw values by Q580Row.
    const std::array<std::atomic<float>*, Q580Row::rawSize>& q580Raw;
    // The on-screen keyboard's notes.
    juce::MidiKeyboardState& keyboardState;

    // ---- Do: commands to the audio thread ------------------------------------------------------
    // A full ring drops the command.
    void pushTapeCommand (TapeCommand command) noexcept;
    void pushRhythmCommand (RhythmCommand command) noexcept;
    // Knocks the reverb's case with a strength (0.6 a click; up to 1 a drag), taken by the next block.
    void kickReverb (float strength) noexcept;

    // ---- Programs, sheet texts and tape files --------------------------------------------------
    int getNumPrograms();
    int getCurrentProgram();
    void setCurrentProgram (int index);
    juce::String getProgramName (int index);

    juce::String sheetTitle() const;
    void setSheetTitle (const juce::String& text);
    juce::String trackName (int track) const;
    void setTrackName (int track, const juce::String& text);

    // Each holds the tape lock for its whole run and stops the tape first.
    bool saveTape (const juce::File& file, SaveProblem* problem = nullptr);
    bool loadTape (const juce::File& file);
    void newTape();
    void waitForTapeMemory() const;

private:
    StudioProcessor& studio;
};
} // namespace Studio

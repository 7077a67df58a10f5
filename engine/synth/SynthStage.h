#pragma once

// The synthesizer stage: plays the block's notes (the on-screen keyboard's merged in) on the Q580's
// voice into the synthesizer channel, piece by piece so that each note acts close to its time, then
// scales it by the program's trim and evens out its level.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "processor/BlockContext.h"
#include "processor/Params.h"
#include "synth/ClassicSynth.h"
#include "synth/SynthLevel.h"

struct StudioProcessorProbe;

namespace Studio
{
class SynthStage
{
public:
    using RawValues = std::array<std::atomic<float>*, Q580Row::rawSize>;

    // Binds the synthesizer's parameters; `keyboard` is told again of the notes a release cuts off.
    SynthStage (juce::AudioProcessorValueTreeState& tree, juce::MidiKeyboardState& keyboard);

    // ---- Message thread ---------------------------------------------------------------------------
    // No block running: sets the rate and lets the voice fall silent with no key held.
    void prepare (double sampleRate, int maxBlock);
    void reset();
    // The raw values by Studio::Q580Row, which the desk reads.
    const RawValues& rawValues() const noexcept { return raw.values; }
    // A new program (or a restored state): its level trim, and at the next block every note lets go.
    void changeProgram (float trim) noexcept;
    float programTrim() const noexcept { return presetTrim.load(); }

    // ---- Audio thread -----------------------------------------------------------------------------
    // The voice's settings, read once for the block.
    void readSettings();
    // A program change lets go of every note.
    void takeProgramChange();
    // The block's MIDI (which it clears) onto the synthesizer channel.
    void process (const BlockContext& block);

private:
    friend struct ::StudioProcessorProbe;

    void takeEvent (const juce::MidiMessageMetadata& event, bool& keysReleased);
    void releaseKeyboard();
    void retellKeyboard (const juce::MidiMessageMetadata& event);

    juce::MidiKeyboardState& keyboardState;
    RawParams<Q580Row::rawSize> raw;

    // Written by the message thread, taken by the audio thread at its next block.
    std::atomic<float> presetTrim { 1.0f };
    std::atomic<bool> programChanged { false };

    Q580::ClassicSynth synth;
    Q580::ClassicSettings synthSettings;
    SynthLevel synthLevel;
    std::array<int, 128> noteMap {};  // per key the note it started, -1 for none
    // Events handed to the keyboard state one call at a time; room for them is made at construction.
    juce::MidiBuffer keyboardEvents;
    float pitchWheel = 0.0f;
    double sampleRate = 48000.0;
};
} // namespace Studio

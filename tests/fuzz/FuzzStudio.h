#pragma once

// Shared by the fuzz targets: one prepared processor for the whole run and the check that follows
// every input: the studio renders with everything running, and a sample that is not finite stops the
// run like a crash, so libFuzzer keeps the input that caused it.

#include "../TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// libFuzzer's entry point, which each target defines.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace Fuzzing
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Built on first use and kept until the process ends: the framework (the parameter tree needs it)
// and the processor are never torn down, so nothing runs after libFuzzer's exit.
inline StudioProcessor& processor()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* proc = Testing::makePrepared (rate, blockSize).release();
    juce::ignoreUnused (framework);
    return *proc;
}

// Each input starts from freshly prepared units, so what an input does to the sound does not depend
// on the inputs before it.
inline StudioProcessor& freshProcessor()
{
    auto& p = processor();
    p.prepareToPlay (rate, blockSize);
    return p;
}

inline void failOnNonFinite (const juce::AudioBuffer<float>& buffer, const char* what)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
            {
                std::fprintf (stderr, "%s: output sample %d of channel %d is %f\n", what, i, ch,
                              (double) buffer.getSample (ch, i));
                std::abort();
            }
}

// Starts everything that can sound (a held note, the rhythm box, tape playback, a reverb kick),
// renders two blocks and checks every output sample, then lets go of the note.
inline void renderAndCheck (StudioProcessor& p, const char* what)
{
    p.pushRhythmCommand (Studio::RhythmCommand::Start);
    p.pushTapeCommand (Studio::TapeCommand::Play);
    p.springReverb.kick.store (0.6f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        else
            midi.addEvent (juce::MidiMessage::noteOff (1, 48), blockSize - 1);
        p.processBlock (buffer, midi);
        failOnNonFinite (buffer, what);
    }

    p.pushRhythmCommand (Studio::RhythmCommand::Stop);
    p.pushTapeCommand (Studio::TapeCommand::Stop);
}
} // namespace Fuzzing

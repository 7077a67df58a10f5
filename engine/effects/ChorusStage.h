#pragma once

// The chorus/phaser stage: the YB-1 on the synthesizer channel, with its switches and knobs read for
// the block, into the synthesizer's stereo pair.

#include <juce_audio_processors/juce_audio_processors.h>

#include "effects/ChorusPhaser.h"
#include "processor/BlockContext.h"
#include "processor/Params.h"

struct StudioProcessorProbe;

namespace Studio
{
class ChorusStage
{
public:
    // Binds the pedal's parameters.
    explicit ChorusStage (juce::AudioProcessorValueTreeState& tree);

    // ---- Message thread, no block running ------------------------------------------------------
    // Sets the rate and clears the pedal: its delay line, filters and sweep start again.
    void prepare (double sampleRate, int maxBlock);
    void reset();

    // ---- Audio thread ---------------------------------------------------------------------------
    // The synthesizer channel through the pedal into the synthesizer's stereo pair.
    void process (const BlockContext& block);

private:
    friend struct ::StudioProcessorProbe;

    RawParams<ChorusParam::count> raw;
    ChorusPhaser chorus;
    double sampleRate = 48000.0;
};
} // namespace Studio

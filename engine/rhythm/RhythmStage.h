#pragma once

// The rhythm box stage: reads the GU-16's settings once for the block, takes its Start and Stop keys,
// and plays its drums onto the drums' pair of working channels.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/BlockContext.h"
#include "processor/Params.h"
#include "rhythm/RhythmBox.h"

struct StudioProcessorProbe;

namespace Studio
{
class RhythmStage
{
public:
    // Binds the rhythm box's parameters; `box` is the processor's, whose step the desk reads.
    RhythmStage (juce::AudioProcessorValueTreeState& tree, RhythmBox& box);

    // ---- Message thread, no block running ------------------------------------------------------
    // Sets the rate and stops the box (its patterns stay).
    void prepare (double sampleRate, int maxBlock);
    void reset();

    // ---- Audio thread ---------------------------------------------------------------------------
    // The box's settings, read once for the block.
    void readSettings();
    // A key from the command ring: Start starts the box; any other command works as its Stop key.
    void press (RhythmCommand command);
    // The drums onto their working pair.
    void process (const BlockContext& block);

private:
    friend struct ::StudioProcessorProbe;

    RhythmBox& rhythmBox;
    RawParams<RhythmParam::count> raw;
    RhythmSettings settings;
    double sampleRate = 48000.0;
};
} // namespace Studio

#pragma once

// engine/master: the master stage that ends every block, on the output pair: the master fader's
// gain, the output DC blocker and the output peak limiter (ceiling 0.891, instant attack, 250 ms
// release), in that order. reference/ holds the same master written plainly, one sample at a time,
// for the tests and the bench.

#include "processor/BlockContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

struct StudioProcessorProbe;

namespace Studio
{
// The master of one block: takes the output pair as the reverb left it and hands it to the device.
// A sample that is not a number leaves as silence, and the output never exceeds the ceiling.
class MasterStage
{
public:
    explicit MasterStage (juce::AudioProcessorValueTreeState& tree);

    // Message thread, no block running: the limiter's release for the rate, and reset().
    void prepare (double sampleRate, int maxBlock);
    // Clears the DC blockers' memory and lets the limiter's gain back to one.
    void reset();
    // Audio thread: the master on the block's output pair, in place.
    void process (const BlockContext& block);

private:
    friend struct ::StudioProcessorProbe;

    void applyMaster (float* left, float* right, int numSamples);

    RawParams<1> masterFader; // the master fader (TapeParam::master), its one raw value
    // The output DC blocker: last input left, last input right, last output left, last output right.
    float outputDc[4] = {};
    float limiterGain = 1.0f;
    float limiterRelease = 0.0f;
    // Whether the master leaves out the per-sample work of silent blocks (only the tests turn it off).
    bool masterSkipsSilence = true;
};
} // namespace Studio

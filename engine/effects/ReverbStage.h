#pragma once

// The spring reverb stage: the HY-2's send bus through the springs, with its knobs read for the
// block, added into the output pair.

#include <juce_audio_processors/juce_audio_processors.h>

#include "effects/SpringReverb.h"
#include "processor/BlockContext.h"
#include "processor/Params.h"

namespace Studio
{
class ReverbStage
{
public:
    // Binds the reverb's parameters; `reverb` is the processor's, whose kick the desk writes.
    ReverbStage (juce::AudioProcessorValueTreeState& tree, SpringReverb& reverb);

    // ---- Message thread, no block running ------------------------------------------------------
    // Sets the rate and stills the springs (a pending knock waits for the next block).
    void prepare (double sampleRate, int maxBlock);
    void reset();

    // ---- Audio thread ---------------------------------------------------------------------------
    // The send bus through the springs, added into the output pair.
    void process (const BlockContext& block);

private:
    RawParams<ReverbParam::count> raw;
    SpringReverb& springReverb;
    double sampleRate = 48000.0;
};
} // namespace Studio

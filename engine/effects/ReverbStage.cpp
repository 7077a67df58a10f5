/*
 * Runs the processor's shared spring reverb on the send scratch channel each block, adding its wet
 * signal into the block's output pair with the bound dwell, tone and mix. Reset re-prepares the
 * springs at the stored rate.
 */
#include "effects/ReverbStage.h"

namespace Studio
{
ReverbStage::ReverbStage (juce::AudioProcessorValueTreeState& tree, SpringReverb& reverb) : springReverb (reverb)
{
    raw.bind (tree, reverbIds);
}

void ReverbStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void ReverbStage::reset() { springReverb.prepare (sampleRate); }

void ReverbStage::process (const BlockContext& block)
{
    namespace param = ReverbParam;
    springReverb.process (block.readChannel (Scratch::send),
                          block.left,
                          block.right,
                          block.numSamples,
                          raw (param::dwell),
                          raw (param::tone),
                          raw (param::mix));
}
} // namespace Studio

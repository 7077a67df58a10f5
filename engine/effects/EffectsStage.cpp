/*
 * Adds the spring reverb's wet signal from the send scratch channel into the given output pair.
 * Each knob is read through rawValue against the reverb's defaults.
 */
#include "processor/StudioProcessor.h"

// The reverb send through the springs, added into the mix.
void StudioProcessor::runReverb (int numSamples, float* left, float* right)
{
    namespace param = Studio::ReverbParam;
    const auto value = [this] (int i) { return Studio::rawValue (reverbRaw, reverbDefaults, i); };
    springReverb.process (scratch.getReadPointer (Studio::Scratch::send),
                          left,
                          right,
                          numSamples,
                          value (param::dwell),
                          value (param::tone),
                          value (param::mix));
}

#include "processor/StudioProcessor.h"

// The effect stages: the chorus/phaser on the synthesizer, the spring reverb on the mix.

// The synthesizer channel through the chorus/phaser into the "Q580" source pair.
void StudioProcessor::runChorus (int numSamples)
{
    namespace param = Studio::ChorusParam;
    const auto value = [this] (int i) { return Studio::rawValue (chorusRaw, chorusDefaults, i); };
    chorus.process (scratch.getReadPointer (Studio::Scratch::synth),
                    scratch.getWritePointer (Studio::Scratch::chorusLeft),
                    scratch.getWritePointer (Studio::Scratch::chorusRight),
                    numSamples,
                    value (param::on) >= 0.5f,
                    value (param::mode) >= 0.5f,
                    value (param::rate),
                    value (param::depth));
}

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

#include "StudioProcessor.h"

// Placeholder stages until the tape deck, strips and master land: tape commands are taken under the
// lock and the mix is silent.
void StudioProcessor::updateTapeSettings() {}

void StudioProcessor::prepareMix()
{
    for (auto& strip : tapeStrips)
        strip.reset();
    liveSynthGain = 1.0f;
    liveDrumGain = 1.0f;
    std::fill (std::begin (outputDc), std::end (outputDc), 0.0f);
    limiterGain = 1.0f;
}

void StudioProcessor::mixTape (int numSamples, float* left, float* right, float* send)
{
    const bool locked = tapeDeck.tryLock();
    if (locked)
    {
        applyTapeCommands();
        float* playback[4];
        for (int k = 0; k < 4; ++k)
            playback[k] = scratch.getWritePointer (Studio::Scratch::playback + k);
        tapeDeck.process (playback, numSamples, tapeSettings);
    }
    juce::FloatVectorOperations::clear (left, numSamples);
    juce::FloatVectorOperations::clear (right, numSamples);
    juce::FloatVectorOperations::clear (send, numSamples);
    if (locked)
        tapeDeck.unlock();
}

void StudioProcessor::applyMaster (float*, float*, int) {}

/*
 * Runs the synthesizer channel through the pedal into the chorus scratch pair each block. Prepare
 * stores the rate, and reset re-prepares the pedal with it, clearing its memory and LFO but
 * keeping its crossfade positions.
 */
#include "effects/ChorusStage.h"

namespace Studio
{
ChorusStage::ChorusStage (juce::AudioProcessorValueTreeState& tree) { raw.bind (tree, chorusIds); }

void ChorusStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void ChorusStage::reset() { chorus.prepare (sampleRate); }

void ChorusStage::process (const BlockContext& block)
{
    namespace param = ChorusParam;
    // A switch reads as set from 0.5 up; a set mode selects the phaser.
    chorus.process (block.readChannel (Scratch::synth),
                    block.channel (Scratch::chorusLeft),
                    block.channel (Scratch::chorusRight),
                    block.numSamples,
                    raw (param::on) >= 0.5f,
                    raw (param::mode) >= 0.5f,
                    raw (param::rate),
                    raw (param::depth));
}
} // namespace Studio

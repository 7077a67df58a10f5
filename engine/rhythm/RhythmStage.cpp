/*
 * Carries the host's parameters to the rhythm box: the raw values are bound once, copied into one
 * settings block per audio block, and passed with every Start or Stop key and every process call,
 * so both act on whatever readSettings last stored. The drums are added into the block's two drum
 * working channels.
 */
#include "rhythm/RhythmStage.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
RhythmStage::RhythmStage (juce::AudioProcessorValueTreeState& tree, RhythmBox& box) : rhythmBox (box)
{
    raw.bind (tree, rhythmIds);
}

void RhythmStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void RhythmStage::reset() { rhythmBox.prepare (sampleRate); }

// Choices are not limited here; the rhythm box limits them where it uses them.
void RhythmStage::readSettings()
{
    using namespace RhythmParam;
    const auto& value = raw;
    const auto choice = [&] (int i) { return roundHalfAway (value (i)); };

    auto& s = settings;
    // Mode is a switch value; 0.5 and above is Write.
    s.write = value (mode) >= 0.5f;
    s.instrument = choice (instrument);
    s.pattern = choice (pattern);
    s.kit = choice (kit);
    s.variation = choice (variation);
    // Only the fill index is clamped, since it indexes the table: a choice of 5 gives index 3 (16
    // bars), -1 gives index 0 (Off).
    s.fillEvery = fillChoices[(size_t) std::clamp (choice (fillIn), 0, (int) fillChoices.size() - 1)];
    s.tempo = (double) value (tempo);
    s.volume = value (volume);
    s.tone = value (tone);
}

void RhythmStage::press (RhythmCommand command)
{
    if (command == RhythmCommand::Start)
        rhythmBox.pressStart (settings);
    else
        rhythmBox.pressStop (settings);
}

void RhythmStage::process (const BlockContext& block)
{
    rhythmBox.process (settings, block.channel (Scratch::drumsLeft), block.channel (Scratch::drumsRight), block.numSamples);
}
} // namespace Studio

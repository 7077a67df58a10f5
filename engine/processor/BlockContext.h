#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

#include "processor/Params.h"

namespace Studio
{
// The processor's working channels of one block.
namespace Scratch
{
    enum : int
    {
        synth = 0,         // synthesizer, mono
        chorusLeft = 1,    // synthesizer after the chorus/phaser
        chorusRight = 2,
        drumsLeft = 3,
        drumsRight = 4,
        playback = 5,      // tape playback of tracks 1 to 4: 5..8
        recordSource = 9,  // record source of tracks 1 to 4: 9..12
        bounce = 13,       // post-fader bounce signal of tracks 1 to 4: 13..16
        send = 17,         // reverb send bus
        numChannels = 18
    };
}

// What every stage of one block works on: the block's length, the working channels (cleared at the
// block's start), the block's MIDI and the output pair. The processor builds one per block; the
// stages run on it in their fixed order, each reading the channels the stages before it wrote.
struct BlockContext
{
    int numSamples = 0;
    juce::AudioBuffer<float>& scratch;
    juce::MidiBuffer& midi;
    float* left = nullptr;
    float* right = nullptr;

    float* channel (int index) const noexcept { return scratch.getWritePointer (index); }
    const float* readChannel (int index) const noexcept { return scratch.getReadPointer (index); }
};

// Points slot i of `values` at the raw value of ids[i] in the tree, and `defaults` at its default
// (what a value that is not a number reads as).
template <size_t size>
void bindRaw (juce::AudioProcessorValueTreeState& tree, const std::array<const char*, size>& ids,
              std::array<std::atomic<float>*, size>& values, std::array<float, size>& defaults)
{
    for (size_t i = 0; i < size; ++i)
    {
        values[i] = tree.getRawParameterValue (ids[i]);
        auto* param = tree.getParameter (ids[i]);
        jassert (values[i] != nullptr && param != nullptr);
        defaults[i] = param->convertFrom0to1 (param->getDefaultValue());
    }
}

// A unit's raw parameter values, bound once by ID; a stage reads each once per block.
template <size_t size>
struct RawParams
{
    std::array<std::atomic<float>*, size> values {};
    std::array<float, size> defaults {};

    void bind (juce::AudioProcessorValueTreeState& tree, const std::array<const char*, size>& ids)
    {
        bindRaw (tree, ids, values, defaults);
    }

    float operator() (int index) const noexcept { return rawValue (values, defaults, index); }
};
} // namespace Studio

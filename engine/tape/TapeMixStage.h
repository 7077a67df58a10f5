#pragma once

// The tape-and-mix stage of a block, after the rhythm box and before the reverb: under the tape
// lock it applies the waiting tape commands and plays the tape; the four track strips mix the
// playback (or an armed track's input) into the output pair and the reverb send and publish their
// meters; the armed tracks record; the live monitor adds the synthesizer and the drums that no armed
// track takes.

#include "processor/BlockContext.h"
#include "processor/CommandRing.h"
#include "tape/TapeDeck.h"
#include "tape/TapeStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

struct StudioProcessorProbe;

namespace Studio
{
class TapeMixStage
{
public:
    static constexpr int numTracks = TapeDeck::numTracks;
    // Per track the VU level of the signal entering its strip, stored every block.
    using MeterLevels = std::array<std::atomic<float>, numTracks>;

    // The deck and the meter levels are the processor's, published to the desk; the tape command
    // ring is the processor's too, drained only while the stage holds the lock.
    TapeMixStage (juce::AudioProcessorValueTreeState& tree, TapeDeck& deck, MeterLevels& meterLevels,
                  CommandRing<TapeCommand>& commands);

    // Message thread, no block running: prepares the deck for the rate and block size, and reset().
    void prepare (double sampleRate, int maxBlock);
    // Clears the strips' filters and meters and opens the live monitor; the tape and the deck's
    // place on it stay as they are.
    void reset();

    // Audio thread: the tape's settings, read once at the start of the block.
    void readSettings();
    // Audio thread: the whole stage, on the output pair and the reverb send (Scratch::send).
    void process (const BlockContext& block);

private:
    friend struct ::StudioProcessorProbe;

    // Which tracks pass their input through (the record mask), and which live sources they take.
    struct Arming
    {
        unsigned mask = 0;
        bool synthTaken = false, drumsTaken = false;
    };

    // The stage, from the tape lock's try to its release, into `send`, and its steps.
    void mixTape (const BlockContext& block, float* send);
    Arming armedTracks() const;
    void applyTapeCommands();
    void playTape (const BlockContext& block, unsigned mask);
    StripCoefficients stripCoefficients() const;
    void runStrips (const BlockContext& block, unsigned mask, const StripCoefficients& k, float* send);
    void recordSource (const BlockContext& block, int track, unsigned mask);
    void recordTape (const BlockContext& block, unsigned mask);
    // c: the smoothing of the live gains, the strips' gain smoothing.
    void runLiveMonitor (const BlockContext& block, const Arming& arming, float c, float* send);

    TapeDeck& tapeDeck;
    MeterLevels& meterLevels;
    CommandRing<TapeCommand>& commands;

    RawParams<TapeParam::count> tapeRaw;
    TapeSettings tapeSettings;
    std::array<TapeStrip, numTracks> tapeStrips;
    // The live monitor's gains of the synthesizer and the drums: 1 while no armed track takes them.
    float liveSynthGain = 0.0f;
    float liveDrumGain = 0.0f;
    double sampleRate = 48000.0;
};
} // namespace Studio

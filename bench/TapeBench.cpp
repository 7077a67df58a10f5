#include "Bench.h"

#include <cmath>

// Four tracks playing with every artefact at its default, track 4 recording a bounce of the other
// three, at 48 kHz.
namespace
{
void setUpTape (StudioProcessor& p)
{
    p.waitForTapeMemory();
    auto& deck = p.tapeDeck;
    const juce::SpinLock::ScopedLockType hold (deck.lock);
    for (int k = 0; k < 3; ++k)
    {
        int16_t* track = deck.tracks[(size_t) k].get();
        const double step = 2.0 * juce::MathConstants<double>::pi * 220.0 * (k + 1) / Studio::TapeDeck::tapeRate;
        for (int i = 0; i < 24000 * 30; ++i)
            track[i] = (int16_t) std::lrint (8000.0 * std::sin (step * i));
    }
    Bench::setParam (p, Studio::trackId (3, Studio::TrackControl::Arm), 1.0f);
    p.pushTapeCommand (Studio::TapeCommand::Record);
}

// The same recording for two seconds, then rewound and played back with track 4 disarmed, so that
// what the record write put on the tape is heard (a render that shows any change to the write).
void recordThenReplay (StudioProcessor& p, juce::MidiBuffer&, int block)
{
    constexpr int recordBlocks = 188; // about two seconds
    if (block == recordBlocks)
    {
        Bench::setParam (p, Studio::trackId (3, Studio::TrackControl::Arm), 0.0f);
        p.pushTapeCommand (Studio::TapeCommand::Rewind);
    }
    if (block == recordBlocks + 30)
        p.pushTapeCommand (Studio::TapeCommand::Play);
}

const Bench::Register reg { { "tape", setUpTape, {}, {} } };
const Bench::Register replay { { "tape-replay", setUpTape, recordThenReplay, {} } };
} // namespace

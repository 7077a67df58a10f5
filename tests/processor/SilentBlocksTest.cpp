#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

// Units leave out the per-sample work of a block when it would only compute silence again. Each
// such block must give exactly what the full block gives: the same processor is run with the skips
// and without, through silence, sound and the sound's tail dying away to silence again.
namespace
{
constexpr int blockSize = 512;
constexpr int blocksPerSecond = 94;

struct Case
{
    const char* name;
    bool pedalOn, phaser, rhythm;
};

struct Run
{
    std::vector<float> left, right;
    bool reverbIdle = false, chorusIdle = false, drumsIdle = false;
};

Run play (const Case& c, bool skip)
{
    auto p = Testing::makePrepared (48000.0, blockSize);
    StudioProcessorProbe::skipSilentBlocks (*p, skip);
    Testing::setParam (*p, "yb_on", c.pedalOn ? 1.0f : 0.0f);
    Testing::setParam (*p, "yb_mode", c.phaser ? 1.0f : 0.0f);

    Run run;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int soundFrom = blocksPerSecond, soundTo = 3 * blocksPerSecond;
    for (int b = 0; b < 30 * blocksPerSecond; ++b)
    {
        midi.clear();
        if (b == soundFrom)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 17);
            p->springReverb.kick.store (0.8f);
            if (c.rhythm)
                p->pushRhythmCommand (Studio::RhythmCommand::Start);
        }
        if (b == soundTo)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 200);
            if (c.rhythm)
                p->pushRhythmCommand (Studio::RhythmCommand::Stop);
        }
        p->processBlock (buffer, midi);
        run.left.insert (run.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        run.right.insert (run.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    run.reverbIdle = p->springReverb.isIdle();
    run.chorusIdle = StudioProcessorProbe::chorusIdle (*p);
    {
        // Asked as the audio thread asks it: the drums' tail rests in the smallest floats, which
        // hold still only where denormals are flushed.
        const juce::ScopedNoDenormals noDenormals;
        run.drumsIdle = Studio::RhythmBoxProbe::player (p->rhythmBox).isIdle();
    }
    return run;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

TEST (SilentBlocks, GiveExactlyWhatTheFullBlocksGiveThroughSoundAndItsTail)
{
    const Case cases[] = {
        { "chorus", true, false, false },
        { "phaser", true, true, false },
        { "pedal off, rhythm box", false, false, true },
    };
    for (const auto& c : cases)
    {
        const auto full = play (c, false);
        const auto skipping = play (c, true);
        EXPECT_TRUE (sameBits (full.left, skipping.left)) << c.name;
        EXPECT_TRUE (sameBits (full.right, skipping.right)) << c.name;
        // The tail has died away by the end, so the last blocks were skipped ones.
        EXPECT_TRUE (skipping.reverbIdle) << c.name;
        EXPECT_TRUE (skipping.chorusIdle) << c.name;
        EXPECT_TRUE (skipping.drumsIdle) << c.name;
        EXPECT_FALSE (full.reverbIdle) << c.name;
    }
}

// The whole studio under the hosts a device may give: six sample rates and block sizes from empty
// to larger than the usual, fixed or changing every block. Everything runs at once (a held note
// through the chorus, the rhythm box, three tracks playing while the fourth records, a knocked
// reverb) and the output must stay finite, under the limiter's ceiling and free of allocations.
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float ceiling = 0.891f;

// Three tape tracks with two seconds of tones on them, the first track armed with the synthesizer.
void setUpStudio (StudioProcessor& p)
{
    Testing::setParam (p, "yb_on", 1.0f);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Arm), 1.0f);
    p.waitForTapeMemory();
    for (int k : { 1, 2, 3 })
    {
        int16_t* track = p.tapeDeck.tracks[(size_t) k].get();
        ASSERT_NE (track, nullptr);
        const double step = 2.0 * juce::MathConstants<double>::pi * 150.0 * k / Studio::TapeDeck::tapeRate;
        for (int i = 0; i < 24000 * 2; ++i)
            track[i] = (int16_t) std::lrint (20000.0 * std::sin (step * i));
    }
    p.tapeDeck.recordedLength = 24000 * 2;

    p.pushRhythmCommand (Studio::RhythmCommand::Start);
    p.pushTapeCommand (Studio::TapeCommand::Record);
    p.springReverb.kick.store (1.0f);
}

struct Host
{
    const char* name;
    int preparedSize;
    std::vector<int> blockSizes; // used in turn, round and round
};

std::vector<int> randomMix (int count, int largest)
{
    juce::Random random (580);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i)
        sizes.push_back (random.nextInt (8) == 0 ? random.nextInt (3) : random.nextInt (largest + 1));
    return sizes;
}

class OddHosts : public ::testing::TestWithParam<double>
{
};

TEST_P (OddHosts, FullStudioStaysFiniteUnderTheCeilingWithoutAllocating)
{
    const double rate = GetParam();
    const std::vector<Host> hosts = {
        { "empty blocks", 512, { 0, 0, 0, 64 } }, // empty blocks between short ones, so time still passes
        { "1", 1, { 1 } },
        { "31", 31, { 31 } },
        { "512", 512, { 512 } },
        { "4096", 4096, { 4096 } },
        { "random mix", 2048, randomMix (97, 2048) },
    };

    for (const auto& host : hosts)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + host.name);
        auto p = Testing::makePrepared (rate, host.preparedSize);
        setUpStudio (*p);

        const int largest = std::max (1, *std::max_element (host.blockSizes.begin(), host.blockSizes.end()));
        ASSERT_LE (largest, std::max (512, host.preparedSize));
        juce::AudioBuffer<float> buffer (2, largest);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

        // A quarter of a second of audio; about 0.1 s in blocks of one sample, which cost the most.
        const int total = (int) (rate * (host.preparedSize == 1 ? 0.1 : 0.25));
        float peak = 0.0f;
        bool finite = true;
        size_t allocations = 0;
        int block = 0;
        for (int done = 0; done < total; ++block)
        {
            const int n = host.blockSizes[(size_t) block % host.blockSizes.size()];
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            {
                const Testing::AllocationScope scope;
                p->processBlock (buffer, midi);
                allocations += scope.count();
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    peak = std::max (peak, std::abs (x));
                }
            done += n;
        }

        EXPECT_TRUE (finite);
        EXPECT_LE (peak, ceiling);
        EXPECT_GT (peak, 0.05f) << "the studio should be heard";
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Recording);
        const int16_t* recorded = p->tapeDeck.tracks[0].get();
        EXPECT_TRUE (std::any_of (recorded, recorded + 24000, [] (int16_t v) { return v != 0; }))
            << "track 1 should have taken the synthesizer";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, OddHosts, ::testing::Values (11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });
} // namespace

#include "rhythm/DrumSynth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Mean frequency over a stretch from its upward zero crossings.
double crossingFrequency (const std::vector<float>& x, int from, int to)
{
    int first = -1, last = -1, count = 0;
    for (int i = std::max (from, 1); i < to; ++i)
        if (x[(size_t) i - 1] < 0.0f && x[(size_t) i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count > 1 ? (count - 1) * 48000.0 / (last - first) : 0.0;
}
} // namespace

TEST (DrumSynth, LengthsFollowDecayExceptTheFixedSlots)
{
    const int fixedLengths[4][2] = { { 2, 3360 }, { 4, 6720 }, { 5, 6720 }, { 13, 5759 } };
    for (const auto& f : fixedLengths)
        for (float decay : { 0.0f, 0.5f, 2.0f })
            EXPECT_EQ ((int) Drumkit::renderSlot (f[0], 1.0f, decay, 1.0f, 1u).size(), f[1]) << "slot " << f[0];

    for (int slot : { 0, 1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15 })
        EXPECT_TRUE (Drumkit::renderSlot (slot, 1.0f, 0.0f, 1.0f, 1u).empty()) << "slot " << slot;

    EXPECT_EQ (Drumkit::renderSlot (0, 1.0f, 1.0f, 1.0f, 1u).size(), 26400u);
    EXPECT_EQ (Drumkit::renderSlot (3, 1.0f, 1.0f, 1.0f, 1u).size(), 16799u); // 0.35 in single precision
    EXPECT_TRUE (Drumkit::renderSlot (16, 1.0f, 1.0f, 1.0f, 1u).empty());
    EXPECT_TRUE (Drumkit::renderSlot (-1, 1.0f, 1.0f, 1.0f, 1u).empty());
    EXPECT_LE (Drumkit::renderSlot (10, 1.0f, 1.0e9f, 1.0f, 1u).size(), 30u * 48000u); // no runaway length
}

// The kick starts near 168 Hz and falls towards 48 Hz.
TEST (DrumSynth, KickPitchFalls)
{
    const auto kick = Drumkit::renderSlot (0, 1.0f, 1.0f, 0.0f, 1u);
    EXPECT_NEAR (crossingFrequency (kick, 0, 960), 150.0, 25.0);      // first 20 ms
    EXPECT_NEAR (crossingFrequency (kick, 9600, 26400), 48.0, 2.0);   // after 200 ms
    const auto tuned = Drumkit::renderSlot (0, 0.5f, 1.0f, 0.0f, 1u);
    EXPECT_NEAR (crossingFrequency (tuned, 9600, 26400), 24.0, 2.0);
}

TEST (DrumSynth, DeterministicPerSeedAndFinite)
{
    for (int slot = 0; slot < 16; ++slot)
    {
        const auto a = Drumkit::renderSlot (slot, 1.0f, 1.0f, 1.0f, 12345u);
        EXPECT_EQ (a, Drumkit::renderSlot (slot, 1.0f, 1.0f, 1.0f, 12345u)) << "slot " << slot;
        float peak = 0.0f;
        for (float v : a)
        {
            ASSERT_TRUE (std::isfinite (v)) << "slot " << slot;
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_GT (peak, 0.01f) << "slot " << slot;
    }
    // Noise slots change with the seed; the pure tone slot does not use noise.
    EXPECT_NE (Drumkit::renderSlot (14, 1.0f, 1.0f, 1.0f, 1u), Drumkit::renderSlot (14, 1.0f, 1.0f, 1.0f, 2u));
    EXPECT_EQ (Drumkit::renderSlot (13, 1.0f, 1.0f, 1.0f, 1u), Drumkit::renderSlot (13, 1.0f, 1.0f, 1.0f, 2u));
}

// A band-pass centre pushed past the top (large tune) is held at 21600 Hz and stays stable.
TEST (DrumSynth, ExtremeTuneStaysFinite)
{
    for (int slot : { 3, 12 })
        for (float tune : { 0.001f, 30.0f })
            for (float v : Drumkit::renderSlot (slot, tune, 1.0f, 1.0f, 7u))
                ASSERT_TRUE (std::isfinite (v)) << "slot " << slot << " tune " << tune;
}

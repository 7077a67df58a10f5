#include "AllocationCounter.h"
#include "dsp/DelayLine.h"
#include "effects/ChorusPhaser.h"

#include "ReferenceTesting.h"
#include "TestHelpers.h"
#include "effects/reference/ChorusPhaserReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

using Testing::Stereo;
using Testing::rms;

struct Pedal
{
    bool on = true;
    bool phaser = false;
    float rate = 0.35f;
    float depth = 0.6f;
};

std::vector<float> noise (int n, float amplitude = 0.5f, unsigned seed = 1) { return Testing::noise (n, amplitude, seed); }

std::vector<float> sine (int n, double frequency, double rate, float amplitude = 0.5f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / rate);
    return v;
}

Stereo run (Studio::ChorusPhaser& c, const std::vector<float>& in, const Pedal& pedal, int block = 512)
{
    Stereo out { std::vector<float> (in.size()), std::vector<float> (in.size()) };
    for (size_t pos = 0; pos < in.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - pos);
        c.process (in.data() + pos, out.left.data() + pos, out.right.data() + pos, n, pedal.on, pedal.phaser, pedal.rate,
                   pedal.depth);
    }
    return out;
}

// A pedal whose crossfades already sit at the switches' positions while the delay line, filters and LFO
// are fresh: preparation keeps the crossfades and clears everything else. Its output is exactly what a
// freshly prepared pedal computes, with the fades completed.
Studio::ChorusPhaser settled (const Pedal& pedal, double rate = 48000.0)
{
    Studio::ChorusPhaser c;
    c.prepare (rate);
    run (c, std::vector<float> (4096, 0.0f), pedal);
    c.prepare (rate);
    return c;
}

// The phaser's steady gain for a sine at f with its four all-passes breaking at 600 Hz (depth 0): each
// turns the sine by -2 atan(tan(pi f / sr) / g); the chain output s comes back one sample later at 0.45,
// so s = H x / (1 - 0.45 H z^-1) and the output (x + s) / 2.
double phaserGainAtDepthZero (double f, double sr)
{
    const double g = std::tan (pi * 600.0 / sr);
    const double phase = -2.0 * std::atan (std::tan (pi * f / sr) / g);
    const std::complex<double> h = std::polar (1.0, 4.0 * phase);
    const std::complex<double> loop = 0.45 * h * std::polar (1.0, -2.0 * pi * f / sr);
    return std::abs (0.5 * (1.0 + h / (1.0 - loop)));
}
} // namespace

TEST (ChorusPhaserTest, PedalOffPassesTheInputSampleForSample)
{
    const auto in = noise (6000);
    for (int block : { 1, 37, 512 })
    {
        for (bool phaser : { false, true })
        {
            Studio::ChorusPhaser c;
            c.prepare (48000.0);
            const auto out = run (c, in, { false, phaser, 1.0f, 1.0f }, block);
            EXPECT_EQ (out.left, in) << "block " << block;
            EXPECT_EQ (out.right, in) << "block " << block;
        }
    }

    // Switched off after playing: dry again, exactly, once the 12 ms fade is over.
    auto c = settled ({ true, true, 1.0f, 1.0f });
    const auto out = run (c, in, { false, true, 1.0f, 1.0f });
    for (size_t i = 600; i < in.size(); ++i)
        ASSERT_EQ (out.left[i], in[i]) << i;
}

TEST (ChorusPhaserTest, UnpreparedPedalPassesTheSignalDry)
{
    Studio::ChorusPhaser c;
    const auto in = noise (1000);
    const auto out = run (c, in, { true, true, 1.0f, 1.0f });
    EXPECT_EQ (out.left, in);
    EXPECT_EQ (out.right, in);
}

// Every switch change moves the dry/effect and chorus/phaser blends linearly over 12 ms. The output of
// the changing pedal is predicted from settled pedals at the blends' ends, which run the same effect.
struct FadeCase
{
    const char* name;
    Pedal before, after;
    double rate;
};

class ChorusPhaserFadeTest : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P (ChorusPhaserFadeTest, BlendsMoveLinearlyOver12ms)
{
    const auto& fc = GetParam();
    const double rate = fc.rate;
    const float rate01 = 0.7f, depth = 0.8f;
    auto withSwitches = [&] (bool on, bool phaser) { return Pedal { on, phaser, rate01, depth }; };

    auto changing = settled (withSwitches (fc.before.on, fc.before.phaser), rate);
    auto chorusRef = settled (withSwitches (true, false), rate);
    auto phaserRef = settled (withSwitches (true, true), rate);

    const auto in = noise (2000);
    const auto out = run (changing, in, withSwitches (fc.after.on, fc.after.phaser), 256);
    const auto chorus = run (chorusRef, in, withSwitches (true, false), 256);
    const auto phaser = run (phaserRef, in, withSwitches (true, true), 256);

    const double step = 1.0 / (0.012 * rate);
    auto ramp = [step] (bool from, bool to, size_t i) {
        const double moved = std::min (1.0, (double) (i + 1) * step);
        const double a = from ? 1.0 : 0.0, b = to ? 1.0 : 0.0;
        return a + (b - a) * moved;
    };

    const size_t fadeLength = (size_t) std::ceil (0.012 * rate);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double wet = ramp (fc.before.on, fc.after.on, i);
        const double mix = ramp (fc.before.phaser, fc.after.phaser, i);
        const double x = in[i];
        const double expectL = x + wet * (chorus.left[i] + (phaser.left[i] - chorus.left[i]) * mix - x);
        const double expectR = x + wet * (chorus.right[i] + (phaser.right[i] - chorus.right[i]) * mix - x);
        ASSERT_NEAR (out.left[i], expectL, 2.0e-5) << "sample " << i;
        ASSERT_NEAR (out.right[i], expectR, 2.0e-5) << "sample " << i;
    }

    // Halfway the blend is still moving: the output is neither the old nor the new sound.
    const size_t half = fadeLength / 2;
    const auto& target = fc.after.on ? (fc.after.phaser ? phaser.left : chorus.left) : in;
    EXPECT_GT (std::abs (out.left[half] - target[half]), 1.0e-4f);
    for (size_t i = fadeLength + 1; i < in.size(); ++i)
        ASSERT_NEAR (out.left[i], target[i], 1.0e-6) << "after the fade, sample " << i;
}

INSTANTIATE_TEST_SUITE_P (ChorusPhaserSwitches, ChorusPhaserFadeTest,
                          ::testing::Values (FadeCase { "OnChorus", { false, false }, { true, false }, 48000.0 },
                                             FadeCase { "OnPhaser44k", { false, true }, { true, true }, 44100.0 },
                                             FadeCase { "Off", { true, false }, { false, false }, 48000.0 },
                                             FadeCase { "ChorusToPhaser", { true, false }, { true, true }, 48000.0 },
                                             FadeCase { "PhaserToChorus", { true, true }, { true, false }, 96000.0 },
                                             FadeCase { "OnAndMode", { false, false }, { true, true }, 48000.0 }),
                          [] (const auto& param) { return std::string (param.param.name); });

TEST (ChorusPhaserTest, DeviceRestartWithThePedalOnDoesNotFadeAgain)
{
    auto c = settled ({ true, false, 0.35f, 0.6f });
    std::vector<float> impulse (8, 0.0f);
    impulse[0] = 1.0f;
    const auto out = run (c, impulse, { true, false, 0.35f, 0.6f });
    // The chorus is (dry + delayed) / sqrt 2 and the delay line is empty: fully wet from the first sample.
    EXPECT_FLOAT_EQ (out.left[0], 0.7071068f);
    EXPECT_FLOAT_EQ (out.right[0], 0.7071068f);
}

// The chorus echo of an impulse arrives when the moving tap reaches it: between 6 ms and 6 ms + 4 ms x
// depth after it, left and right moving in opposite directions with the LFO at 0.1 x 80^rate Hz.
struct TapCase
{
    float rate, depth;
};

class ChorusPhaserTapTest : public ::testing::TestWithParam<TapCase>
{
};

TEST_P (ChorusPhaserTapTest, EchoDelayFollowsTheLfo)
{
    const double sr = 48000.0;
    const auto [rate, depth] = GetParam();
    const double increment = 0.1 * std::pow (80.0, rate) / sr;
    const double base = 0.006 * sr, sweep = 0.004 * sr * depth;
    // The four one-pole low-passes at 7.5 kHz delay the echo's centre by this much.
    const double c = 1.0 - std::exp (-2.0 * pi * 7500.0 / sr);
    const double filterDelay = 4.0 * (1.0 - c) / c;

    const int spacing = 1000, count = 24;
    std::vector<float> in ((size_t) (spacing * count), 0.0f);
    for (int k = 0; k < count; ++k)
        in[(size_t) (k * spacing)] = 1.0f;

    auto c1 = settled ({ true, false, rate, depth });
    const auto out = run (c1, in, { true, false, rate, depth });

    for (int k = 0; k < count; ++k)
    {
        const int at = k * spacing;
        for (int side = 0; side < 2; ++side)
        {
            // The tap reads the impulse at the sample j where j + 1 - delay(j) = at.
            auto tapDelay = [&] (double j) {
                const double p = std::fmod (j * increment, 1.0);
                const double tri = 1.0 - 2.0 * std::abs (2.0 * p - 1.0);
                return base + sweep * (side == 0 ? 0.5 + 0.5 * tri : 0.5 - 0.5 * tri);
            };
            double j = at + base;
            for (int iter = 0; iter < 50; ++iter)
                j = at - 1.0 + tapDelay (j);

            const auto& ch = side == 0 ? out.left : out.right;
            double sum = 0.0, weighted = 0.0;
            for (int i = at + 150; i < at + 700; ++i)
            {
                sum += ch[(size_t) i];
                weighted += (double) ch[(size_t) i] * i;
            }
            const double centre = weighted / sum;
            EXPECT_NEAR (centre, j + filterDelay, 0.5) << "impulse " << k << (side == 0 ? " left" : " right");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ChorusPhaserRatesAndDepths, ChorusPhaserTapTest,
                          ::testing::Values (TapCase { 1.0f, 1.0f }, TapCase { 1.0f, 0.5f }, TapCase { 0.0f, 1.0f },
                                             TapCase { 0.35f, 0.0f }),
                          [] (const auto& param) {
                              return "Rate" + std::to_string ((int) (param.param.rate * 100.0f)) + "Depth"
                                     + std::to_string ((int) (param.param.depth * 100.0f));
                          });

TEST (ChorusPhaserTest, PhaserAtDepthZeroHasItsPeakAt600Hz)
{
    const double sr = 48000.0;
    for (double f : { 100.0, 248.5, 600.0, 2000.0, 6000.0 })
    {
        const double expected = phaserGainAtDepthZero (f, sr);

        auto c = settled ({ true, true, 0.5f, 0.0f });
        const auto in = sine (24000, f, sr);
        const auto out = run (c, in, { true, true, 0.5f, 0.0f });
        const double gainL = rms (out.left, 12000, 24000) / rms (in, 12000, 24000);
        const double gainR = rms (out.right, 12000, 24000) / rms (in, 12000, 24000);
        EXPECT_NEAR (gainL, expected, 0.02 * expected) << f << " Hz";
        EXPECT_NEAR (gainR, expected, 0.02 * expected) << f << " Hz";
    }
}

// At depth 1 the break sweeps two octaves either side of 600 Hz, so a 640 Hz tone swells and dips; the
// right channel follows the left a quarter of an LFO period later.
TEST (ChorusPhaserTest, PhaserSweepsWithDepthAndRightRunsAQuarterPeriodLate)
{
    const double sr = 48000.0;
    const double tone = 640.0;
    const int window = 75; // one period of the tone
    auto gains = [&] (float depth) {
        auto c = settled ({ true, true, 1.0f, depth });
        const auto in = sine (48000, tone, sr);
        const auto out = run (c, in, { true, true, 1.0f, depth });
        std::vector<double> l, r;
        for (size_t pos = 4800; pos + window <= in.size(); pos += window)
        {
            const double x = rms (in, pos, pos + window);
            l.push_back (rms (out.left, pos, pos + window) / x);
            r.push_back (rms (out.right, pos, pos + window) / x);
        }
        return std::make_pair (l, r);
    };

    const auto [flatL, flatR] = gains (0.0f);
    for (double v : flatL)
        EXPECT_NEAR (v, phaserGainAtDepthZero (tone, sr), 0.03);

    const auto [l, r] = gains (1.0f);
    EXPECT_LT (*std::min_element (l.begin(), l.end()), 0.3);
    EXPECT_GT (*std::max_element (l.begin(), l.end()), 1.3);

    // 8 Hz LFO: a quarter period is 1500 samples, 20 windows.
    const size_t lag = 20;
    double same = 0.0, shifted = 0.0;
    const size_t count = r.size() - lag;
    for (size_t i = 0; i < count; ++i)
    {
        same += std::abs (r[i] - l[i]);
        shifted += std::abs (r[i] - l[i + lag]);
    }
    EXPECT_GT (same / (double) count, 0.2);
    EXPECT_LT (shifted / (double) count, 0.06);
}

TEST (ChorusPhaserTest, StaysFiniteAndBoundedAtAnyDeviceRate)
{
    const auto in = noise (20000, 1.0f, 7);
    for (double rate : { 4000.0, 8000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (bool phaser : { false, true })
        {
            Studio::ChorusPhaser c;
            c.prepare (rate);
            const auto out = run (c, in, { true, phaser, 1.0f, 1.0f }, 333);
            for (size_t i = 0; i < in.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << rate << " Hz, " << i;
                ASSERT_LT (std::abs (out.left[i]), 8.0f);
                ASSERT_LT (std::abs (out.right[i]), 8.0f);
            }
        }
    }
}

TEST (ChorusPhaserTest, ReadDelayInterpolatesAndHoldsItsLimits)
{
    std::vector<float> line { 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f };
    // Write position 3: the sample written last is line[2].
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 3, 1.0f), 30.0f);
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 3, 1.5f), 25.0f);
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 3, 0.2f), 30.0f);      // below 1: held at 1
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 1, 2.25f), 57.5f);     // wraps round the end
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 3, 100.0f), 60.0f);    // held at size - 2
    EXPECT_FLOAT_EQ (Studio::readDelay (line, 3, std::nanf ("")), 60.0f);
    EXPECT_FLOAT_EQ (Studio::readDelay ({}, 0, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ (Studio::readDelay ({ 1.0f }, 0, 3.0f), 0.0f);
}

TEST (ChorusPhaserTest, ProcessingDoesNotAllocate)
{
    Studio::ChorusPhaser c;
    c.prepare (48000.0);
    const auto in = noise (512);
    std::vector<float> l (512), r (512);
    Testing::AllocationScope scope;
    for (int b = 0; b < 20; ++b)
        c.process (in.data(), l.data(), r.data(), 512 - b * 25, b % 2 == 0, b % 3 == 0, 0.5f, 0.7f);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ChorusPhaserTest, EveryVectorUnitGivesThePlainCoefficientsBitForBit)
{
    // Phases over the whole turn and at its edges, at depths from none to beyond full.
    std::vector<float> phases;
    for (int i = 0; i < 4000; ++i)
        phases.push_back ((float) i / 4000.0f);
    for (float edge : { 0.0f, 0.25f, 0.5f, 0.75f, 0.99999994f, 1e-7f })
        phases.push_back (edge);

    const auto units = { Studio::VectorUnit::avx2, Studio::VectorUnit::avx512 };
    int compared = 0;
    for (auto unit : units)
    {
        if (unit > Studio::widestVectorUnit())
            continue;
        for (float depth : { 0.0f, 0.3f, 0.6f, 1.0f, 2.0f })
            for (float offset : { 0.0f, 0.25f })
                for (double rate : { 44100.0, 48000.0, 8000.0 })
                {
                    std::vector<float> plain (phases.size()), wide (phases.size());
                    const int m = (int) phases.size();
                    Studio::phaserCoefficients (Studio::VectorUnit::plain, phases.data(), m, offset, depth, rate, plain.data());
                    Studio::phaserCoefficients (unit, phases.data(), m, offset, depth, rate, wide.data());
                    ASSERT_EQ (0, std::memcmp (plain.data(), wide.data(), plain.size() * sizeof (float)))
                        << "unit " << (int) unit << " depth " << depth << " offset " << offset << " rate " << rate;
                    ++compared;
                }
    }
    if (compared == 0)
        GTEST_SKIP() << "this processor has no wider vector unit";
}

// Everything the pedal runs on (the LFO, the taps, the crossfades, the filters) moves per sample, so
// the block size the host asks for changes no bit, through switching on, to the phaser, off and on.
TEST (ChorusPhaserTest, AnyBlockSizeGivesTheSameBits)
{
    const Pedal settings[] = { { true, false, 0.35f, 0.6f },
                               { true, false, 0.9f, 1.0f },
                               { true, true, 0.5f, 0.3f },
                               { false, true, 0.5f, 0.3f },
                               { true, false, 0.0f, 0.0f } };
    const auto in = noise (6000, 0.5f, 7);
    auto render = [&] (int block)
    {
        Studio::ChorusPhaser c;
        c.prepare (44100.0);
        Stereo out;
        size_t pos = 0;
        for (const auto& pedal : settings)
        {
            const std::vector<float> part (in.begin() + (long) pos, in.begin() + (long) pos + 1200);
            const auto o = run (c, part, pedal, block);
            out.left.insert (out.left.end(), o.left.begin(), o.left.end());
            out.right.insert (out.right.end(), o.right.begin(), o.right.end());
            pos += 1200;
        }
        return out;
    };
    const auto whole = render (512);
    for (const int block : { 1, 7, 63, 64, 65, 300 })
    {
        const auto cut = render (block);
        EXPECT_EQ (std::memcmp (cut.left.data(), whole.left.data(), whole.left.size() * sizeof (float)), 0) << block;
        EXPECT_EQ (std::memcmp (cut.right.data(), whole.right.data(), whole.right.size() * sizeof (float)), 0) << block;
    }
}

// The pedal against its plain reference, written one sample at a time from the pedal's description:
// exactly its bits in blocks of every length, with the switches, rate and depth moving between
// blocks, the input falling silent and coming back.
namespace
{
struct PedalCase
{
    const char* name;
    double rate;
    float level;
    bool poisoned;
};

std::ostream& operator<< (std::ostream& os, const PedalCase& c) { return os << c.name << " at " << c.rate << " Hz"; }

template <typename Pedal>
Stereo runInEveryBlockLength (Pedal& pedal, const std::vector<float>& in)
{
    Stereo out { std::vector<float> (in.size()), std::vector<float> (in.size()) };
    int block = 0;
    Testing::inEveryBlockLength ((int) in.size(), [&] (int from, int n) {
        // The switches hold for a few blocks at a time, so the crossfades both finish and turn back.
        const bool on = (block / 5) % 4 != 3, phaser = (block / 7) % 2 == 1;
        const float rate = 0.15f * (float) (block % 8) - 0.05f, depth = 0.13f * (float) (block % 10) - 0.1f;
        pedal.process (in.data() + from, out.left.data() + from, out.right.data() + from, n, on, phaser, rate, depth);
        ++block;
    });
    return out;
}
} // namespace

TEST (ChorusPhaserTest, EveryBlockLengthRendersTheReferencePedalBitForBit)
{
    const PedalCase cases[] = { { "noise", 44100.0, 0.5f, false },
                                { "noise", 48000.0, 0.5f, false },
                                // The chorus's low-pass and the phaser's sweep are held to 0.45 x the rate.
                                { "noise", 8000.0, 0.5f, false },
                                { "loud noise", 96000.0, 30.0f, false },
                                // Below anything heard: the silent stretch empties the memory.
                                { "a remainder below hearing", 48000.0, 1.0e-33f, false },
                                { "an input that is no number", 48000.0, 0.5f, true } };
    for (const auto& c : cases)
    {
        const auto in = Testing::referenceInput ((int) (0.25 * c.rate), c.level, c.poisoned);
        Studio::ChorusPhaserReference reference;
        reference.prepare (c.rate);
        const auto expected = runInEveryBlockLength (reference, in);
        Studio::ChorusPhaser pedal;
        pedal.prepare (c.rate);
        const auto heard = runInEveryBlockLength (pedal, in);
        Testing::expectSameBits (heard, expected, ::testing::PrintToString (c));
    }
}

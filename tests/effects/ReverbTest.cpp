#include "AllocationCounter.h"
#include "effects/SpringReverb.h"
#include "ReferenceTesting.h"
#include "TestHelpers.h"
#include "effects/reference/SpringTankReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
struct Knobs
{
    float dwell = 0.45f, tone = 0.5f, mix = 0.6f;
};

using Testing::Stereo;
using Testing::rms;
using Testing::allFinite;

std::vector<float> noise (int n, float amplitude, unsigned seed = 3) { return Testing::noise (n, amplitude, seed); }

std::vector<float> impulse (int n, float amplitude)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[0] = amplitude;
    return v;
}

// Runs the send through the reverb into output buffers that start at zero (or at the given dry mix).
Stereo run (Studio::SpringReverb& r, const std::vector<float>& send, const Knobs& k, int block = 512, float dry = 0.0f)
{
    Stereo out { std::vector<float> (send.size(), dry), std::vector<float> (send.size(), dry) };
    for (size_t pos = 0; pos < send.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, send.size() - pos);
        r.process (send.data() + pos, out.left.data() + pos, out.right.data() + pos, n, k.dwell, k.tone, k.mix);
    }
    return out;
}

size_t firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return i;
    return v.size();
}
} // namespace

TEST (SpringReverbTest, SilenceInLeavesTheOutputAsItWas)
{
    Studio::SpringReverb r;
    r.prepare (48000.0);
    const auto out = run (r, std::vector<float> (48000, 0.0f), { 1.0f, 1.0f, 1.0f }, 512, 0.25f);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.25f) << i;
        ASSERT_EQ (out.right[i], 0.25f) << i;
    }
}

TEST (SpringReverbTest, UnpreparedTankAddsNothingAndTakesTheKick)
{
    Studio::SpringReverb r;
    r.kick.store (0.6f);
    const auto out = run (r, noise (4096, 0.5f), { 1.0f, 1.0f, 1.0f }, 512, 0.25f);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.25f) << i;
        ASSERT_EQ (out.right[i], 0.25f) << i;
    }
    EXPECT_EQ (r.kick.load(), 0.0f);
}

// An impulse on the send comes back first from the shortest spring (31.7 ms, left only); the right
// channel hears spring 1 (37.3 ms, half level) first. Nothing is heard before. The springs share their
// input and dispersion, so the first 5 ms of each echo are alike: spring 1's on the right is half of
// spring 0's on the left.
class SpringReverbRateTest : public ::testing::TestWithParam<double>
{
};

TEST_P (SpringReverbRateTest, FirstEchoesArriveAfterTheSpringDelays)
{
    const double sr = GetParam();
    Studio::SpringReverb r;
    r.prepare (sr);
    const auto out = run (r, impulse ((int) sr, 0.5f), { 0.45f, 0.5f, 1.0f });
    EXPECT_NEAR ((double) firstNonZero (out.left), 0.0317 * sr, 3.0);
    EXPECT_NEAR ((double) firstNonZero (out.right), 0.0373 * sr, 3.0);
    const auto window = (size_t) (0.005 * sr);
    const auto spring0 = (size_t) (0.0317 * sr), spring1 = (size_t) (0.0373 * sr);
    EXPECT_NEAR (rms (out.right, spring1, spring1 + window) / rms (out.left, spring0, spring0 + window), 0.5, 0.03);
    const auto tail = (size_t) (0.1 * sr);
    EXPECT_GT (rms (out.left, tail, out.left.size()), 1.0e-4);
    EXPECT_GT (rms (out.right, tail, out.right.size()), 1.0e-4);
    EXPECT_TRUE (allFinite (out));
}

INSTANTIATE_TEST_SUITE_P (SpringReverbRates, SpringReverbRateTest, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (SpringReverbTest, WetLevelFollowsTheSquareOfMix)
{
    std::vector<float> send = noise (24000, 0.3f);
    std::fill (send.begin() + 12000, send.end(), 0.0f);
    auto render = [&] (float mix) {
        Studio::SpringReverb r;
        r.prepare (48000.0);
        return run (r, send, { 0.45f, 0.5f, mix });
    };
    const auto full = render (1.0f);
    ASSERT_GT (rms (full.left, 0, full.left.size()), 0.01);
    for (float mix : { 0.5f, 0.25f, 1.5f })
    {
        const auto out = render (mix);
        for (size_t i = 0; i < send.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], full.left[i] * mix * mix, 1.0e-6) << "mix " << mix << ", sample " << i;
            ASSERT_NEAR (out.right[i], full.right[i] * mix * mix, 1.0e-6) << "mix " << mix << ", sample " << i;
        }
    }
    const auto none = render (0.0f);
    EXPECT_EQ (rms (none.left, 0, send.size()), 0.0);
    EXPECT_EQ (rms (none.right, 0, send.size()), 0.0);
}

// Small sends see drive x 0.8 / sqrt(drive) = 0.8 sqrt(0.5 x 12^dwell); loud ones are held by the
// saturation to 0.8 / sqrt(drive) before the springs.
TEST (SpringReverbTest, DwellDrivesTheSpringsIntoSaturation)
{
    auto level = [] (float dwell, const std::vector<float>& send) {
        Studio::SpringReverb r;
        r.prepare (48000.0);
        const auto out = run (r, send, { dwell, 0.5f, 1.0f });
        return rms (out.left, 0, send.size());
    };
    const auto quiet = impulse (24000, 1.0e-4f);
    const double base = level (0.0f, quiet);
    EXPECT_NEAR (level (0.5f, quiet) / base, std::pow (12.0, 0.25), 0.01);
    EXPECT_NEAR (level (1.0f, quiet) / base, std::sqrt (12.0), 0.03);

    // Very loud: both settings saturate, and the hotter one is levelled down by sqrt(12) after it.
    const auto loud = noise (24000, 100.0f);
    const double ratio = level (1.0f, loud) / level (0.0f, loud);
    EXPECT_LT (ratio, 0.5);
}

TEST (SpringReverbTest, ToneOpensTheHighs)
{
    const auto send = noise (24000, 0.2f);
    auto brightness = [&] (float tone) {
        Studio::SpringReverb r;
        r.prepare (48000.0);
        const auto out = run (r, send, { 0.45f, tone, 1.0f });
        double diff = 0.0, all = 0.0;
        for (size_t i = 4800; i < out.left.size(); ++i)
        {
            const double d = out.left[i] - out.left[i - 1];
            diff += d * d;
            all += (double) out.left[i] * out.left[i];
        }
        return diff / all;
    };
    EXPECT_GT (brightness (1.0f), 3.0 * brightness (0.0f));
}

TEST (SpringReverbTest, KickGivesADecayingBurstInBothChannels)
{
    const double sr = 48000.0;
    Studio::SpringReverb r;
    r.prepare (sr);
    r.kick.store (0.6f);
    const auto out = run (r, std::vector<float> ((size_t) (4.0 * sr), 0.0f), {});
    EXPECT_EQ (r.kick.load(), 0.0f);
    EXPECT_TRUE (allFinite (out));

    for (const auto* ch : { &out.left, &out.right })
    {
        const double burst = rms (*ch, 0, (size_t) (0.3 * sr));
        const double later = rms (*ch, (size_t) (1.0 * sr), (size_t) (1.3 * sr));
        const double end = rms (*ch, (size_t) (3.7 * sr), (size_t) (4.0 * sr));
        EXPECT_GT (burst, 0.02);
        EXPECT_LT (later, burst * 0.1);
        EXPECT_LT (end, burst * 1.0e-3);
    }
}

TEST (SpringReverbTest, TwoKicksBeforeOneBlockActAsTheLast)
{
    const std::vector<float> silence (24000, 0.0f);
    Studio::SpringReverb twice, once;
    twice.prepare (48000.0);
    once.prepare (48000.0);
    twice.kick.store (1.0f);
    twice.kick.store (0.3f);
    once.kick.store (0.3f);
    const auto a = run (twice, silence, {});
    const auto b = run (once, silence, {});
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_GT (rms (a.left, 0, silence.size()), 1.0e-3);
}

// A weaker kick while a louder shake decays keeps the louder amplitudes (only the thump restarts its
// cycle), so it sounds the same as the tiniest kick would; a strong one raises them again.
TEST (SpringReverbTest, WeakerKickDoesNotLowerADecayingShake)
{
    const std::vector<float> silence (12000, 0.0f);
    auto afterSecondKick = [&] (float second) {
        Studio::SpringReverb r;
        r.prepare (48000.0);
        r.kick.store (1.0f);
        run (r, std::vector<float> (512, 0.0f), {});
        r.kick.store (second);
        return run (r, silence, {});
    };
    const auto weak = afterSecondKick (0.3f);
    const auto tiny = afterSecondKick (1.0e-6f);
    const auto strong = afterSecondKick (1.0f);
    EXPECT_EQ (weak.left, tiny.left);
    EXPECT_EQ (weak.right, tiny.right);
    EXPECT_NE (weak.left, strong.left);
}

TEST (SpringReverbTest, KickWaitsAcrossPreparation)
{
    Studio::SpringReverb r;
    r.prepare (48000.0);
    r.kick.store (0.6f);
    r.prepare (44100.0);
    const auto out = run (r, std::vector<float> (12000, 0.0f), {});
    EXPECT_GT (rms (out.left, 0, 12000), 0.01);
}

TEST (SpringReverbTest, StaysFiniteUnderAbuse)
{
    for (double sr : { 8000.0, 44100.0, 192000.0 })
    {
        Studio::SpringReverb r;
        r.prepare (sr);
        const auto send = noise (20000, 10.0f);
        Stereo out { std::vector<float> (send.size(), 0.0f), std::vector<float> (send.size(), 0.0f) };
        const float kicks[] = { 1.0f, INFINITY, NAN, -1.0f, 5.0f };
        for (size_t pos = 0, b = 0; pos < send.size(); pos += 500, ++b)
        {
            r.kick.store (kicks[b % 5]);
            r.process (send.data() + pos, out.left.data() + pos, out.right.data() + pos, 500, 1.0f, 1.0f, 1.0f);
        }
        EXPECT_TRUE (allFinite (out)) << sr << " Hz";
        EXPECT_LT (rms (out.left, 0, send.size()), 10.0) << sr << " Hz";
    }
}

TEST (SpringReverbTest, ProcessingDoesNotAllocate)
{
    Studio::SpringReverb r;
    r.prepare (48000.0);
    const auto send = noise (512, 0.5f);
    std::vector<float> l (512), rr (512);
    Testing::AllocationScope scope;
    for (int b = 0; b < 20; ++b)
    {
        r.kick.store (0.6f);
        r.process (send.data(), l.data(), rr.data(), 512 - b * 25, 0.7f, 0.3f, 0.8f);
    }
    EXPECT_EQ (scope.count(), 0u);
}

// In the processor: a knock on the case is heard at the output with every send silent, and neither the
// chorus nor the reverb allocates in processBlock at or below the prepared block size.
TEST (SpringReverbProcessorTest, KickIsHeardAtTheOutput)
{
    auto quietProc = Testing::makePrepared();
    const auto quiet = Testing::render (*quietProc, 24000, 512);

    auto p = Testing::makePrepared();
    p->springReverb.kick.store (0.6f);
    const auto knocked = Testing::render (*p, 24000, 512);
    EXPECT_TRUE (Testing::allFinite (knocked));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_GT (knocked.getRMSLevel (ch, 0, 24000), 10.0f * quiet.getRMSLevel (ch, 0, 24000) + 1.0e-3f);
    EXPECT_EQ (p->springReverb.kick.load(), 0.0f);
}

TEST (SpringReverbProcessorTest, EffectsDoNotAllocateInProcessBlock)
{
    auto p = Testing::makePrepared (48000.0, 512);
    Testing::setParam (*p, "yb_on", 1.0f);
    Testing::setParam (*p, "yb_mode", 1.0f);
    Testing::setParam (*p, "hy_dwell", 1.0f);
    Testing::render (*p, 2048, 512);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    Testing::AllocationScope scope;
    for (int n : { 512, 256, 100, 1, 512 })
    {
        p->springReverb.kick.store (0.8f);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        p->processBlock (buffer, midi);
    }
    EXPECT_EQ (scope.count(), 0u);
}

// ---------------------------------------------------------------------------------------------------
// The tank against its plain reference, written one sample and one spring at a time from the tank's
// description: every vector unit gives exactly the reference's bits, in blocks of every length, with
// the knobs moving between blocks, kicks landing, the send falling silent and coming back.

namespace
{
struct TankCase
{
    const char* name;
    double rate;
    float level;      // of the send's noise
    bool poisoned;    // one send sample is no number
    bool kicked = true;
};

std::ostream& operator<< (std::ostream& os, const TankCase& c) { return os << c.name << " at " << c.rate << " Hz"; }

// Runs the send through a tank (the fast one or the reference) in blocks of every length; kicks and
// knob settings follow the block number, so both tanks meet the same ones.
template <typename Tank, typename Kick>
Stereo runInEveryBlockLength (Tank& tank, const std::vector<float>& send, bool kicked, Kick&& kick)
{
    Stereo out { std::vector<float> (send.size(), 0.0f), std::vector<float> (send.size(), 0.0f) };
    int block = 0;
    Testing::inEveryBlockLength ((int) send.size(), [&] (int from, int n) {
        if (kicked && block % 97 == 5)
            kick (tank, 0.3f + 0.1f * (float) (block % 8));
        const float dwell = 0.1f * (float) (block % 11), tone = 0.125f * (float) (block % 9), mix = 0.6f + 0.05f * (float) (block % 5);
        tank.process (send.data() + from, out.left.data() + from, out.right.data() + from, n, dwell, tone, mix);
        ++block;
    });
    return out;
}
} // namespace

TEST (SpringReverbTest, EveryVectorUnitRendersTheReferenceTankBitForBit)
{
    const TankCase cases[] = { { "noise", 44100.0, 0.3f, false },
                               { "noise", 48000.0, 0.3f, false },
                               { "noise", 96000.0, 0.3f, false },
                               { "hot noise", 48000.0, 20.0f, false },
                               // Below anything heard: the silent stretch empties the tank.
                               { "a tail below hearing", 48000.0, 1.0e-33f, false, false },
                               { "a send that is no number", 48000.0, 0.3f, true } };
    for (const auto& c : cases)
    {
        const auto send = Testing::referenceInput ((int) (0.4 * c.rate), c.level, c.poisoned);
        Studio::SpringTankReference reference;
        reference.prepare (c.rate);
        const auto expected = runInEveryBlockLength (reference, send, c.kicked, [] (auto& tank, float k) { tank.kick = k; });
        ASSERT_GT (rms (expected.left, 0, send.size()), c.level > 1.0e-20f ? 1.0e-3 : 0.0) << c;

        for (auto unit : { Studio::VectorUnit::plain, Studio::VectorUnit::avx2, Studio::VectorUnit::avx512 })
        {
            if (unit > Studio::widestVectorUnit())
                continue;
            Studio::SpringReverb tank;
            tank.vectorUnit = unit;
            tank.prepare (c.rate);
            const auto heard = runInEveryBlockLength (tank, send, c.kicked, [] (auto& t, float k) { t.kick.store (k); });
            Testing::expectSameBits (heard, expected, ::testing::PrintToString (c) + ", unit " + std::to_string ((int) unit));
        }
    }
}

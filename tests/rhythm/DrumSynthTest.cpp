/*
 * Checks Drumkit::renderSlot, which returns one drum sound per slot 0 to 15 at 48 kHz, shaped by
 * tune, decay, noise and a seed. The first tests check lengths, falling kick pitch, repeatability
 * per seed, and finite output at extreme tune. The recipe function then rebuilds every slot from
 * its own oscillators, envelopes, Testing::Section filters and a Draw noise source fed the same
 * seed. The last test requires the two to match within a thousandth of the peak. The noise only
 * lines up if recipe makes its draws in the same order and number as renderSlot.
 */
#include "rhythm/DrumSynth.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Mean frequency over a stretch from its upward zero crossings.
double crossingFrequency (const std::vector<float>& x, int from, int to)
{
    // Frequency is (crossings − 1) periods over the samples from the first crossing to the last.
    // For example, crossings at 0, 1000 and 2000 give 2 × 48000 / 2000 = 48 Hz. Fewer than two
    // crossings give 0, and the loop starts at 1 or later so that x[i − 1] exists.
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
    // Slots 2, 4, 5 and 13 have a fixed sample count whatever the decay, including decay 0.
    const int fixedLengths[4][2] = { { 2, 3360 }, { 4, 6720 }, { 5, 6720 }, { 13, 5759 } };
    for (const auto& f : fixedLengths)
        for (float decay : { 0.0f, 0.5f, 2.0f })
            EXPECT_EQ ((int) Drumkit::renderSlot (f[0], 1.0f, decay, 1.0f, 1u).size(), f[1]) << "slot " << f[0];

    // Every other slot scales its length by decay, so decay 0 leaves it empty.
    for (int slot : { 0, 1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15 })
        EXPECT_TRUE (Drumkit::renderSlot (slot, 1.0f, 0.0f, 1.0f, 1u).empty()) << "slot " << slot;

    EXPECT_EQ (Drumkit::renderSlot (0, 1.0f, 1.0f, 1.0f, 1u).size(), 26400u);
    // 0.35f is a little below 0.35, so 0.35 × 48000 truncates to 16799 rather than 16800.
    EXPECT_EQ (Drumkit::renderSlot (3, 1.0f, 1.0f, 1.0f, 1u).size(), 16799u); // 0.35 in single precision
    EXPECT_TRUE (Drumkit::renderSlot (16, 1.0f, 1.0f, 1.0f, 1u).empty());
    EXPECT_TRUE (Drumkit::renderSlot (-1, 1.0f, 1.0f, 1.0f, 1u).empty());
    EXPECT_LE (Drumkit::renderSlot (10, 1.0f, 1.0e9f, 1.0f, 1u).size(), 30u * 48000u); // no runaway length
}

// The kick starts near 168 Hz and falls towards 48 Hz.
TEST (DrumSynth, KickPitchFalls)
{
    // Noise is 0, so only the glide sets the crossings: tune × (120 × fall + 48) starts at 168 Hz
    // and settles at 48 Hz.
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
    // Slot 13 never calls draw, so its output is the same for both seeds.
    EXPECT_EQ (Drumkit::renderSlot (13, 1.0f, 1.0f, 1.0f, 1u), Drumkit::renderSlot (13, 1.0f, 1.0f, 1.0f, 2u));
}

// A band-pass centre pushed past the top (large tune) is held at 21600 Hz and stays stable.
TEST (DrumSynth, ExtremeTuneStaysFinite)
{
    // Tune 30 puts the band-pass centres far above 21600 Hz, and tune 0.001 puts them near 1 Hz;
    // filterAt clamps both ends.
    for (int slot : { 3, 12 })
        for (float tune : { 0.001f, 30.0f })
            for (float v : Drumkit::renderSlot (slot, tune, 1.0f, 1.0f, 7u))
                ASSERT_TRUE (std::isfinite (v)) << "slot " << slot << " tune " << tune;
}

// ---------------------------------------------------------------------------------------------------
// Every slot against its recipe, worked here sample by sample from the recipe's own words: a wrong
// frequency, decay time, level, filter corner or noise amount anywhere shows as a different sound.

namespace
{
constexpr float twoPiF = 6.2831855f;

// A 32-bit xorshift with shifts of 13, 17 and 5. Each call advances state, so one skipped or extra
// draw shifts every later noise sample.
struct Draw
{
    std::uint32_t state;

    float operator()()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits, 0 to 16777215, divided by 2^24 give [0, 1); doubling and subtracting 1
        // maps that to [−1, 1).
        return (float) (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    }
};

float at (int i) { return (float) (i / 48000.0); }
// This is an exponential decay with a time constant of tau seconds, at 1/e after tau × 48000
// samples.
float fall (int i, float tau) { return std::exp (-at (i) / tau); }
int samplesFor (float d) { return (int) ((double) d * 48000.0); }

// Corners are held between 10 and 21600 Hz, so a corner scaled by tune or noise never leaves that
// range.
Testing::Section filterAt (Testing::Section::Kind kind, float f, float q = 0.0f)
{
    return Testing::Section (kind, std::clamp (f, 10.0f, 21600.0f), q);
}
const auto lowPass = Testing::Section::Kind::lowPass;
const auto highPass = Testing::Section::Kind::highPass;
const auto bandPass = Testing::Section::Kind::bandPass;

// The pitch phase of the sliding tones.
struct Glide
{
    double phi = 0.0;
    float operator() (float f)
    {
        // The phase is kept in double, in turns, and advances before the sine is taken, so the
        // first sample already has phase f / 48000.
        phi += f / 48000.0;
        return std::sin (twoPiF * (float) phi);
    }
};

// A square whose phase grows first: +1 below half a turn, -1 from there.
struct Square
{
    float phase = 0.0f, step;
    float operator()()
    {
        // Wrapping subtracts one turn only once, so step must stay below 1.
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return phase < 0.5f ? 1.0f : -1.0f;
    }
};

// Six squares at fixed frequencies scaled by m × tune are averaged and scaled by a. Then one draw
// per sample, scaled by k × noise, is added, so each sample costs exactly one draw.
std::vector<float> cluster (int n, float m, float a, float tune, float k, float noise, Draw& draw)
{
    const float freqs[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };
    std::vector<Square> squares;
    for (float f : freqs)
        squares.push_back ({ 0.0f, m * f * tune / 48000.0f });
    std::vector<float> y ((size_t) n);
    for (auto& v : y)
    {
        float sum = 0.0f;
        for (auto& s : squares)
            sum += s();
        v = sum / 6.0f * a + draw() * k * noise;
    }
    return y;
}

void envelope (std::vector<float>& y, float attack, float tau)
{
    // Gain rises linearly to 1 over the attack and is multiplied by the fall throughout. With an
    // attack of 0.0005 s, the ramp lasts 24 samples.
    for (int i = 0; i < (int) y.size(); ++i)
        y[(size_t) i] *= (at (i) < attack ? at (i) / attack : 1.0f) * fall (i, tau);
}

std::vector<float> hat (int n, float tune, float noise, Draw& draw)
{
    auto y = cluster (n, 1.6f, 1.0f, tune, 0.45f, noise, draw);
    // These are two separate sections with their own state, run in series for a steeper cut.
    filterAt (highPass, 6500.0f).run (y);
    filterAt (highPass, 6500.0f).run (y);
    return y;
}

std::vector<float> tom (float base, float depth, float tau, float share, float d, float tune, float noise, Draw& draw)
{
    std::vector<float> y ((size_t) samplesFor (d));
    Glide glide;
    auto tick = filterAt (bandPass, 2200.0f, 1.0f);
    for (int i = 0; i < (int) y.size(); ++i)
    {
        // Pitch starts at (depth + 1) × base × tune and falls towards base × tune with a 40 ms
        // constant. For slot 7 at tune 1, that is 153.6 Hz falling to 96 Hz.
        const float s = glide ((fall (i, 0.04f) * depth + 1.0f) * tune * base);
        // tick(draw()) runs every sample even when noise is 0, so the filter state and the draw
        // count do not depend on the noise knob.
        y[(size_t) i] = s * fall (i, tau) + fall (i, 0.004f) * share * tick (draw()) * noise;
    }
    return y;
}

std::vector<float> recipe (int slot, float tune, float decay, float noise, std::uint32_t seed)
{
    Draw draw { seed };
    std::vector<float> y;
    // fill sets y to n samples and passes each value its index and time in seconds.
    auto fill = [&] (int n, auto&& value) {
        y.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            y[(size_t) i] = value (i, at (i));
    };
    switch (slot)
    {
        case 0:
        {
            Glide glide;
            fill (samplesFor (decay * 0.55f), [&] (int i, float) {
                const float s = glide (tune * 120.0f * fall (i, 0.03f) + tune * 48.0f);
                // The tanh soft-clips the sum after a drive of 1.6, and the noise click dies
                // within a few milliseconds.
                return std::tanh (1.6f * (s * fall (i, 0.2f * decay) + draw() * 0.35f * noise * fall (i, 0.0018f)));
            });
            break;
        }
        case 1:
        {
            // The low-pass corner follows the noise knob: noise 0.7 gives 4550 Hz, and noise 0 is
            // clamped to 10 Hz.
            auto hp = filterAt (highPass, 1300.0f), lp = filterAt (lowPass, 6500.0f * noise);
            fill (samplesFor (decay * 0.4f), [&] (int i, float t) {
                const float r = lp (hp (draw()));
                return (0.55f * std::sin (1143.5398f * tune * t) + 0.35f * std::sin (2079.7344f * tune * t)) * fall (i, 0.05f)
                       + 1.3f * r * fall (i, 0.11f * decay);
            });
            break;
        }
        case 2:
            fill (3360, [&] (int i, float t) {
                // The noise term here is not scaled by the noise knob.
                return 0.7f * std::sin (10618.583f * tune * t) * fall (i, 0.008f) + 0.5f * std::sin (2953.0972f * tune * t) * fall (i, 0.012f)
                       + 0.3f * draw() * fall (i, 0.001f);
            });
            break;
        case 3:
        {
            auto bp = filterAt (bandPass, 1150.0f * tune, 1.6f);
            fill (samplesFor (decay * 0.35f), [&] (int i, float t) {
                // The envelope adds 5 ms bursts at 0, 11 and 23 ms and a decay-scaled tail from 30
                // ms; the noise knob is not used.
                float e = fall (i, 0.005f);
                for (float start : { 0.011f, 0.023f })
                    if (t >= start)
                        e += std::exp (-(t - start) / 0.005f);
                if (t >= 0.03f)
                    e += 0.7f * std::exp (-(t - 0.03f) / (0.1f * decay));
                return 2.5f * e * bp (draw());
            });
            break;
        }
        // Slots 4 and 5 are fixed at 6720 samples, and slot 5 adds a low-pass at 7000 Hz. Slot 6
        // lasts 0.9 × decay seconds.
        case 4: y = hat (6720, tune, noise, draw); envelope (y, 0.0005f, 0.032f); break;
        case 5: y = hat (6720, tune, noise, draw); filterAt (lowPass, 7000.0f).run (y); envelope (y, 0.0005f, 0.02f); break;
        case 6: y = hat (samplesFor (decay * 0.9f), tune, noise, draw); envelope (y, 0.0005f, 0.32f * decay); break;
        // Each tom lasts three time constants of its body decay.
        case 7: y = tom (96.0f, 0.6f, 0.26f * decay, 0.15f, 0.26f * decay * 3.0f, tune, noise, draw); break;
        case 8: y = tom (138.0f, 0.6f, 0.26f * decay, 0.15f, 0.26f * decay * 3.0f, tune, noise, draw); break;
        case 9: y = tom (188.0f, 0.6f, 0.26f * decay, 0.15f, 0.26f * decay * 3.0f, tune, noise, draw); break;
        case 10:
            y = cluster (samplesFor (decay * 1.9f), 1.25f, 0.8f, tune, 0.9f, noise, draw);
            filterAt (highPass, 3800.0f).run (y);
            filterAt (lowPass, 13000.0f).run (y);
            envelope (y, 0.001f, 0.75f * decay);
            break;
        case 11:
            y = cluster (samplesFor (decay * 1.5f), 1.9f, 1.0f, tune, 0.15f, noise, draw);
            filterAt (highPass, 3000.0f).run (y);
            for (int i = 0; i < (int) y.size(); ++i)
                y[(size_t) i] += 0.35f * std::sin (19792.035f * tune * at (i)) * std::exp (-4.0f * at (i));
            envelope (y, 0.0005f, 0.6f * decay);
            break;
        case 12:
        {
            Square a { 0.0f, 800.0f * tune / 48000.0f }, b { 0.0f, 540.0f * tune / 48000.0f };
            auto bp = filterAt (bandPass, 2600.0f * tune, 2.5f);
            fill (samplesFor (decay * 0.45f), [&] (int i, float) {
                // Two squares pass through one band-pass, under a short 12 ms part plus a
                // decay-scaled part.
                return bp (a() + b()) * (0.6f * fall (i, 0.012f) + 0.4f * fall (i, 0.15f * decay));
            });
            break;
        }
        case 13: fill (5759, [&] (int i, float t) { return std::sin (15582.3f * tune * t) * fall (i, 0.03f); }); break;
        case 14:
            fill (samplesFor (decay * 0.16f), [&] (int, float) { return draw() * noise; });
            filterAt (highPass, 4800.0f).run (y);
            filterAt (lowPass, 11000.0f).run (y);
            envelope (y, 0.008f, 0.045f * decay);
            break;
        case 15: y = tom (330.0f, 0.25f, 0.15f * decay, 0.5f, 0.15f * decay * 3.0f, tune, noise, draw); break;
        // Slots outside 0 to 15 give an empty sound, as renderSlot does for 16 and −1.
        default: break;
    }
    return y;
}
} // namespace

TEST (DrumSynth, EverySlotFollowsItsRecipe)
{
    struct Knobs { float tune, decay, noise; };
    // The second set moves every knob off 1, so a missing or misplaced scaling shows.
    for (const auto& k : { Knobs { 1.0f, 1.0f, 1.0f }, Knobs { 1.1f, 0.8f, 0.7f } })
        for (int slot = 0; slot < 16; ++slot)
        {
            // Each slot gets its own seed, and both sides receive the same one.
            const auto seed = 0x9E3779B9u + (unsigned) slot * 7919u;
            const auto sound = Drumkit::renderSlot (slot, k.tune, k.decay, k.noise, seed);
            const auto expected = recipe (slot, k.tune, k.decay, k.noise, seed);
            // Lengths are asserted first, so the loop below never reads past either vector.
            ASSERT_EQ (sound.size(), expected.size()) << "slot " << slot;
            float worst = 0.0f, peak = 0.0f;
            for (size_t i = 0; i < sound.size(); ++i)
            {
                worst = std::max (worst, std::abs (sound[i] - expected[i]));
                peak = std::max (peak, std::abs (expected[i]));
            }
            // The tolerance is relative to the recipe's peak, so quiet and loud slots are held
            // equally strictly.
            EXPECT_LT (worst, 1.0e-3f * peak) << "slot " << slot << ", tune " << k.tune << ", decay " << k.decay << ", noise " << k.noise;
        }
}

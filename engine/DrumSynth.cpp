/*
 * Synthesizes one drum sound per slot as a fresh mono buffer at kSourceRate from tune, decay,
 * noise and a seed. renderSlot picks a recipe by slot; recipes mix sine and square oscillators
 * with xorshift noise, shape them with exponential envelopes and Biquad filters, and the in-place
 * helpers run in signal-path order. Lengths follow decay through lengthOf, except the click,
 * closed hats and ping.
 */
#include "DrumSynth.h"

#include <algorithm>
#include <cmath>

namespace Drumkit
{
namespace
{
constexpr float twoPi = 6.2831855f;

// A runaway decay value must not ask for minutes of audio; no factory slot comes near this.
constexpr double maxSeconds = 30.0;

struct Cookbook
{
    float cosw, alpha;
};

// Clamping to 10..21600 keeps a zero or runaway cutoff usable; alpha is sin (w) / alphaDivisor,
// callers passing twice the Q.
Cookbook cookbook (float frequency, float alphaDivisor)
{
    const float f = std::clamp (frequency, 10.0f, 21600.0f);
    const float w = f * twoPi / (float) kSourceRate;
    return { std::cos (w), std::sin (w) / alphaDivisor };
}

// Coefficients are divided by a0; a1 and a2 depend on cosw and alpha only, so the three shapes
// differ in b0..b2 alone.
Biquad normalised (float b0, float b1, float b2, float a0, float cosw, float alpha)
{
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = -2.0f * cosw / a0;
    q.a2 = (1.0f - alpha) / a0;
    return q;
}

// Every recipe that uses noise draws exactly one value per sample, in sample order.
struct Noise
{
    std::uint32_t state;

    // The top 24 bits map to -1 up to just below 1: state >> 8 of 8388608 gives 0.
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    }
};

// A sliding pitch keeps its phase in double precision so long tones stay in tune.
struct PitchPhase
{
    double phi = 0.0;

    float next (float frequency)
    {
        phi += frequency / kSourceRate;
        return std::sin (twoPi * (float) phi);
    }
};

// A square oscillator as the metal cluster and slot 12 use it: the phase grows first.
struct Square
{
    float phase = 0.0f, increment = 0.0f;

    float next()
    {
        // The phase advances before the test, so the first output is one increment in; +1 for the
        // first half cycle, -1 for the second.
        phase += increment;
        if (phase >= 1.0f)
            phase -= std::floor (phase);
        return phase < 0.5f ? 1.0f : -1.0f;
    }
};

float timeOf (int i) { return (float) (i / kSourceRate); }

// Length of a slot whose duration follows a single-precision factor.
int lengthOf (float seconds)
{
    // A zero, negative or NaN product gives an empty buffer; otherwise the count is truncated and
    // capped at maxSeconds of samples.
    const double samples = (double) seconds * kSourceRate;
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, maxSeconds * kSourceRate);
}

// Six squares scaled by multiplier and tune, averaged so the cluster stays within plus or minus
// amplitude, and added onto what the buffer already holds.
void addMetal (std::vector<float>& y, float multiplier, float amplitude, float tune)
{
    static const float freqs[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };
    Square osc[6];
    for (int k = 0; k < 6; ++k)
        osc[k].increment = multiplier * freqs[k] * tune / (float) kSourceRate;
    for (auto& sample : y)
    {
        float sum = 0.0f;
        for (auto& o : osc)
            sum += o.next();
        sample += sum / 6.0f * amplitude;
    }
}

void addNoise (std::vector<float>& y, float amount, float noise, std::uint32_t seed)
{
    // Each call seeds its own generator, so its noise depends on seed alone.
    Noise rng { seed };
    for (auto& sample : y)
        sample += rng.next() * amount * noise;
}

void filter (std::vector<float>& y, Biquad f)
{
    // f is a copy, so each pass starts from the state it was given.
    for (auto& sample : y)
        sample = f.process (sample);
}

void envelope (std::vector<float>& y, float attack, float tau)
{
    for (int i = 0; i < (int) y.size(); ++i)
    {
        const float t = timeOf (i);
        // A linear rise to 1 over attack times exp (-t / tau): past the attack, t = tau leaves
        // about 0.37.
        y[(size_t) i] *= (t < attack ? t / attack : 1.0f) * std::exp (-t / tau);
    }
}

// Hats and cymbals: the six-square cluster with noise, high-passed (twice for the hats).
std::vector<float> hat (int length, float tune, float noise, std::uint32_t seed)
{
    std::vector<float> y ((size_t) length, 0.0f);
    addMetal (y, 1.6f, 1.0f, tune);
    addNoise (y, 0.45f, noise, seed);
    filter (y, Biquad::highPass (6500.0f));
    // Two passes give a steeper slope than one.
    filter (y, Biquad::highPass (6500.0f));
    return y;
}

// The toms and the high tom-like slot 15: a dropping sine with a band-passed noise tick.
std::vector<float> tone (int length, float base, float depth, float tau, float share, float tune, float noise, std::uint32_t seed)
{
    std::vector<float> y ((size_t) length, 0.0f);
    PitchPhase phase;
    Noise rng { seed };
    auto bp = Biquad::bandPass (2200.0f, 1.0f);
    for (int i = 0; i < length; ++i)
    {
        const float t = timeOf (i);
        // Pitch falls from (1 + depth) x tune x base toward tune x base with a 40 ms constant:
        // base 96, depth 0.6, tune 1 starts at 153.6 Hz.
        const float f = (std::exp (-t / 0.04f) * depth + 1.0f) * tune * base;
        const float s = phase.next (f);
        const float n = bp.process (rng.next());
        // The noise tick is band-passed around 2200 Hz and dies with a 4 ms constant, scaled by
        // share and noise.
        y[(size_t) i] = s * std::exp (-t / tau) + std::exp (-t / 0.004f) * share * n * noise;
    }
    return y;
}
} // namespace

Biquad Biquad::lowPass (float cutoff)
{
    const auto c = cookbook (cutoff, 1.4142f);
    const float a0 = 1.0f + c.alpha;
    return normalised ((1.0f - c.cosw) / 2.0f, 1.0f - c.cosw, (1.0f - c.cosw) / 2.0f, a0, c.cosw, c.alpha);
}

Biquad Biquad::highPass (float cutoff)
{
    const auto c = cookbook (cutoff, 1.4142f);
    const float a0 = 1.0f + c.alpha;
    return normalised ((1.0f + c.cosw) / 2.0f, -(1.0f + c.cosw), (1.0f + c.cosw) / 2.0f, a0, c.cosw, c.alpha);
}

Biquad Biquad::bandPass (float centre, float q)
{
    const auto c = cookbook (centre, 2.0f * q);
    const float a0 = 1.0f + c.alpha;
    // b0 = alpha and b2 = -alpha give unity gain at the centre.
    return normalised (c.alpha, 0.0f, -c.alpha, a0, c.cosw, c.alpha);
}

std::vector<float> renderSlot (int slot, float tune, float decay, float noise, std::uint32_t seed)
{
    // Slots outside 0..15 return an empty buffer.
    switch (slot)
    {
        case 0: // kick
        {
            const int n = lengthOf (decay * 0.55f);
            std::vector<float> y ((size_t) n, 0.0f);
            PitchPhase phase;
            Noise rng { seed };
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                // Pitch drops from 168 x tune toward 48 x tune with a 30 ms constant; tanh
                // soft-limits tone and click together.
                const float f = tune * 120.0f * std::exp (-t / 0.03f) + tune * 48.0f;
                const float s = phase.next (f);
                const float u = rng.next();
                y[(size_t) i] = std::tanh (1.6f * (s * std::exp (-t / (0.2f * decay))
                                                   + u * 0.35f * noise * std::exp (-t / 0.0018f)));
            }
            return y;
        }
        case 1: // snare
        {
            const int n = lengthOf (decay * 0.4f);
            std::vector<float> y ((size_t) n, 0.0f);
            Noise rng { seed };
            auto hp = Biquad::highPass (1300.0f);
            // Cutoff follows noise: 0.5 gives 3250 Hz, and 0 hits the 10 Hz floor in cookbook.
            auto lp = Biquad::lowPass (6500.0f * noise);
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                const float r = lp.process (hp.process (rng.next()));
                y[(size_t) i] = (0.55f * std::sin (1143.5398f * tune * t) + 0.35f * std::sin (2079.7344f * tune * t)) * std::exp (-t / 0.05f)
                              + 1.3f * r * std::exp (-t / (0.11f * decay));
            }
            return y;
        }
        case 2: // click
        {
            // Fixed length; decay is unused.
            std::vector<float> y (3360, 0.0f);
            Noise rng { seed };
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                y[(size_t) i] = 0.7f * std::sin (10618.583f * tune * t) * std::exp (-t / 0.008f)
                              + 0.5f * std::sin (2953.0972f * tune * t) * std::exp (-t / 0.012f)
                              + 0.3f * rng.next() * std::exp (-t / 0.001f);
            }
            return y;
        }
        case 3: // clap: three bursts and a tail
        {
            const int n = lengthOf (decay * 0.35f);
            std::vector<float> y ((size_t) n, 0.0f);
            Noise rng { seed };
            auto bp = Biquad::bandPass (1150.0f * tune, 1.6f);
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                // Bursts start at 0, 11 and 23 ms with 5 ms decays and sum; from 30 ms a 0.7 tail
                // decays over 0.1 x decay.
                float e = std::exp (-t / 0.005f);
                if (t >= 0.011f)
                    e += std::exp (-(t - 0.011f) / 0.005f);
                if (t >= 0.023f)
                    e += std::exp (-(t - 0.023f) / 0.005f);
                if (t >= 0.03f)
                    e += 0.7f * std::exp (-(t - 0.03f) / (0.1f * decay));
                y[(size_t) i] = 2.5f * e * bp.process (rng.next());
            }
            return y;
        }
        case 4: // closed hat
        {
            // Fixed length; decay is unused by both closed hats.
            auto y = hat (6720, tune, noise, seed);
            envelope (y, 0.0005f, 0.032f);
            return y;
        }
        case 5: // closed hat, darker and shorter
        {
            auto y = hat (6720, tune, noise, seed);
            filter (y, Biquad::lowPass (7000.0f));
            envelope (y, 0.0005f, 0.02f);
            return y;
        }
        case 6: // open hat
        {
            // Decay 1 gives 0.9 s with a 0.32 s time constant.
            auto y = hat (lengthOf (decay * 0.9f), tune, noise, seed);
            envelope (y, 0.0005f, 0.32f * decay);
            return y;
        }
        case 7:
        case 8:
        case 9:
        {
            // Slots 7..9 take bases 96, 138 and 188; each lasts three decay constants, when about
            // 5 percent remains.
            static const float bases[3] = { 96.0f, 138.0f, 188.0f };
            return tone (lengthOf (0.26f * decay * 3.0f), bases[slot - 7], 0.6f, 0.26f * decay, 0.15f, tune, noise, seed);
        }
        case 10: // cymbal
        {
            std::vector<float> y ((size_t) lengthOf (decay * 1.9f), 0.0f);
            addMetal (y, 1.25f, 0.8f, tune);
            addNoise (y, 0.9f, noise, seed);
            filter (y, Biquad::highPass (3800.0f));
            filter (y, Biquad::lowPass (13000.0f));
            envelope (y, 0.001f, 0.75f * decay);
            return y;
        }
        case 11: // ride: cluster with a bell ring
        {
            std::vector<float> y ((size_t) lengthOf (decay * 1.5f), 0.0f);
            addMetal (y, 1.9f, 1.0f, tune);
            addNoise (y, 0.15f, noise, seed);
            filter (y, Biquad::highPass (3000.0f));
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                // Added after the high-pass, so unfiltered, but before the envelope, which
                // multiplies its own exp (-4 t).
                y[(size_t) i] += 0.35f * std::sin (19792.035f * tune * t) * std::exp (-4.0f * t);
            }
            envelope (y, 0.0005f, 0.6f * decay);
            return y;
        }
        case 12: // cowbell
        {
            const int n = lengthOf (decay * 0.45f);
            std::vector<float> y ((size_t) n, 0.0f);
            // Square takes phase, then increment: squares at 800 and 540 x tune, summed and
            // band-passed at 2600 x tune.
            Square high { 0.0f, 800.0f * tune / (float) kSourceRate };
            Square low { 0.0f, 540.0f * tune / (float) kSourceRate };
            auto bp = Biquad::bandPass (2600.0f * tune, 2.5f);
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                const float c = high.next() + low.next();
                // A 12 ms strike at 0.6 plus a 0.4 body decaying over 0.15 x decay.
                y[(size_t) i] = bp.process (c) * (0.6f * std::exp (-t / 0.012f) + 0.4f * std::exp (-t / (0.15f * decay)));
            }
            return y;
        }
        case 13: // ping
        {
            // Fixed length; only tune shapes the ping.
            std::vector<float> y (5759, 0.0f);
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                y[(size_t) i] = std::sin (15582.3f * tune * t) * std::exp (-t / 0.03f);
            }
            return y;
        }
        case 14: // shaker
        {
            std::vector<float> y ((size_t) lengthOf (decay * 0.16f), 0.0f);
            addNoise (y, 1.0f, noise, seed);
            filter (y, Biquad::highPass (4800.0f));
            filter (y, Biquad::lowPass (11000.0f));
            // The 8 ms attack softens the start of the band-limited noise.
            envelope (y, 0.008f, 0.045f * decay);
            return y;
        }
        case 15:
            // Slot 15 reuses tone with base 330, a shallower drop and a louder tick.
            return tone (lengthOf (0.15f * decay * 3.0f), 330.0f, 0.25f, 0.15f * decay, 0.5f, tune, noise, seed);
        default:
            return {};
    }
}
} // namespace Drumkit

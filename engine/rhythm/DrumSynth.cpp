#include "rhythm/DrumSynth.h"
#include "dsp/DspMath.h"
#include "dsp/Noise.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Drumkit
{
namespace
{
// The correctly rounded float sine, in all but rare halfway cases (the library's float sine is off by
// one step far more often).
float sinOf (float x) { return (float) Studio::sine (x); }

// A runaway decay value must not ask for minutes of audio; no factory slot comes near this.
constexpr double maxSeconds = 30.0;

Studio::CookbookAngle<float> cookbook (float frequency, float divisor)
{
    return Studio::cookbookAngle (std::clamp (frequency, 10.0f, 21600.0f), (float) kSourceRate, divisor);
}

// Every recipe that uses noise draws exactly one value per sample, in sample order.
struct Noise
{
    Studio::XorShift32 bits;

    float next() { return bits.bipolar(); }
};

// A sliding pitch keeps its phase in double precision so long tones stay in tune.
struct PitchPhase
{
    double phi = 0.0;

    float next (float frequency)
    {
        phi += frequency / kSourceRate;
        return sinOf (Studio::twoPiFloat * (float) phi);
    }
};

// A square oscillator as the metal cluster and slot 12 use it: the phase grows first.
struct Square
{
    float phase = 0.0f, increment = 0.0f;

    float next()
    {
        phase += increment;
        if (phase >= 1.0f) // an increment under 1 leaves the phase under 2: one turn off is the same
            phase = phase < 2.0f ? phase - 1.0f : phase - std::floor (phase);
        return phase < 0.5f ? 1.0f : -1.0f;
    }
};

float timeOf (int i) { return (float) (i / kSourceRate); }

// exp (-t / tau) at t = i / 48 kHz for i = 0, 1, 2...: a double recurrence, one multiply a sample,
// stays within 3e-10 of the exact value over a 30 s slot, far below the float rounding of the formula's
// argument that a direct evaluation would carry. A decay that starts later (t - start in the
// exponent) runs from the first sample all the same, and is read from its start on.
struct Decay
{
    double value, ratio;

    explicit Decay (float tau, float start = 0.0f)
        : value (std::exp ((double) start / (double) tau)),
          ratio (Studio::decayFactor ((double) tau, kSourceRate))
    {
    }

    // Once far below anything it is added to, the decay is 0: as a float it would become denormal,
    // and each operation on it would cost a hundred times a normal one.
    float next()
    {
        const float v = (float) value;
        value = value > 1.0e-30 ? value * ratio : 0.0;
        return v;
    }
};

// Length of a slot whose duration follows a single-precision factor.
int lengthOf (float seconds)
{
    const double samples = (double) seconds * kSourceRate;
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, maxSeconds * kSourceRate);
}

template <size_t numFilters>
float filter (float x, std::array<Biquad, numFilters>& chain)
{
    for (auto& f : chain)
        x = f.process (x);
    return x;
}

// A chain of filters runs in one pass, so their recursions overlap instead of each waiting on itself.
template <size_t numFilters>
void filter (std::vector<float>& y, std::array<Biquad, numFilters> chain)
{
    for (auto& sample : y)
        sample = filter (sample, chain);
}

// The six-square cluster with noise added, through a chain of filters.
template <size_t numFilters>
std::vector<float> metal (int length, float multiplier, float amplitude, float tune, float noiseAmount, float noise, std::uint32_t seed,
                          std::array<Biquad, numFilters> chain)
{
    static const float freqs[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };
    Square osc[6];
    for (int k = 0; k < 6; ++k)
        osc[k].increment = multiplier * freqs[k] * tune / (float) kSourceRate;
    Noise rng { seed };
    std::vector<float> y ((size_t) length);
    for (auto& sample : y)
    {
        float sum = 0.0f;
        for (auto& o : osc)
            sum += o.next();
        float v = 0.0f;
        v += sum / 6.0f * amplitude;
        v += rng.next() * noiseAmount * noise;
        sample = filter (v, chain);
    }
    return y;
}

// A linear rise over the attack time, then the decay; from t = 0.
struct Envelope
{
    float attack;
    Decay fall;

    Envelope (float attackTime, float tau) : attack (attackTime), fall (tau) {}

    float next (float t) { return (t < attack ? t / attack : 1.0f) * fall.next(); }
};

void envelope (std::vector<float>& y, float attack, float tau)
{
    Envelope env (attack, tau);
    for (int i = 0; i < (int) y.size(); ++i)
        y[(size_t) i] *= env.next (timeOf (i));
}

// Hats: the cluster with noise, high-passed twice (then darkened by the given extra filters).
template <size_t numExtra = 0>
std::vector<float> hat (int length, float tune, float noise, std::uint32_t seed, std::array<Biquad, numExtra> extra = {})
{
    std::array<Biquad, 2 + numExtra> chain { Biquad::highPass (6500.0f), Biquad::highPass (6500.0f) };
    std::copy (extra.begin(), extra.end(), chain.begin() + 2);
    return metal (length, 1.6f, 1.0f, tune, 0.45f, noise, seed, chain);
}

// The toms and the high tom-like slot 15: a dropping sine with a band-passed noise tick.
std::vector<float> tone (int length, float base, float depth, float tau, float share, float tune, float noise, std::uint32_t seed)
{
    std::vector<float> y ((size_t) length, 0.0f);
    PitchPhase phase;
    Noise rng { seed };
    auto bp = Biquad::bandPass (2200.0f, 1.0f);
    Decay drop (0.04f), body (tau), tick (0.004f);
    for (int i = 0; i < length; ++i)
    {
        const float f = (drop.next() * depth + 1.0f) * tune * base;
        const float s = phase.next (f);
        const float n = bp.process (rng.next());
        y[(size_t) i] = s * body.next() + tick.next() * share * n * noise;
    }
    return y;
}
} // namespace

Biquad Biquad::lowPass (float cutoff)
{
    return Biquad { Studio::lowPassSection (cookbook (cutoff, 1.4142f)) };
}

Biquad Biquad::highPass (float cutoff)
{
    return Biquad { Studio::highPassSection (cookbook (cutoff, 1.4142f)) };
}

Biquad Biquad::bandPass (float centre, float q)
{
    return Biquad { Studio::bandPassSection (cookbook (centre, 2.0f * q)) };
}

std::vector<float> renderSlot (int slot, float tune, float decay, float noise, std::uint32_t seed)
{
    switch (slot)
    {
        case 0: // kick
        {
            const int n = lengthOf (decay * 0.55f);
            std::vector<float> y ((size_t) n, 0.0f);
            PitchPhase phase;
            Noise rng { seed };
            Decay drop (0.03f), body (0.2f * decay), thump (0.0018f);
            for (int i = 0; i < n; ++i)
            {
                const float f = tune * 120.0f * drop.next() + tune * 48.0f;
                const float s = phase.next (f);
                const float u = rng.next();
                y[(size_t) i] = Studio::preciseTanh (1.6f * (s * body.next() + u * 0.35f * noise * thump.next()));
            }
            return y;
        }
        case 1: // snare
        {
            const int n = lengthOf (decay * 0.4f);
            std::vector<float> y ((size_t) n, 0.0f);
            Noise rng { seed };
            auto hp = Biquad::highPass (1300.0f);
            auto lp = Biquad::lowPass (6500.0f * noise);
            Decay head (0.05f), rattle (0.11f * decay);
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                const float r = lp.process (hp.process (rng.next()));
                y[(size_t) i] = (0.55f * sinOf (1143.5398f * tune * t) + 0.35f * sinOf (2079.7344f * tune * t)) * head.next()
                              + 1.3f * r * rattle.next();
            }
            return y;
        }
        case 2: // click
        {
            std::vector<float> y (3360, 0.0f);
            Noise rng { seed };
            Decay high (0.008f), low (0.012f), hiss (0.001f);
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                y[(size_t) i] = 0.7f * sinOf (10618.583f * tune * t) * high.next()
                              + 0.5f * sinOf (2953.0972f * tune * t) * low.next()
                              + 0.3f * rng.next() * hiss.next();
            }
            return y;
        }
        case 3: // clap: three bursts and a tail
        {
            const int n = lengthOf (decay * 0.35f);
            std::vector<float> y ((size_t) n, 0.0f);
            Noise rng { seed };
            auto bp = Biquad::bandPass (1150.0f * tune, 1.6f);
            Decay first (0.005f), second (0.005f, 0.011f), third (0.005f, 0.023f), tail (0.1f * decay, 0.03f);
            for (int i = 0; i < n; ++i)
            {
                const float t = timeOf (i);
                float e = first.next();
                const float e2 = second.next(), e3 = third.next(), e4 = tail.next();
                if (t >= 0.011f)
                    e += e2;
                if (t >= 0.023f)
                    e += e3;
                if (t >= 0.03f)
                    e += 0.7f * e4;
                y[(size_t) i] = 2.5f * e * bp.process (rng.next());
            }
            return y;
        }
        case 4: // closed hat
        {
            auto y = hat (6720, tune, noise, seed);
            envelope (y, 0.0005f, 0.032f);
            return y;
        }
        case 5: // closed hat, darker and shorter
        {
            auto y = hat (6720, tune, noise, seed, std::array<Biquad, 1> { Biquad::lowPass (7000.0f) });
            envelope (y, 0.0005f, 0.02f);
            return y;
        }
        case 6: // open hat
        {
            auto y = hat (lengthOf (decay * 0.9f), tune, noise, seed);
            envelope (y, 0.0005f, 0.32f * decay);
            return y;
        }
        case 7:
        case 8:
        case 9:
        {
            static const float bases[3] = { 96.0f, 138.0f, 188.0f };
            return tone (lengthOf (0.26f * decay * 3.0f), bases[slot - 7], 0.6f, 0.26f * decay, 0.15f, tune, noise, seed);
        }
        case 10: // cymbal
        {
            auto y = metal (lengthOf (decay * 1.9f), 1.25f, 0.8f, tune, 0.9f, noise, seed,
                            std::array<Biquad, 2> { Biquad::highPass (3800.0f), Biquad::lowPass (13000.0f) });
            envelope (y, 0.001f, 0.75f * decay);
            return y;
        }
        case 11: // ride: cluster with a bell ring
        {
            auto y = metal (lengthOf (decay * 1.5f), 1.9f, 1.0f, tune, 0.15f, noise, seed,
                            std::array<Biquad, 1> { Biquad::highPass (3000.0f) });
            Decay ring (0.25f);
            Envelope env (0.0005f, 0.6f * decay);
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                const float v = y[(size_t) i] + 0.35f * sinOf (19792.035f * tune * t) * ring.next();
                y[(size_t) i] = v * env.next (t);
            }
            return y;
        }
        case 12: // cowbell
        {
            const int n = lengthOf (decay * 0.45f);
            std::vector<float> y ((size_t) n, 0.0f);
            Square high { 0.0f, 800.0f * tune / (float) kSourceRate };
            Square low { 0.0f, 540.0f * tune / (float) kSourceRate };
            auto bp = Biquad::bandPass (2600.0f * tune, 2.5f);
            Decay strike (0.012f), ring (0.15f * decay);
            for (int i = 0; i < n; ++i)
            {
                const float c = high.next() + low.next();
                y[(size_t) i] = bp.process (c) * (0.6f * strike.next() + 0.4f * ring.next());
            }
            return y;
        }
        case 13: // ping
        {
            std::vector<float> y (5759, 0.0f);
            Decay fall (0.03f);
            for (int i = 0; i < (int) y.size(); ++i)
            {
                const float t = timeOf (i);
                y[(size_t) i] = sinOf (15582.3f * tune * t) * fall.next();
            }
            return y;
        }
        case 14: // shaker
        {
            std::vector<float> y ((size_t) lengthOf (decay * 0.16f));
            Noise rng { seed };
            for (auto& sample : y)
            {
                float v = 0.0f; // the noise is added onto silence, as in the cluster
                v += rng.next() * 1.0f * noise;
                sample = v;
            }
            filter (y, std::array<Biquad, 2> { Biquad::highPass (4800.0f), Biquad::lowPass (11000.0f) });
            envelope (y, 0.008f, 0.045f * decay);
            return y;
        }
        case 15:
            return tone (lengthOf (0.15f * decay * 3.0f), 330.0f, 0.25f, 0.15f * decay, 0.5f, tune, noise, seed);
        default:
            return {};
    }
}
} // namespace Drumkit

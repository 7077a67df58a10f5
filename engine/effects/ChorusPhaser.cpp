#include "effects/ChorusPhaser.h"
#include "dsp/DelayLine.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Studio
{
namespace
{
// A linear ramp of at most step per sample toward target.
void moveToward (float& value, float target, float step)
{
    if (target > value)
        value = std::min (value + step, target);
    else if (value > target)
        value = std::max (value - step, target);
}

// The values of m steps of moveToward. Once at the target the ramp stays there.
void ramp (float& value, float target, float step, float* out, int m)
{
    if (value == target)
    {
        std::fill (out, out + m, value);
        return;
    }
    for (int k = 0; k < m; ++k)
    {
        moveToward (value, target, step);
        out[k] = value;
    }
}

// The left and right values in the first two lanes; the others run on zeros and are never read.
FloatLanes pairOf (float left, float right) noexcept
{
    return FloatLanes { left, right, 0.0f, 0.0f };
}

// The taps of a chunk's samples, one array per field, so that four are placed at once.
struct ChunkTaps
{
    std::array<int, ChorusPhaser::chunkSize> index, next;
    std::array<float, ChorusPhaser::chunkSize> frac;

    DelayTap at (int k) const noexcept { return { index[(size_t) k], next[(size_t) k], frac[(size_t) k] }; }

    // delayTap for the four samples from k on, lane by lane the same operations.
    void place (int k, int size, IntLanes writeIndex, FloatLanes delay) noexcept
    {
        const auto taps = delayTaps (IntLanes {} + size, writeIndex, delay);
        storeLanes (index.data() + k, taps.index);
        storeLanes (next.data() + k, taps.next);
        storeLanes (frac.data() + k, taps.frac);
    }
};

// The two chorus taps of m samples (rounded up to whole lanes) from their LFO phases and the write
// positions after their writes. They move in opposite directions between base and base + sweep.
void placeTaps (const float* phases, const int* written, int m, int size, float base, float sweep,
                std::array<ChunkTaps, 2>& taps) noexcept
{
    for (int k = 0; k < m; k += 4)
    {
        const FloatLanes q = 2.0f * loadLanes<FloatLanes> (phases + k) - 1.0f;
        const FloatLanes tri = 1.0f - 2.0f * magnitude (q);
        const IntLanes w = loadLanes<IntLanes> (written + k);
        taps[0].place (k, size, w, base + sweep * (0.5f + 0.5f * tri));
        taps[1].place (k, size, w, base + sweep * (0.5f - 0.5f * tri));
    }
}

// The pedal's output for m samples: with wet at 0 it is x exactly, whatever the effect computes.
void mixChunk (const float* in, const float* chorus, const float* phaser, const float* wets, const float* mixes,
               int m, float* out)
{
    for (int k = 0; k < m; ++k)
        out[k] = in[k] + wets[k] * ((chorus[k] + (phaser[k] - chorus[k]) * mixes[k]) - in[k]);
}

// The phaser's all-pass coefficient (g - 1) / (g + 1), g = tan (pi f / sr), for the sweep
// f = 600 Hz x 2^(sin (angle) x octaves), octaves 0..2, f held to maxBreak (0.45 x sr). Worked in
// double from Taylor series (each at most 1e-12 off), it matches the float library route to
// rounding, and being branch-free it vectorizes over a block of phases.
__attribute__ ((always_inline)) inline float phaserCoefficient (float lfoAngle, double octaves, double maxBreak, double piOverRate)
{
    // 2^y = (2^(y/4))^4, and |y/4| <= 0.5 keeps the series of e^(z ln 2) short (up to z^10).
    const double z = 0.25 * sine (lfoAngle) * octaves;
    double power = 1.0
                   + z * (0.69314718055994529
                          + z * (0.24022650695910069
                                 + z * (0.055504108664821576
                                        + z * (0.0096181291076284769
                                               + z * (0.0013333558146428441
                                                      + z * (0.00015403530393381606
                                                             + z * (1.5252733804059838e-05
                                                                    + z * (1.3215486790144305e-06
                                                                           + z * (1.0178086009239696e-07 + z * 7.0549116208011209e-09)))))))));
    power *= power;
    power *= power;

    // The angle pi f / sr stays within 0..0.45 pi, where the series of sin and cos need no folding;
    // (tan - 1) / (tan + 1) is (sin - cos) / (sin + cos).
    const double f = std::min (maxBreak, 600.0 * power);
    const double x = f * piOverRate;
    const double y = x * x;
    const double sinX = x * (1.0
                             + y * (-0.16666666666666666
                                    + y * (0.0083333333333333332
                                           + y * (-0.00019841269841269841
                                                  + y * (2.7557319223985893e-06
                                                         + y * (-2.505210838544172e-08
                                                                + y * (1.6059043836821613e-10 + y * -7.6471637318198164e-13)))))));
    const double cosX = 1.0
                        + y * (-0.5
                               + y * (0.041666666666666664
                                      + y * (-0.0013888888888888889
                                             + y * (2.4801587301587302e-05
                                                    + y * (-2.7557319223985888e-07
                                                           + y * (2.08767569878681e-09
                                                                  + y * (-1.1470745597729725e-11 + y * 4.7794773323873853e-14)))))));
    return (float) ((sinX - cosX) / (sinX + cosX));
}
// The coefficients of a chunk of LFO phases, the sweep's angle running `offset` turns after the LFO,
// by the clone for `unit`: the wider units run the same operations on more phases at once.
void fillCoefficients (VectorUnit unit, const float* phases, int m, float offset, double octaves, double maxBreak,
                       double piOverRate, float* out)
{
    runClone (unit, [=] (auto) __attribute__ ((always_inline)) {
        for (int k = 0; k < m; ++k)
            out[k] = phaserCoefficient (twoPiFloat * (phases[k] + offset), octaves, maxBreak, piOverRate);
    });
}
} // namespace

void phaserCoefficients (VectorUnit unit, const float* phases, int m, float offset, float depth, double sampleRate,
                         float* out)
{
    const float d = unitRange (depth);
    fillCoefficients (unit, phases, m, offset, 2.0f * d, 0.45f * (float) sampleRate, pi / sampleRate, out);
}

void ChorusPhaser::prepare (double newSampleRate)
{
    // A rate the line could not be sized for is refused; the pedal keeps its last preparation.
    if (! (newSampleRate > 0.0 && newSampleRate <= 1.0e6))
        return;

    sampleRate = newSampleRate;
    delayLine.assign ((size_t) ((int) (0.02 * sampleRate) + 4), 0.0f);
    lfoPhase = 0.0f;
    clearMemory();
}

void ChorusPhaser::clearMemory()
{
    silenceMemory();
    writeIndex = 0;
}

void ChorusPhaser::silenceMemory()
{
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    inputLp = {};
    tapLp = {};
    allpass = {};
    feedback = {};
    silentSinceCleared = true;
}

bool ChorusPhaser::memorySilent()
{
    if (silentSinceCleared)
        return true;
    if (! allInaudible (inputLp, tapLp, allpass, feedback) || ! isInaudible (delayLine.data(), (int) delayLine.size()))
        return false;
    silenceMemory();
    return true;
}

void ChorusPhaser::passSilentBlock (float* left, float* right, int n, float lfoIncrement, float wetTarget,
                                    float mixTarget, float step)
{
    advancePhase (lfoPhase, lfoIncrement, n);
    writeIndex = (writeIndex + n) % (int) delayLine.size();
    for (int i = 0; i < n; ++i)
    {
        moveToward (wet, wetTarget, step);
        moveToward (phaserMix, mixTarget, step);
    }
    // Silence through either effect and either crossfade comes out as positive zero.
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);
}

void ChorusPhaser::process (const float* in, float* left, float* right, int n, bool on, bool phaser, float rate, float depth)
{
    if (n <= 0)
        return;

    if (delayLine.empty())
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = in[i];
            left[i] = x;
            right[i] = x;
        }
        return;
    }

    const float sr = (float) sampleRate;
    const float lfoIncrement = 0.1f * std::pow (80.0f, unitRange (rate)) / sr;
    const float c = onePole (7500.0f, sr);
    const float step = 1.0f / (0.012f * sr);
    const float d = unitRange (depth);
    const float sweep = 0.004f * sr * d;
    const float base = 0.006f * sr;
    const float octaves = 2.0f * d;
    const float maxBreak = 0.45f * sr;
    const float wetTarget = on ? 1.0f : 0.0f;
    const float mixTarget = phaser ? 1.0f : 0.0f;
    const float h = 0.7071068f;
    const int size = (int) delayLine.size();
    const double piOverRate = pi / sampleRate;

    idle = isSilent (in, n) && memorySilent() && skipWhenSilent;
    if (idle)
    {
        passSilentBlock (left, right, n, lfoIncrement, wetTarget, mixTarget, step);
        return;
    }
    silentSinceCleared = false;

    for (int start = 0; start < n; start += chunkSize)
    {
        const int m = std::min (chunkSize, n - start);

        // The LFO ramp for the chunk, then both phaser coefficients for each of its samples.
        // The right phaser runs 90 degrees after the left.
        std::array<float, chunkSize> phases;
        for (int k = 0; k < m; ++k)
        {
            phases[(size_t) k] = lfoPhase;
            lfoPhase += lfoIncrement;
            if (lfoPhase >= 1.0f)
                lfoPhase -= 1.0f;
        }
        std::array<std::array<float, chunkSize>, 2> coefficients;
        for (int ch = 0; ch < 2; ++ch)
            fillCoefficients (engineVectorUnit(), phases.data(), m, 0.25f * (float) ch, octaves, maxBreak, piOverRate,
                              coefficients[(size_t) ch].data());

        // Where each sample's two taps fall: the write position after the sample's write and the
        // triangle of its phase are known before the samples run. Four samples at a time, so the
        // phases past the chunk's end are set to a harmless zero.
        std::array<int, chunkSize> written;
        for (int k = 0, w = writeIndex; k < m; ++k)
        {
            if (++w >= size)
                w = 0;
            written[(size_t) k] = w;
        }
        std::fill (phases.begin() + m, phases.end(), 0.0f);
        std::fill (written.begin() + m, written.end(), 0);
        std::array<ChunkTaps, 2> taps;
        placeTaps (phases.data(), written.data(), m, size, base, sweep, taps);

        // The filters, one sample after another; the mix waits for the whole chunk. The dry samples
        // are kept apart, so that the output may be written over the input.
        std::array<float, chunkSize> dry;
        std::copy (in + start, in + start + m, dry.begin());
        std::array<std::array<float, chunkSize>, 2> chorusOut, phaserOut;
        // The state in locals, which the compiler may keep in registers: the line's stores cannot
        // touch them.
        float* line = delayLine.data();
        // The left and right filters run side by side, in the first two lanes of a vector.
        auto lpIn = inputLp;
        FloatLanes tapLp0 = pairOf (tapLp[0][0], tapLp[1][0]);
        FloatLanes tapLp1 = pairOf (tapLp[0][1], tapLp[1][1]);
        std::array<FloatLanes, 4> chain;
        for (size_t stage = 0; stage < chain.size(); ++stage)
            chain[stage] = pairOf (allpass[0][stage], allpass[1][stage]);
        FloatLanes back = pairOf (feedback[0], feedback[1]);
        int at = writeIndex;
        for (int k = 0; k < m; ++k)
        {
            const float x = dry[(size_t) k];

            // The delay line holds a darkened copy, so the moving taps do not alias.
            lpIn[0] += (x - lpIn[0]) * c;
            lpIn[1] += (lpIn[0] - lpIn[1]) * c;
            line[at] = lpIn[1];
            if (++at >= size)
                at = 0;

            const FloatLanes xs = FloatLanes {} + x; // a negative zero enters as positive zero
            tapLp0 += (pairOf (readTap (line, taps[0].at (k)), readTap (line, taps[1].at (k))) - tapLp0) * c;
            tapLp1 += (tapLp0 - tapLp1) * c;
            const FloatLanes chorusPair = (xs + tapLp1) * h;

            const FloatLanes a = pairOf (coefficients[0][(size_t) k], coefficients[1][(size_t) k]);
            FloatLanes s = xs + 0.45f * back;
            for (auto& z : chain)
            {
                const FloatLanes y = a * s + z;
                z = s - a * y;
                s = y;
            }
            back = s;
            const FloatLanes phaserPair = (xs + s) * 0.5f;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                chorusOut[ch][(size_t) k] = chorusPair[ch];
                phaserOut[ch][(size_t) k] = phaserPair[ch];
            }
        }
        inputLp = lpIn;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            tapLp[ch] = { tapLp0[ch], tapLp1[ch] };
            for (size_t stage = 0; stage < chain.size(); ++stage)
                allpass[ch][stage] = chain[stage][ch];
            feedback[ch] = back[ch];
        }
        writeIndex = at;

        // The crossfades' ramps, then the mix of the chunk's samples side by side.
        std::array<float, chunkSize> wets, mixes;
        ramp (wet, wetTarget, step, wets.data(), m);
        ramp (phaserMix, mixTarget, step, mixes.data(), m);
        mixChunk (dry.data(), chorusOut[0].data(), phaserOut[0].data(), wets.data(), mixes.data(), m, left + start);
        mixChunk (dry.data(), chorusOut[1].data(), phaserOut[1].data(), wets.data(), mixes.data(), m, right + start);
    }

    // Every input sample passes the delay line's low-pass and the phaser's feedback, on or off: one
    // that is no number would keep the pedal's output NaN for good.
    if (! allFinite (inputLp, tapLp, allpass, feedback))
    {
        clearMemory();
        silenceNonFinite (left, n);
        silenceNonFinite (right, n);
    }
}
} // namespace Studio

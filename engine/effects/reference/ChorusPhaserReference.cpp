#include "effects/reference/ChorusPhaserReference.h"
#include "effects/ChorusPhaser.h"
#include "dsp/DelayLine.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
constexpr float halfPower = 0.7071068f; // 1 / sqrt (2) in single precision
constexpr float phaserFeedback = 0.45f;

// A linear ramp of at most step per sample toward target.
void moveToward (float& value, float target, float step)
{
    if (target > value)
        value = std::min (value + step, target);
    else if (value > target)
        value = std::max (value - step, target);
}
} // namespace

void ChorusPhaserReference::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0 && newSampleRate <= 1.0e6))
        return;
    sampleRate = newSampleRate;
    delayLine.assign ((size_t) ((int) (0.02 * sampleRate) + 4), 0.0f);
    lfoPhase = 0.0f;
    emptyMemory();
    writeIndex = 0;
}

ChorusPhaserReference::BlockConstants ChorusPhaserReference::blockConstants (bool on, bool phaser, float rate, float depth) const
{
    const float sr = (float) sampleRate;
    BlockConstants k;
    k.lfoIncrement = 0.1f * std::pow (80.0f, unitRange (rate)) / sr;
    k.c = onePole (7500.0f, sr);
    k.step = 1.0f / (0.012f * sr);
    k.depth = depth;
    k.sweep = 0.004f * sr * unitRange (depth);
    k.base = 0.006f * sr;
    k.wetTarget = on ? 1.0f : 0.0f;
    k.mixTarget = phaser ? 1.0f : 0.0f;
    return k;
}

// The delay line holds a twice low-passed copy, so the moving taps do not alias.
void ChorusPhaserReference::delayInput (float x, float c)
{
    inputLp[0] += (x - inputLp[0]) * c;
    inputLp[1] += (inputLp[0] - inputLp[1]) * c;
    delayLine[(size_t) writeIndex] = inputLp[1];
    writeIndex = writeIndex + 1 == (int) delayLine.size() ? 0 : writeIndex + 1;
}

// The two taps move in opposite directions on the triangle of the LFO, each through two low-passes.
float ChorusPhaserReference::chorus (int side, float x, float p, const BlockConstants& k)
{
    const float tri = 1.0f - 2.0f * std::abs (2.0f * p - 1.0f);
    const float towards = side == 0 ? 0.5f + 0.5f * tri : 0.5f - 0.5f * tri;
    const float tap = readDelay (delayLine, writeIndex, k.base + k.sweep * towards);
    auto& lp = tapLp[(size_t) side];
    lp[0] += (tap - lp[0]) * k.c;
    lp[1] += (lp[0] - lp[1]) * k.c;
    return (x + lp[1]) * halfPower;
}

// Four first-order all-passes swept by the LFO, the right a quarter turn after the left, with the
// chain's last output fed back.
float ChorusPhaserReference::phaser (int side, float x, float p, const BlockConstants& k)
{
    // The coefficient (tan - 1) / (tan + 1) of the swept break frequency, from the pedal's own
    // branch-free series (its wider clones are held to this one elsewhere); the library's pow and
    // tan would round differently.
    float a;
    phaserCoefficients (VectorUnit::plain, &p, 1, 0.25f * (float) side, k.depth, sampleRate, &a);

    float s = x + phaserFeedback * feedback[(size_t) side];
    for (auto& z : allpass[(size_t) side])
    {
        const float y = a * s + z;
        z = s - a * y;
        s = y;
    }
    feedback[(size_t) side] = s;
    return (x + s) * 0.5f;
}

void ChorusPhaserReference::process (const float* in, float* left, float* right, int n, bool on, bool phaser, float rate, float depth)
{
    if (n <= 0)
        return;
    if (delayLine.empty())
    {
        // Not prepared: dry.
        std::copy (in, in + n, left);
        std::copy (in, in + n, right);
        return;
    }
    const auto k = blockConstants (on, phaser, rate, depth);

    // A remainder that has died away below anything heard is emptied when the input falls silent.
    if (isSilent (in, n) && memoryInaudible())
        emptyMemory();

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float p = lfoPhase;
        delayInput (x, k.c);
        const float chorusLeft = chorus (0, x, p, k), chorusRight = chorus (1, x, p, k);
        const float phaserLeft = this->phaser (0, x, p, k), phaserRight = this->phaser (1, x, p, k);

        moveToward (wet, k.wetTarget, k.step);
        moveToward (phaserMix, k.mixTarget, k.step);
        left[i] = x + wet * ((chorusLeft + (phaserLeft - chorusLeft) * phaserMix) - x);
        right[i] = x + wet * ((chorusRight + (phaserRight - chorusRight) * phaserMix) - x);

        lfoPhase += k.lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
    }

    // An input sample that is no number would stay in the filters for good: the pedal starts afresh
    // and the block's outputs that are no number fall silent.
    if (! allFinite (inputLp, tapLp, allpass, feedback))
    {
        emptyMemory();
        writeIndex = 0;
        silenceNonFinite (left, n);
        silenceNonFinite (right, n);
    }
}

bool ChorusPhaserReference::memoryInaudible() const
{
    return allInaudible (inputLp, tapLp, allpass, feedback) && isInaudible (delayLine.data(), (int) delayLine.size());
}

// Zeros in every memory; the write position stays.
void ChorusPhaserReference::emptyMemory()
{
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
    inputLp = {};
    tapLp = {};
    allpass = {};
    feedback = {};
}
} // namespace Studio

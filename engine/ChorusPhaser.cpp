#include "ChorusPhaser.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
constexpr float twoPi = 6.28318530718f;
constexpr float pi = 3.14159265359f;

// Clamps to 0..1; a NaN counts as 0.
float unit (float v) { return v > 0.0f ? std::min (v, 1.0f) : 0.0f; }

// A linear ramp of at most step per sample toward target.
void moveToward (float& value, float target, float step)
{
    if (target > value)
        value = std::min (value + step, target);
    else if (value > target)
        value = std::max (value - step, target);
}
} // namespace

float readDelay (const std::vector<float>& line, int writeIndex, float delay)
{
    const int size = (int) line.size();
    if (size < 2)
        return 0.0f;

    // std::min keeps its first argument when the delay is NaN.
    delay = std::min ((float) (size - 2), delay);
    if (delay < 1.0f)
        delay = 1.0f;

    float r = (float) writeIndex - delay;
    if (r < 0.0f)
        r += (float) size;
    if (r >= (float) size)
        r -= (float) size;

    const int i = (r >= 0.0f && r < (float) size) ? (int) r : 0;
    const float frac = std::clamp (r - (float) i, 0.0f, 1.0f);
    const int j = i + 1 == size ? 0 : i + 1;
    return line[(size_t) i] + (line[(size_t) j] - line[(size_t) i]) * frac;
}

void ChorusPhaser::prepare (double newSampleRate)
{
    // A rate the line could not be sized for is refused; the pedal keeps its last preparation.
    if (! (newSampleRate > 0.0 && newSampleRate <= 1.0e6))
        return;

    sampleRate = newSampleRate;
    delayLine.assign ((size_t) ((int) (0.02 * sampleRate) + 4), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
    inputLp = {};
    tapLp = {};
    allpass = {};
    feedback = {};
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
    const float lfoIncrement = 0.1f * std::pow (80.0f, unit (rate)) / sr;
    const float c = 1.0f - std::exp (-twoPi * std::min (0.45f * sr, 7500.0f) / sr);
    const float step = 1.0f / (0.012f * sr);
    const float d = unit (depth);
    const float sweep = 0.004f * sr * d;
    const float base = 0.006f * sr;
    const float octaves = 2.0f * d;
    const float maxBreak = 0.45f * sr;
    const float wetTarget = on ? 1.0f : 0.0f;
    const float mixTarget = phaser ? 1.0f : 0.0f;
    const float h = 0.7071068f;
    const int size = (int) delayLine.size();

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float p = lfoPhase;

        // The delay line holds a darkened copy, so the moving taps do not alias.
        inputLp[0] += (x - inputLp[0]) * c;
        inputLp[1] += (inputLp[0] - inputLp[1]) * c;
        delayLine[(size_t) writeIndex] = inputLp[1];
        if (++writeIndex >= size)
            writeIndex = 0;

        // The two taps move in opposite directions between 6 ms and 6 ms + 4 ms x depth.
        const float tri = 1.0f - 2.0f * std::abs (2.0f * p - 1.0f);
        const float tapDelay[2] = { base + sweep * (0.5f + 0.5f * tri), base + sweep * (0.5f - 0.5f * tri) };
        float chorusOut[2];
        float phaserOut[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& lp = tapLp[(size_t) ch];
            lp[0] += (readDelay (delayLine, writeIndex, tapDelay[ch]) - lp[0]) * c;
            lp[1] += (lp[0] - lp[1]) * c;
            chorusOut[ch] = (x + lp[1]) * h;

            // The right phaser runs 90 degrees after the left.
            const float f = 600.0f * std::exp2 (std::sin (twoPi * (p + 0.25f * (float) ch)) * octaves);
            const float g = std::tan (pi * std::min (maxBreak, f) / sr);
            const float a = (g - 1.0f) / (g + 1.0f);
            float s = x + 0.45f * feedback[(size_t) ch];
            for (auto& z : allpass[(size_t) ch])
            {
                const float y = a * s + z;
                z = s - a * y;
                s = y;
            }
            feedback[(size_t) ch] = s;
            phaserOut[ch] = (x + s) * 0.5f;
        }

        moveToward (wet, wetTarget, step);
        moveToward (phaserMix, mixTarget, step);

        // With wet at 0 this is x exactly, whatever the effect computes.
        left[i] = x + wet * ((chorusOut[0] + (phaserOut[0] - chorusOut[0]) * phaserMix) - x);
        right[i] = x + wet * ((chorusOut[1] + (phaserOut[1] - chorusOut[1]) * phaserMix) - x);

        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
    }
}
} // namespace Studio

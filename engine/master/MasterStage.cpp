#include "master/MasterStage.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"
#include "tape/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio
{
MasterStage::MasterStage (juce::AudioProcessorValueTreeState& tree)
{
    masterFader.bind (tree, { tapeIds[TapeParam::master] });
}

void MasterStage::prepare (double sampleRate, int /* maxBlock */)
{
    limiterRelease = easing (0.25, sampleRate);
    reset();
}

void MasterStage::reset()
{
    std::fill (std::begin (outputDc), std::end (outputDc), 0.0f);
    limiterGain = 1.0f;
}

void MasterStage::process (const BlockContext& block) { applyMaster (block.left, block.right, block.numSamples); }

namespace
{
// One sample pair (left, right) through both channels' output DC blockers, side by side; x1 and y1
// hold each channel's last input and output.
void blockDc (float (&sample)[2], float g, float (&x1)[2], float (&y1)[2])
{
    for (int c = 0; c < 2; ++c)
    {
        const float x = sample[c] * g;
        const float y = x - x1[c] + 0.9995f * y1[c];
        x1[c] = x;
        y1[c] = y;
        sample[c] = y;
    }
}

// One channel's output DC blocker.
void runDcBlocker (float* out, int numSamples, float g, float& x1, float& y1)
{
    float x1Now = x1, y1Now = y1;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = out[i] * g;
        const float y = x - x1Now + 0.9995f * y1Now;
        x1Now = x;
        y1Now = y;
        out[i] = y;
    }
    x1 = x1Now;
    y1 = y1Now;
}

constexpr float outputCeiling = 0.891f;

// The output's hard limit at the ceiling; a sample that is not a number leaves as silence.
float limitOutput (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (-outputCeiling, outputCeiling, v); }

// One sample pair (left, right) through the limiter: the gain recovers with the release, and a peak
// above the ceiling pulls it down at once.
void limitSample (float (&sample)[2], float& gain, float release)
{
    const float peak = std::max (std::abs (sample[0]), std::abs (sample[1]));
    gain += (1.0f - gain) * release;
    // An infinite peak leaves as silence; it would hold the gain at nothing for a second.
    if (gain * peak > outputCeiling && peak <= std::numeric_limits<float>::max())
        gain = outputCeiling / peak;
    for (auto& v : sample)
        v = limitOutput (v * gain);
}

// Whether a gain that holds still would stay below the ceiling on every sample: the limiter would
// then leave it where it is all through the block.
bool peaksUnderCeiling (const float* left, const float* right, int numSamples, float gain)
{
    bool over = false;
    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
        over |= gain * peak > outputCeiling && peak <= std::numeric_limits<float>::max();
    }
    return ! over;
}
} // namespace

void MasterStage::applyMaster (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    const float g = Studio::faderGain (masterFader (0));

    // DC blocker per channel. Silence into a blocker whose output memory is positive zero comes out
    // as positive zero, the input memory taking the last input: such a channel is filled rather than
    // run.
    float* channels[2] = { left, right };
    bool running[2] = { true, true };
    for (int c = 0; c < 2; ++c)
    {
        const float y1 = outputDc[2 + c];
        float* out = channels[c];
        if (masterSkipsSilence && y1 == 0.0f && ! std::signbit (y1) && isSilent (out, numSamples))
        {
            outputDc[c] = out[numSamples - 1] * g;
            std::fill (out, out + numSamples, 0.0f);
            running[c] = false;
        }
    }
    // Then the peak limiter: instant attack, 250 ms release, then a hard limit at the ceiling; a
    // sample that is not a number leaves as silence rather than reaching the device. While its gain
    // moves and both channels sound, it runs in the blockers' loop, its recurrence beside theirs. A
    // gain that no longer recovers stays where it is while no peak pulls it down: then each sample
    // is only scaled and limited, and positive zeros pass unchanged.
    const bool gainSettled = masterSkipsSilence && settled (limiterGain, 1.0f, limiterRelease);
    float gain = limiterGain;
    if (running[0] && running[1])
    {
        float x1[2] = { outputDc[0], outputDc[1] }, y1[2] = { outputDc[2], outputDc[3] };
        for (int i = 0; i < numSamples; ++i)
        {
            float sample[2] = { left[i], right[i] };
            blockDc (sample, g, x1, y1);
            if (! gainSettled)
                limitSample (sample, gain, limiterRelease);
            left[i] = sample[0];
            right[i] = sample[1];
        }
        for (int c = 0; c < 2; ++c)
        {
            outputDc[c] = x1[c];
            outputDc[2 + c] = y1[c];
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
            if (running[c])
                runDcBlocker (channels[c], numSamples, g, outputDc[c], outputDc[2 + c]);
    }
    // A NaN or infinity from upstream would otherwise stay in the blocker's memory for good.
    for (int c = 0; c < 2; ++c)
        if (running[c] && (! std::isfinite (outputDc[c]) || ! std::isfinite (outputDc[2 + c])))
            outputDc[c] = outputDc[2 + c] = 0.0f;

    if (running[0] && running[1] && ! gainSettled)
    {
        limiterGain = gain;
        return;
    }
    if (gainSettled && ! (running[0] || running[1]))
        return;
    if (gainSettled && peaksUnderCeiling (left, right, numSamples, gain))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = limitOutput (left[i] * gain);
            right[i] = limitOutput (right[i] * gain);
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float sample[2] = { left[i], right[i] };
        limitSample (sample, gain, limiterRelease);
        left[i] = sample[0];
        right[i] = sample[1];
    }
    limiterGain = gain;
}
} // namespace Studio

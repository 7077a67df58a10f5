#include "synth/SynthLevel.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace Studio
{
void SynthLevel::prepare (double sampleRate)
{
    const float sr = (float) sampleRate;
    clear();
    dcCoeff = poleAt (5.0f, sr);
    rmsCoeff = easing (0.02f, sr);
    fallCoeff = easing (0.003f, sr);
    riseCoeff = easing (0.4f, sr);
}

void SynthLevel::clear()
{
    meanSquare = 0.0f;
    gain = 1.0f;
    dcIn = 0.0f;
    dcOut = 0.0f;
}

void SynthLevel::process (float* samples, int numSamples)
{
    constexpr float targetRms = 0.13f;
    // Zeros times a positive gain are the same zeros. In silence the DC blocker stays silent, and
    // once neither the measure (falling toward nothing, below the target) nor the gain (rising toward
    // unity) moves in a step, the block changes nothing.
    if (skipWhenSilent && dcIn == 0.0f && dcOut == 0.0f && settled (meanSquare, 0.0f, rmsCoeff)
        && std::sqrt (meanSquare) <= targetRms && settled (gain, 1.0f, riseCoeff) && isSilent (samples, numSamples))
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        // The side chain measures without DC; the signal itself keeps it.
        dcOut = dcCoeff * (dcOut + x - dcIn);
        dcIn = x;
        meanSquare += (dcOut * dcOut - meanSquare) * rmsCoeff;
        const float rms = std::sqrt (meanSquare);
        const float target = rms > targetRms ? targetRms / rms : 1.0f;
        gain += (target - gain) * (gain > target ? fallCoeff : riseCoeff);
        samples[i] = x * gain;
    }

    // A sample that is no number, or one so loud that its square overflows, would hold the measure
    // (and so the gain) at NaN for good.
    if (! allFinite (meanSquare, gain, dcIn, dcOut))
    {
        clear();
        silenceNonFinite (samples, numSamples);
    }
}
} // namespace Studio

#include "synth/SynthLevel.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace Studio
{
void SynthLevel::prepare (double sampleRate)
{
    const float sr = (float) sampleRate;
    dcOut = 0.0f;
    dcCoeff = poleAt (120.0f, sr);
    meanSquare = 0.0f;
    gain = 1.0f;
    dcIn = 0.0f;
    rmsCoeff = easing (0.02f, sr);
    fallCoeff = easing (0.003f, sr);
    riseCoeff = easing (0.4f, sr);
}

void SynthLevel::process (float* samples, int numSamples)
{
    constexpr float targetRms = 0.13f;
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
}
} // namespace Studio

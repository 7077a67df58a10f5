#include "effects/reference/SpringTankReference.h"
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
struct SpringModel
{
    double delaySeconds;
    float feedback;
    float wobbleHz;
};

// Spring 0 goes to the left, spring 2 to the right, spring 1 to both at half level.
constexpr std::array<SpringModel, 3> springModels { { { 0.0317, 0.86f, 0.31f },
                                                      { 0.0373, 0.84f, 0.37f },
                                                      { 0.0439, 0.82f, 0.43f } } };
constexpr float allpassGain = 0.62f;
constexpr float shakeAudible = 0.00001f;
} // namespace

void SpringTankReference::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0 && newSampleRate <= 1.0e6))
        return;
    sampleRate = newSampleRate;
    const float sr = (float) sampleRate;
    for (size_t j = 0; j < springs.size(); ++j)
    {
        auto& spring = springs[j];
        spring.delaySamples = (float) springModels[j].delaySeconds * sr;
        spring.delayLine.assign ((size_t) ((int) (spring.delaySamples + 0.002f * sr) + 12), 0.0f);
        spring.feedback = springModels[j].feedback;
        spring.lfoRate = springModels[j].wobbleHz;
        spring.lfoPhase = 0.0f;
    }
    allpassLength = (int) std::clamp (std::lround (sampleRate / 8600.0), 2L, 8L);
    shake = thumpPhase = thump = 0.0f;
    rewindTank();
}

SpringTankReference::BlockConstants SpringTankReference::blockConstants (float dwell, float tone, float mix) const
{
    const float sr = (float) sampleRate;
    BlockConstants c;
    c.drive = 0.5f * std::pow (12.0f, unitRange (dwell));
    c.postGain = 0.8f / std::sqrt (c.drive);
    c.aIn = onePole (150.0f, sr);
    c.aDamp = onePole (4500.0f, sr);
    c.aLowCut = onePole (90.0f, sr);
    c.aTone = onePole (1800.0f * std::pow (5.0f, unitRange (tone)), sr);
    c.shakeDecay = decayFactor (0.07f, sr);
    c.thumpDecay = decayFactor (0.12f, sr);
    c.thumpStep = 48.0f / sr;
    c.wetGain = 1.6f * mix * mix;
    c.wobbleDepth = 0.00015f * sr;
    return c;
}

void SpringTankReference::takeKick()
{
    // Anything above a full knock is held to one, so the burst stays finite.
    const float k = std::min (kick, 1.0f);
    kick = 0.0f;
    if (! (k > 0.0f))
        return;
    shake = std::max (shake, 1.6f * k);
    thump = std::max (thump, 2.4f * k);
    thumpPhase = 0.0f;
}

bool SpringTankReference::shaking() const { return shake > shakeAudible || thump > shakeAudible; }

// The send high-passed at 150 Hz, driven into the saturation by the dwell and levelled again. The
// saturation is the engine's fast tanh.
float SpringTankReference::inputStage (float x, const BlockConstants& c)
{
    inputLp += (x - inputLp) * c.aIn;
    return fastTanh ((x - inputLp) * c.drive) * c.postGain;
}

// One sample of the knock: a noise burst and a 48 Hz thump, saturated together, then both decay.
float SpringTankReference::shakeStage (const BlockConstants& c)
{
    const float noiseSample = noise.bipolar();
    const float burst = fastTanh ((float) sine (twoPiFloat * thumpPhase) * thump + noiseSample * shake);
    shake *= c.shakeDecay;
    thump *= c.thumpDecay;
    thumpPhase += c.thumpStep;
    if (thumpPhase >= 1.0f)
        thumpPhase -= 1.0f;
    return burst;
}

// One spring: its fed-back input through the 18 all-passes into the delay line, then the wobbling
// read. Returns the undamped output; only the fed-back signal is damped.
float SpringTankReference::springStage (Spring& spring, float t, const BlockConstants& c)
{
    float s = spring.damped * spring.feedback + 0.5f * t;

    // Each section a Schroeder all-pass: w = s + g m, out = m - g w. The out is taken as
    // m (1 - g g) - g s, the same value with the input's path one multiply shorter, as the fast tank
    // computes it.
    for (auto& section : spring.allpass)
    {
        const float m = section[(size_t) allpassIndex];
        section[(size_t) allpassIndex] = s + m * allpassGain;
        s = m * (1.0f - allpassGain * allpassGain) - s * allpassGain;
    }

    spring.delayLine[(size_t) spring.writeIndex] = s;
    spring.writeIndex = spring.writeIndex + 1 == (int) spring.delayLine.size() ? 0 : spring.writeIndex + 1;

    const float wobble = (float) sine (twoPiFloat * spring.lfoPhase);
    spring.lfoPhase += spring.lfoRate / (float) sampleRate;
    if (spring.lfoPhase >= 1.0f)
        spring.lfoPhase -= 1.0f;

    const float o = readDelay (spring.delayLine, spring.writeIndex, spring.delaySamples + c.wobbleDepth * wobble);
    spring.damped += (o - spring.damped) * c.aDamp;
    return o;
}

// The tone low-pass, then the 90 Hz low cut taken off after it.
float SpringTankReference::wetStage (int side, float pre, const BlockConstants& c)
{
    auto& tone = toneLp[(size_t) side];
    auto& lowCut = lowCutLp[(size_t) side];
    tone += (pre - tone) * c.aTone;
    lowCut += (tone - lowCut) * c.aLowCut;
    return tone - lowCut;
}

void SpringTankReference::process (const float* send, float* left, float* right, int n, float dwell, float tone, float mix)
{
    takeKick();
    if (n <= 0 || springs[0].delayLine.empty())
        return;
    const auto c = blockConstants (dwell, tone, mix);

    // A tail that has died away below anything heard is emptied when the send falls silent, so the
    // tank comes to rest at zero.
    if (! shaking() && isSilent (send, n) && tankInaudible())
        emptyTank();

    for (int i = 0; i < n; ++i)
    {
        float t = inputStage (send[i], c);
        if (shaking())
            t += shakeStage (c);

        std::array<float, 3> o;
        for (size_t j = 0; j < springs.size(); ++j)
            o[j] = springStage (springs[j], t, c);
        allpassIndex = allpassIndex + 1 == allpassLength ? 0 : allpassIndex + 1;

        const float preLeft = (0.5f * o[1] + o[0]) * 0.6f;
        const float preRight = (0.5f * o[1] + o[2]) * 0.6f;
        left[i] += wetStage (0, preLeft, c) * c.wetGain;
        right[i] += wetStage (1, preRight, c) * c.wetGain;
    }

    // A send sample that is no number would stay in the loops for good: the tank starts afresh.
    bool finite = allFinite (inputLp, toneLp, lowCutLp);
    for (const auto& spring : springs)
        finite = finite && allFinite (spring.damped);
    if (! finite)
        rewindTank();
}

bool SpringTankReference::tankInaudible() const
{
    if (! allInaudible (inputLp, toneLp, lowCutLp))
        return false;
    for (const auto& spring : springs)
        if (! allInaudible (spring.damped, spring.allpass) || ! isInaudible (spring.delayLine.data(), (int) spring.delayLine.size()))
            return false;
    return true;
}

// Zeros in every memory; the read and write positions stay where they are.
void SpringTankReference::emptyTank()
{
    for (auto& spring : springs)
    {
        std::fill (spring.delayLine.begin(), spring.delayLine.end(), 0.0f);
        spring.allpass = {};
        spring.damped = 0.0f;
    }
    inputLp = 0.0f;
    toneLp = {};
    lowCutLp = {};
}

void SpringTankReference::rewindTank()
{
    emptyTank();
    for (auto& spring : springs)
        spring.writeIndex = 0;
    allpassIndex = 0;
}
} // namespace Studio

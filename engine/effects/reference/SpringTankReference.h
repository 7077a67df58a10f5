#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/Noise.h"

namespace Studio
{
// The HY-2 spring tank written plainly, one sample at a time and one spring after another, for the
// tests and the bench: the fast tank (SpringReverb) must give exactly its bits. Whoever changes the
// tank's sound changes this first. Not built into the app.
class SpringTankReference
{
public:
    void prepare (double newSampleRate);

    // Takes the pending kick, then adds n samples of wet signal into left and right.
    void process (const float* send, float* left, float* right, int n, float dwell, float tone, float mix);

    // Shake strength waiting for the next block (the fast tank's is atomic; here it is plain).
    float kick = 0.0f;

private:
    static constexpr int numSections = 18;

    struct Spring
    {
        std::vector<float> delayLine;
        int writeIndex = 0;
        std::array<std::array<float, 8>, numSections> allpass {};
        float delaySamples = 0.0f;
        float feedback = 0.0f;
        float damped = 0.0f;
        float lfoPhase = 0.0f;
        float lfoRate = 0.0f;
    };

    struct BlockConstants
    {
        float drive, postGain, aIn, aDamp, aLowCut, aTone, shakeDecay, thumpDecay, thumpStep, wetGain, wobbleDepth;
    };

    BlockConstants blockConstants (float dwell, float tone, float mix) const;
    void takeKick();
    bool shaking() const;
    float inputStage (float x, const BlockConstants& c);
    float shakeStage (const BlockConstants& c);
    float springStage (Spring& spring, float t, const BlockConstants& c);
    float wetStage (int side, float pre, const BlockConstants& c);
    bool tankInaudible() const;
    void emptyTank();
    void rewindTank();

    double sampleRate = 48000.0;
    std::array<Spring, 3> springs;
    int allpassLength = 6;
    int allpassIndex = 0;
    float shake = 0.0f;
    float thumpPhase = 0.0f;
    float thump = 0.0f;
    float inputLp = 0.0f;
    std::array<float, 2> toneLp {};
    std::array<float, 2> lowCutLp {};
    XorShift32 noise { 0x9e3779b9u };
};
} // namespace Studio

#pragma once

#include <array>
#include <vector>

namespace Studio
{
// The YB-1 pedal written plainly, one sample at a time, for the tests and the bench: the fast pedal
// (ChorusPhaser) must give exactly its bits. Whoever changes the pedal's sound changes this first.
// Not built into the app.
class ChorusPhaserReference
{
public:
    void prepare (double newSampleRate);

    // Reads in[0..n-1] and overwrites left and right.
    void process (const float* in, float* left, float* right, int n, bool on, bool phaser, float rate, float depth);

private:
    struct BlockConstants
    {
        float lfoIncrement, c, step, depth, sweep, base, wetTarget, mixTarget;
    };

    BlockConstants blockConstants (bool on, bool phaser, float rate, float depth) const;
    void delayInput (float x, float c);
    float chorus (int side, float x, float p, const BlockConstants& k);
    float phaser (int side, float x, float p, const BlockConstants& k);
    bool memoryInaudible() const;
    void emptyMemory();

    double sampleRate = 48000.0;
    std::vector<float> delayLine;
    int writeIndex = 0;
    float lfoPhase = 0.0f;
    float wet = 0.0f;
    float phaserMix = 0.0f;
    std::array<float, 2> inputLp {};
    std::array<std::array<float, 2>, 2> tapLp {};   // [left/right][stage]
    std::array<std::array<float, 4>, 2> allpass {}; // [left/right][stage]
    std::array<float, 2> feedback {};
};
} // namespace Studio

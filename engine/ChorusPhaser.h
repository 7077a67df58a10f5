#pragma once

#include <array>
#include <vector>

namespace Studio
{
// Linear-interpolated read from a circular delay line. writeIndex is the write position after this
// sample's write, so a delay of 1 reads the sample written last. The delay is held to 1..size-2;
// a line of fewer than two samples (not prepared yet) reads silence.
float readDelay (const std::vector<float>& line, int writeIndex, float delay);

// The YB-1 pedal: a stereo chorus and a stereo phaser sharing one LFO, on the synthesizer only.
// It runs in every block, on or off: the switches only steer two 12 ms crossfades (dry to effect,
// chorus to phaser), so switching never clicks and the delay line and LFO keep running.
class ChorusPhaser
{
public:
    // Sizes the delay line for the rate and clears the filters and the LFO. The crossfade positions
    // survive, so a device restart does not fade the effect in again.
    void prepare (double newSampleRate);

    // Reads in[0..n-1] and overwrites left and right. Before the first prepare the pedal passes the
    // signal through dry.
    void process (const float* in, float* left, float* right, int n, bool on, bool phaser, float rate, float depth);

private:
    double sampleRate = 48000.0;
    std::vector<float> delayLine;
    int writeIndex = 0;
    float lfoPhase = 0.0f;
    float wet = 0.0f;       // 0 dry .. 1 effect
    float phaserMix = 0.0f; // 0 chorus .. 1 phaser
    std::array<float, 2> inputLp {};
    std::array<std::array<float, 2>, 2> tapLp {};   // [left/right][stage]
    std::array<std::array<float, 4>, 2> allpass {}; // [left/right][stage]
    std::array<float, 2> feedback {};
};
} // namespace Studio

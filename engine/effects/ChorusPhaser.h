#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Studio
{
// Linear-interpolated read from a circular delay line. writeIndex is the write position after this
// sample's write, so a delay of 1 reads the sample written last. The delay is held to 1..size-2;
// a line of fewer than two samples (not prepared yet) reads silence. Inline, because both effects
// call it for every sample.
inline float readDelay (const std::vector<float>& line, int writeIndex, float delay)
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

    // The LFO phases and phaser coefficients are worked out for up to this many samples at a time,
    // in loops the compiler can vectorize, before the samples themselves are run.
    static constexpr int chunkSize = 64;
};
} // namespace Studio

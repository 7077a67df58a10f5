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

// std::sin of a float angle (|angle| below 1e9) in double, without a library call: the LFOs take the
// sine of their float phase ramp every sample. Rounded to float it is the correctly rounded sine
// (the library's float sine is within one last bit of that), so the LFOs move as they did. It has
// no branches and no comparisons, so loops over a block of phases vectorize.
inline double sine (float radians)
{
    // In cycles, less the nearest whole cycle: q in -0.5..0.5, exactly. Then
    // sin (2 pi q) = sign (q) cos (2 pi u) with u = 1/4 - |q| in -0.25..0.25.
    const double cycles = (double) radians * 0.15915494309189535;
    const double q = cycles - (double) (int) (cycles + std::copysign (0.5, cycles));
    const double u = 0.25 - std::abs (q);

    // Taylor series of cos (2 pi u) up to u^16: the rest is below 1e-12 at a quarter cycle.
    const double y = u * u;
    const double c = 1.0
                     + y * (-19.739208802178716
                            + y * (64.939394022668282
                                   + y * (-85.456817206693714
                                          + y * (60.244641371876639
                                                 + y * (-26.426256783374388
                                                        + y * (7.9035363713184648
                                                               + y * (-1.7143907110886711 + y * 0.28200596845579101)))))));
    return std::copysign (c, q);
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

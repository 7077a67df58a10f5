#pragma once

#include <array>
#include <vector>

#include "dsp/simd/VectorUnit.h"

namespace Studio
{
// The phaser's all-pass coefficients for m LFO phases (in turns; the sweep runs `offset` turns after
// them) at a depth, worked out by the clone for `unit`, which the processor must have. The pedal uses
// the widest; the tests compare every clone with the plain one.
void phaserCoefficients (VectorUnit unit, const float* phases, int m, float offset, float depth, double sampleRate,
                         float* out);

// The YB-1 pedal: a stereo chorus and a stereo phaser sharing one LFO, on the synthesizer only.
// It runs in every block, on or off: the switches only steer two 12 ms crossfades (dry to effect,
// chorus to phaser), so switching never clicks and the delay line and LFO keep running.
class ChorusPhaser
{
public:
    // The LFO phases, phaser coefficients and tap positions are worked out for up to this many
    // samples at a time (whole groups of four), in loops that run side by side, before the samples
    // themselves are run.
    static constexpr int chunkSize = 64;
    static_assert (chunkSize % 4 == 0);

    // Sizes the delay line for the rate and clears the filters and the LFO. The crossfade positions
    // survive, so a device restart does not fade the effect in again.
    void prepare (double newSampleRate);

    // Reads in[0..n-1] and overwrites left and right. Before the first prepare the pedal passes the
    // signal through dry.
    void process (const float* in, float* left, float* right, int n, bool on, bool phaser, float rate, float depth);

    // Whether a block whose input is silent, with a memory that holds only zeros, leaves out the
    // per-sample work: its output would be exactly zero. Only the tests turn it off, to compare.
    bool skipWhenSilent = true;
    // Whether the last block was such a silent one.
    bool isIdle() const noexcept { return idle; }

private:
    // With the input silent: whether the filters and the delay line hold nothing but zeros, once a
    // remainder that has died away below inaudible is cleared. The line is looked at only when the
    // filters have died away, and not again until a block has run.
    bool memorySilent();
    // A silent block: the LFO and the crossfades move on as the samples would move them.
    void passSilentBlock (float* left, float* right, int n, float lfoIncrement, float wetTarget, float mixTarget,
                          float step);

    // Empties the delay line and the filters and rewinds the line; the LFO and the crossfades run on.
    void clearMemory();
    // Empties them where they stand: the write position, on which the taps' rounding depends, stays.
    void silenceMemory();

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
    bool silentSinceCleared = true; // the memory was cleared and no block has run since
    bool idle = false;
};
} // namespace Studio

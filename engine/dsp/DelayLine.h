#pragma once

#include "dsp/DspMath.h" // and the lanes

#include <algorithm>
#include <vector>

namespace Studio
{
// Where a read falls: the slot before it, the slot after it and the fraction of the way between.
struct DelayTap
{
    int index;
    int next;
    float frac;
};

// The tap of readDelay on a line of size samples (at least two). Apart from the line, so that a
// block's taps can be placed before its samples run.
inline DelayTap delayTap (int size, int writeIndex, float delay)
{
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
    return { i, i + 1 == size ? 0 : i + 1, frac };
}

// Four taps at once, each lane the same operations as delayTap, so each gives delayTap's bits.
struct DelayTapLanes
{
    IntLanes index;
    IntLanes next;
    FloatLanes frac;
};

__attribute__ ((always_inline)) inline DelayTapLanes delayTaps (IntLanes sizes, IntLanes writeIndex, FloatLanes delay) noexcept
{
    const FloatLanes size = __builtin_convertvector (sizes, FloatLanes);
    const FloatLanes longest = size - 2.0f;
    delay = delay < longest ? delay : longest; // as std::min, which keeps the longest for no number
    delay = delay < 1.0f ? broadcast (1.0f) : delay;
    FloatLanes r = __builtin_convertvector (writeIndex, FloatLanes) - delay;
    r = r < 0.0f ? r + size : r;
    r = r >= size ? r - size : r;
    const IntLanes inRange = (r >= 0.0f) & (r < size);
    const IntLanes i = inRange & __builtin_convertvector (r, IntLanes);
    FloatLanes frac = r - __builtin_convertvector (i, FloatLanes);
    frac = frac < 0.0f ? FloatLanes {} : (1.0f < frac ? broadcast (1.0f) : frac); // as std::clamp
    return { i, i + 1 == sizes ? IntLanes {} : i + 1, frac };
}

inline float readTap (const float* line, DelayTap tap)
{
    return line[tap.index] + (line[tap.next] - line[tap.index]) * tap.frac;
}

// Linear-interpolated read from a circular delay line. writeIndex is the write position after this
// sample's write, so a delay of 1 reads the sample written last. The delay is held to 1..size-2;
// a line of fewer than two samples (not prepared yet) reads silence. Inline, because the effects
// call it for every sample.
inline float readDelay (const std::vector<float>& line, int writeIndex, float delay)
{
    const int size = (int) line.size();
    if (size < 2)
        return 0.0f;
    return readTap (line.data(), delayTap (size, writeIndex, delay));
}
} // namespace Studio

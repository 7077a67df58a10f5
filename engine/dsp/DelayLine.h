#pragma once

#include <algorithm>
#include <vector>

namespace Studio
{
// Linear-interpolated read from a circular delay line. writeIndex is the write position after this
// sample's write, so a delay of 1 reads the sample written last. The delay is held to 1..size-2;
// a line of fewer than two samples (not prepared yet) reads silence. Inline, because the effects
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
} // namespace Studio

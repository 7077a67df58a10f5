#pragma once

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

// One-pole smoothing and low-passes. A smoothed value moves once per sample as x += c (target - x).
// The float forms compute in float and the double forms in double: each caller keeps the precision
// its sound was made with.
namespace Studio
{
// exp (-2 pi f / rate): the pole of a one-pole low-pass at `frequency` Hz.
inline float poleAt (float frequency, float rate) noexcept
{
    return std::exp (-twoPiFloat * frequency / rate);
}

// The coefficient c of a one-pole low-pass at `frequency` Hz, held to 0.45 x the rate.
inline float onePole (float frequency, float rate) noexcept
{
    return 1.0f - poleAt (std::min (0.45f * rate, frequency), rate);
}

// exp (-1 / (seconds x rate)): what a decay with that time constant keeps of itself each sample.
inline float decayFactor (float seconds, float rate) noexcept
{
    return std::exp (-1.0f / (seconds * rate));
}

inline double decayFactor (double seconds, double rate) noexcept
{
    return std::exp (-1.0 / (seconds * rate));
}

// The coefficient c for a time constant of `seconds` at `rate`.
inline float easing (float seconds, float rate) noexcept
{
    return 1.0f - decayFactor (seconds, rate);
}

inline float easing (double seconds, double rate) noexcept
{
    return (float) (1.0 - decayFactor (seconds, rate));
}

// Whether a smoothed value no longer moves: one more step leaves it where it is, and so does every
// step after it for as long as the target stays, so a block can leave the smoothing out.
inline bool settled (float value, float target, float c) noexcept
{
    return value + (target - value) * c == value;
}
} // namespace Studio

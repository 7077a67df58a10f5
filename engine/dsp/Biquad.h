#pragma once

#include "dsp/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

// Second-order sections: the Audio EQ Cookbook's designs and the one way they are run.
namespace Studio
{
// Coefficients b0 b1 b2 a1 a2, normalised by a0.
template <typename T>
using SectionCoeffs = std::array<T, 5>;

// One second-order section in transposed direct form II over two states. V is float, or a type
// that runs several filters side by side with the same operations.
template <typename V>
V runSection (const V* c, V& s0, V& s1, V x) noexcept
{
    const V y = c[0] * x + s0;
    s0 = c[1] * x - c[3] * y + s1;
    s1 = c[2] * x - c[4] * y;
    return y;
}

inline float runSection (const float* c, float* s, float x) noexcept
{
    return runSection (c, s[0], s[1], x);
}

// The same section twice in a row: s0 s1 hold the first's states, s2 s3 the second's.
template <typename V>
V runCascade (const V* c, V& s0, V& s1, V& s2, V& s3, V x) noexcept
{
    return runSection (c, s2, s3, runSection (c, s0, s1, x));
}

// The cookbook's angle terms for a frequency at a rate: cos w and sin w / divisor (the low- and
// high-pass slope divisor, or 2 Q for a band-pass). T is the precision the design runs in.
template <typename T>
struct CookbookAngle
{
    T cosw, alpha;
};

template <typename T>
CookbookAngle<T> cookbookAngle (T frequency, T rate, T divisor)
{
    const T w = (T) twoPi * frequency / rate;
    return { std::cos (w), std::sin (w) / divisor };
}

template <typename T>
SectionCoeffs<T> normalisedSection (T b0, T b1, T b2, const CookbookAngle<T>& angle)
{
    const T a0 = (T) 1 + angle.alpha;
    return { b0 / a0, b1 / a0, b2 / a0, (T) -2 * angle.cosw / a0, ((T) 1 - angle.alpha) / a0 };
}

template <typename T>
SectionCoeffs<T> lowPassSection (const CookbookAngle<T>& angle)
{
    const T b = (T) 1 - angle.cosw;
    return normalisedSection (b / (T) 2, b, b / (T) 2, angle);
}

template <typename T>
SectionCoeffs<T> highPassSection (const CookbookAngle<T>& angle)
{
    const T b = (T) 1 + angle.cosw;
    return normalisedSection (b / (T) 2, -b, b / (T) 2, angle);
}

template <typename T>
SectionCoeffs<T> bandPassSection (const CookbookAngle<T>& angle)
{
    return normalisedSection (angle.alpha, (T) 0, -angle.alpha, angle);
}

// Stores a design worked in double as the float coefficients a section runs with.
inline void storeSection (const SectionCoeffs<double>& design, float* c) noexcept
{
    for (size_t i = 0; i < design.size(); ++i)
        c[i] = (float) design[i];
}

// Second-order low-pass at `cutoff` (limited to 0.45 x rate), worked in double. The slope divisor is
// 1.4142 rather than the exact square root of two so that every build rounds the same way.
inline void designLowPass (double cutoff, double rate, float* c)
{
    storeSection (lowPassSection (cookbookAngle (std::min (0.45 * rate, cutoff), rate, 1.4142)), c);
}

// Cookbook shelf of slope 1 at f0 (limited to 0.45 x rate: at 11025 Hz an 8 kHz shelf would lie
// above the Nyquist frequency and blow up), worked in double.
void designShelf (bool high, float gainDb, double f0, double rate, float* c);
} // namespace Studio

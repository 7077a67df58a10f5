#pragma once

#include "dsp/simd/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// tanh to within half a float rounding of the exact value (closer than the library's float tanh),
// on one float or on four lanes: exp (-2|x|) from a power of two and a polynomial in double, and the
// odd series near zero where (1 - e) / (1 + e) would cancel. Both forms run the same steps below, one
// value in double or four in DoubleLanes, so the lanes give the bits of the scalar version.
namespace Studio
{
namespace tanhSteps
{
// The integer steps, for one value and for four lanes.
inline int truncateToInt (double x) noexcept { return (int) x; }
inline IntLanes truncateToInt (DoubleLanes x) noexcept { return __builtin_convertvector (x, IntLanes); }
inline double toDouble (int n) noexcept { return (double) n; }
inline DoubleLanes toDouble (IntLanes n) noexcept { return __builtin_convertvector (n, DoubleLanes); }

// 2^n for n within the exponent's normal range, from its bits.
inline double powerOfTwo (int n) noexcept
{
    const auto bits = (std::uint64_t) (n + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return scale;
}
inline DoubleLanes powerOfTwo (IntLanes n) noexcept
{
    return (DoubleLanes) (__builtin_convertvector (n + 1023, Int64Lanes) << 52);
}

// tanh of a magnitude below 0.03: the odd series.
template <typename T>
inline T nearZero (T a) noexcept
{
    const T a2 = a * a;
    return a * (1.0 + a2 * (-1.0 / 3.0 + a2 * (2.0 / 15.0 + a2 * (-17.0 / 315.0 + a2 * (62.0 / 2835.0)))));
}

// tanh of a magnitude from 0.03 up to 20: (1 - e) / (1 + e) with e = exp (-2a) = 2^z.
template <typename T>
inline T awayFromZero (T a) noexcept
{
    const T z = a * -2.8853900817779268;    // -2 / ln 2
    const auto n = truncateToInt (z - 0.5); // z <= 0: the nearest integer
    const T f = (z - toDouble (n)) * 0.6931471805599453;
    const T em1 = f * (1.0 + f * (1.0 / 2 + f * (1.0 / 6 + f * (1.0 / 24 + f * (1.0 / 120 + f * (1.0 / 720
                      + f * (1.0 / 5040 + f * (1.0 / 40320 + f * (1.0 / 362880 + f * (1.0 / 3628800))))))))));
    const T e = powerOfTwo (n) * (1.0 + em1);
    return (1.0 - e) / (1.0 + e);
}
} // namespace tanhSteps

// The scalar version. NaN stays NaN.
inline float preciseTanh (float x) noexcept
{
    const double a = std::abs ((double) x);
    if (! (a < 20.0))
        return std::isnan (x) ? x : std::copysign (1.0f, x); // tanh (20) is 1 in float
    const double t = a < 0.03 ? tanhSteps::nearZero (a) : tanhSteps::awayFromZero (a);
    return (float) std::copysign (t, (double) x);
}

// Every lane at once. Returns false, leaving `result` alone, when a lane lies beyond the steps' range
// (|x| of 20 or more, or not a number): the scalar version takes those.
__attribute__ ((always_inline)) inline bool preciseTanh (FloatLanes x, FloatLanes& result) noexcept
{
    const FloatLanes magnitudes = magnitude (x);
    if (! allLanes (magnitudes < 20.0f))
        return false;
    const DoubleLanes a = __builtin_convertvector (magnitudes, DoubleLanes);
    const DoubleLanes t = a < 0.03 ? tanhSteps::nearZero (a) : tanhSteps::awayFromZero (a);
    const FloatLanes rounded = __builtin_convertvector (t, FloatLanes);
    result = (FloatLanes) ((IntLanes) rounded | signBits (x));
    return true;
}
} // namespace Studio

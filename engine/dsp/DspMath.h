#pragma once

#include "dsp/simd/Lanes.h"
#include "dsp/simd/PreciseTanh.h" // preciseTanh, on one value or four lanes

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Studio
{
// Half a turn and one turn in radians, in the two precisions the audio works in.
constexpr double pi = 3.141592653589793;
constexpr float piFloat = (float) pi;
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiFloat = (float) twoPi;
static_assert (twoPi == 2.0 * pi, "one turn is two half turns");

// Nearest integer with halves to the even neighbour (the default rounding mode): the Q580's stepped
// knobs and keyboard octave. The value must lie within the range of int.
inline int roundHalfEven (float x) noexcept { return (int) std::nearbyint ((double) x); }

// Nearest integer with halves away from zero: choices stored as parameter values. The value must lie
// within the range of int.
inline int roundHalfAway (float x) noexcept { return (int) std::lround (x); }

// A control value held to 0..1; one that is not a number counts as 0.
inline float unitRange (float v) noexcept { return v > 0.0f ? std::min (v, 1.0f) : 0.0f; }

// Library-free versions of the transcendental functions the audio runs every sample. Each is within
// float rounding of the library's result over the range it is used on, and far cheaper.

// The rational function behind fastTanh, for an argument already held to +-fastTanhLimit. T is float
// or FloatLanes. The polynomials are evaluated in pairs rather than term by term, which shortens the
// chain of dependent steps when several saturations run one after another.
constexpr float fastTanhLimit = 7.99881172180175781f;

template <typename T>
inline T fastTanhOfHeld (T c)
{
    const T c2 = c * c;
    const T c4 = c2 * c2;
    const T c8 = c4 * c4;
    const T p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * c2;
    const T p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * c2;
    const T p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * c2;
    const T p = (p01 + c4 * p23) + c8 * (p45 - 2.76076847742355e-16f * c4);
    const T q01 = 4.89352518554385e-03f + 2.26843463243900e-03f * c2;
    const T q23 = 1.18534705686654e-04f + 1.19825839466702e-06f * c2;
    const T q = q01 + c4 * q23;
    return c * p / q;
}

// tanh as a rational function, within 3e-7 of std::tanh everywhere (a few float steps near 1).
// Beyond +-7.9988 it holds 1 - 1.8e-7.
inline float fastTanh (float x)
{
    return fastTanhOfHeld (std::clamp (x, -fastTanhLimit, fastTanhLimit));
}

// fastTanh in each of four lanes, the bits of the scalar version (a NaN passes the clamp as there).
inline FloatLanes fastTanh (FloatLanes x)
{
    // The clamp's own comparisons: std::clamp (x, lo, hi) is hi < raised ? hi : raised, with raised
    // x < lo ? lo : x.
    return fastTanhOfHeld (minLanes (broadcast (fastTanhLimit), maxLanes (broadcast (-fastTanhLimit), x)));
}

// sin of a float angle (|angle| below 1e9) in double: rounded to float it is the correctly rounded
// sine (the library's float sine is within one last bit of that). It has no branches, so loops over
// a block of phases vectorize.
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

// sin (2 pi p) for a phase in turns held in double, within 5e-14 of std::sin: the phase is folded
// onto a quarter turn and the Taylor series runs to the 17th power.
inline double sineTurns (double p)
{
    double r = p - (double) (std::int64_t) p;
    r = r >= 0.5 ? r - 1.0 : (r < -0.5 ? r + 1.0 : r);
    r = r > 0.25 ? 0.5 - r : (r < -0.25 ? -0.5 - r : r);
    const double x = r * twoPi;
    const double x2 = x * x;
    double s = 1.0 / 355687428096000.0;
    s = s * x2 - 1.0 / 1307674368000.0;
    s = s * x2 + 1.0 / 6227020800.0;
    s = s * x2 - 1.0 / 39916800.0;
    s = s * x2 + 1.0 / 362880.0;
    s = s * x2 - 1.0 / 5040.0;
    s = s * x2 + 1.0 / 120.0;
    s = s * x2 - 1.0 / 6.0;
    s = s * x2 + 1.0;
    return s * x;
}
} // namespace Studio

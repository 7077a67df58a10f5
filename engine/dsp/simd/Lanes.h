#pragma once

// engine/dsp/simd: the engine's one home for vector code. Lanes.h holds the lane types (the
// compiler's portable vector types) with their loads, stores and shuffles; VectorUnit.h builds a
// kernel's clones for the SSE2, AVX2 and AVX-512 units and picks the widest the processor has;
// PreciseTanh.h is preciseTanh on one value and on four lanes. Every operation on a lane is the
// operation the scalar code does on one value, rounding alike, so a lane gives the bits of the
// scalar code; the engine is built without fused multiply-adds so that every clone rounds as the
// plain code does. Intrinsics appear only here, each beside a portable version.

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Studio
{
// Four floats, ints or unsigned ints side by side: 128 bits, the width of every x86-64 processor.
using FloatLanes = float __attribute__ ((vector_size (16)));
using IntLanes = std::int32_t __attribute__ ((vector_size (16)));
using UintLanes = std::uint32_t __attribute__ ((vector_size (16)));
// Eight floats (two FloatLanes side by side), which a 256-bit unit runs as one.
using WideFloatLanes = float __attribute__ ((vector_size (32)));
// Four doubles or 64-bit ints: four float lanes worked in double.
using DoubleLanes = double __attribute__ ((vector_size (32)));
using Int64Lanes = std::int64_t __attribute__ ((vector_size (32)));
// Four and eight 16-bit samples, as the tape holds them.
using ShortLanes = std::int16_t __attribute__ ((vector_size (8)));
using WideShortLanes = std::int16_t __attribute__ ((vector_size (16)));

// The lanes from sizeof (Lanes) bytes at `from`, which need not be aligned.
template <typename Lanes, typename T>
inline Lanes loadLanes (const T* from) noexcept
{
    static_assert (sizeof (Lanes) % sizeof (T) == 0, "whole values in the lanes");
    Lanes v;
    std::memcpy (&v, from, sizeof (v));
    return v;
}

// Stores the lanes at `to`, which need not be aligned.
template <typename T, typename Lanes>
inline void storeLanes (T* to, Lanes v) noexcept
{
    static_assert (sizeof (Lanes) % sizeof (T) == 0, "whole values in the lanes");
    std::memcpy (to, &v, sizeof (v));
}

// Four 16-bit values from `from` (which need not be aligned), each as a float.
inline FloatLanes loadShortsAsFloats (const std::int16_t* from) noexcept
{
#if defined(__SSE2__)
    // Each value into the top half of a 32-bit lane, then shifted down with its sign: the compiler
    // would convert the lanes one at a time.
    const __m128i raw = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (from));
    return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (raw, raw), 16));
#else
    return __builtin_convertvector (loadLanes<ShortLanes> (from), FloatLanes);
#endif
}

// x in every lane, exactly (zero plus x would turn a negative zero positive).
inline FloatLanes broadcast (float x) noexcept { return FloatLanes { x, x, x, x }; }

// The sign bit of every lane, the other bits clear.
inline IntLanes signBits (FloatLanes v) noexcept { return (IntLanes) v & INT32_MIN; }

// Two sets of four lanes as one of eight, and back.
inline WideFloatLanes join (FloatLanes low, FloatLanes high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
inline FloatLanes lowHalf (WideFloatLanes v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline FloatLanes highHalf (WideFloatLanes v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }

// Lane k takes lane k - 1; the first takes `first`.
inline FloatLanes shiftIn (FloatLanes v, float first) noexcept
{
    FloatLanes shifted = __builtin_shufflevector (v, v, 0, 0, 1, 2);
    shifted[0] = first;
    return shifted;
}

// Turns four sets of four lanes around, rows into columns: afterwards a holds the first lane of
// each, b the second, and so on.
template <typename Lanes>
inline void transpose (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    static_assert (sizeof (Lanes) == 16 && sizeof (a[0]) == 4, "four 32-bit lanes");
    const Lanes ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
    const Lanes ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Lanes cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
    const Lanes cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
}

// The lanes of a where the mask (all ones or all zeros per lane) is set, those of b elsewhere.
inline FloatLanes select (IntLanes mask, FloatLanes a, FloatLanes b) noexcept { return mask ? a : b; }

// Whether every lane of the mask (all ones or all zeros per lane) is set.
inline bool allLanes (IntLanes mask) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) mask) == 15;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// Zero in the lanes where the mask is clear.
inline FloatLanes keepWhere (IntLanes mask, FloatLanes v) noexcept { return (FloatLanes) (mask & (IntLanes) v); }

// |v| in every lane, by clearing the sign bit (a NaN stays NaN).
inline FloatLanes magnitude (FloatLanes v) noexcept { return (FloatLanes) ((IntLanes) v & 0x7fffffff); }

// a < b ? a : b and a > b ? a : b lane by lane, as std::min (b, a) and std::max (b, a) compare: with
// a NaN in a lane, that lane takes b.
inline FloatLanes minLanes (FloatLanes a, FloatLanes b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_ps (a, b); // one instruction with exactly this comparison
#else
    return a < b ? a : b;
#endif
}
inline FloatLanes maxLanes (FloatLanes a, FloatLanes b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_ps (a, b);
#else
    return a > b ? a : b;
#endif
}

// The nearest integer of every lane, ties to even (the processor's default rounding). The lanes must
// lie within the range of int.
inline IntLanes roundToInt (FloatLanes v) noexcept
{
#if defined(__SSE2__)
    return (IntLanes) _mm_cvtps_epi32 (v);
#else
    IntLanes r;
    for (int k = 0; k < 4; ++k)
        r[k] = (std::int32_t) __builtin_lrintf (v[k]);
    return r;
#endif
}

// Two sets of four ints, each held to the 16-bit range, as eight 16-bit values.
inline WideShortLanes packToShorts (IntLanes low, IntLanes high) noexcept
{
#if defined(__SSE2__)
    return (WideShortLanes) _mm_packs_epi32 ((__m128i) low, (__m128i) high);
#else
    const auto hold = [] (IntLanes v) {
        v = v < -32768 ? IntLanes {} - 32768 : v;
        return v > 32767 ? IntLanes {} + 32767 : v;
    };
    return __builtin_convertvector (__builtin_shufflevector (hold (low), hold (high), 0, 1, 2, 3, 4, 5, 6, 7),
                                    WideShortLanes);
#endif
}
} // namespace Studio

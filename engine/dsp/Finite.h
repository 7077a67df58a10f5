#pragma once

#include <cmath>
#include <type_traits>

// Keeping a sample that is no finite number (NaN or an infinity) out of a unit's memory: once there,
// it would stay for good. A unit checks its memory once per block and clears it when a bad sample
// has reached it; the samples of that block that went bad leave as silence.
namespace Studio
{
// Whether a value, or every value of a (nested) array, passes a test.
template <typename T, typename Test>
bool everyValue (const T& state, const Test& test) noexcept
{
    if constexpr (std::is_arithmetic_v<T>)
    {
        return test (state);
    }
    else
    {
        for (const auto& part : state)
            if (! everyValue (part, test))
                return false;
        return true;
    }
}

// Whether a value, or every value of a (nested) array, is a finite number.
template <typename T>
bool isFiniteState (const T& state) noexcept
{
    return everyValue (state, [] (auto v) { return std::isfinite (v); });
}

template <typename... T>
bool allFinite (const T&... parts) noexcept
{
    return (isFiniteState (parts) && ...);
}

// Replaces every sample that is no finite number with silence.
inline void silenceNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}
} // namespace Studio

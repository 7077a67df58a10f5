#pragma once

#include <cmath>
#include <cstddef>

#include "dsp/Finite.h"

// Telling silence apart, so that a unit whose memory and input hold nothing but zeros can leave out
// the per-sample work that would only compute zeros again.
namespace Studio
{
// Whether every sample is zero (of either sign). Branch-free, so the compiler vectorizes it.
inline bool isSilent (const float* samples, int numSamples) noexcept
{
    bool sounding = false;
    for (int i = 0; i < numSamples; ++i)
        sounding |= samples[i] != 0.0f;
    return ! sounding;
}

// A level far below anything heard (-600 dB). A filter's memory decaying in silence does not reach
// zero by itself: once each step's change is below the smallest normal float it is flushed away and
// the memory stays where it is. A unit whose input is silent clears such a remainder, so that its
// memory becomes silent and its blocks can be skipped.
constexpr float inaudible = 1.0e-30f;

// Whether every sample is below `inaudible` in size (zeros are). Branch-free, like isSilent.
inline bool isInaudible (const float* samples, int numSamples) noexcept
{
    bool heard = false;
    for (int i = 0; i < numSamples; ++i)
        heard |= ! (std::abs (samples[i]) < inaudible);
    return ! heard;
}

// Whether every value of a (nested) array is below `inaudible` in size.
template <typename T>
bool isInaudibleState (const T& state) noexcept
{
    return everyValue (state, [] (auto v) { return std::abs (v) < inaudible; });
}

template <typename... T>
bool allInaudible (const T&... parts) noexcept
{
    return (isInaudibleState (parts) && ...);
}

// A phase ramp moved on by n samples exactly as the sample loops move it, one step and wrap at a
// time, so that a skipped block leaves it where the full block would.
inline void advancePhase (float& phase, float increment, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}
} // namespace Studio

#pragma once

#include <cstdint>

namespace Studio
{
// Marsaglia's xorshift32: cheap white noise for the audio. The state must not start at 0.
struct XorShift32
{
    std::uint32_t state;

    std::uint32_t next() noexcept
    {
        state = step (state);
        return state;
    }

    // The generator's step, on one state or on several side by side (unsigned lanes).
    template <typename State>
    static State step (State x) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }

    // Uniform in [-1, 1), from the top 24 bits: each value exact in float.
    float bipolar() noexcept { return (float) (next() >> 8) * (1.0f / 8388608.0f) - 1.0f; }

    // Uniform in [-1, 1), from all 32 bits read as a signed integer.
    float signedFull() noexcept { return (float) (std::int32_t) next() * (1.0f / 2147483648.0f); }
};
} // namespace Studio

#pragma once

namespace Studio
{
// The NQ-4's fader law, shared by the track faders and the master: gain rises as the square of the
// position, unity at the 0.75 mark.
inline float faderGain (float position) noexcept
{
    const float x = position / 0.75f;
    return x * x;
}
} // namespace Studio

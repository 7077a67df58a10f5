// The tape's format: four tracks of 16-bit samples at the tape rate (the rates and lengths are
// TapeDeck's constants), and the conversion of levels into tape samples (one at a time in
// TapeDeck::toTapeSample, a run of them here).

#include "tape/TapeDeck.h"
#include "dsp/simd/Lanes.h"

namespace Studio
{
// Four at a time: the hardware's conversion rounds to nearest with ties to even in the default mode,
// as the shift in toTapeSample does, and held to full scale the results need no further limit.
void TapeDeck::toTapeSamples (const float* levels, int count, int16_t* out) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        IntLanes steps[2];
        for (int half = 0; half < 2; ++half)
        {
            const FloatLanes level = loadLanes<FloatLanes> (levels + i + 4 * half);
            const FloatLanes held = maxLanes (minLanes (level, broadcast (1.0f)), broadcast (-1.0f));
            steps[half] = roundToInt (held * 32767.0f) & (level == level); // NaN stores silence
        }
        storeLanes (out + i, packToShorts (steps[0], steps[1]));
    }
    for (; i < count; ++i)
        out[i] = toTapeSample (levels[i]);
}
} // namespace Studio

// The tape's record head: per track the record envelope, the saturation, the record filter and the
// write onto the tape along the block's motion.

#include "tape/TapeInternal.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Smoothing.h"
#include "dsp/simd/VectorUnit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Studio
{
using namespace TapeInternal;

namespace
{
// The record path's saturation of one source sample, tanh (drive x) / drive; silence stays positive zero.
float saturate (float x, float drive) noexcept
{
    return x != 0.0f ? preciseTanh (drive * x) / drive : 0.0f;
}

// The same on four samples side by side; false, with nothing stored, when one of them lies beyond
// what the vector preciseTanh takes.
__attribute__ ((always_inline)) inline bool saturateLanes (const float* x, float drive, float* out) noexcept
{
    const FloatLanes v = loadLanes<FloatLanes> (x);
    FloatLanes curve;
    if (! preciseTanh (drive * v, curve))
        return false;
    storeLanes (out, keepWhere (v != 0.0f, curve / drive));
    return true;
}
} // namespace

// Each value is independent of the others, unlike the record filter after it: four side by side,
// worked in double by the clone for `unit`.
void TapeDeck::saturateRun (VectorUnit unit, const float* x, int count, float drive, float* out) noexcept
{
    runClone (unit, [=] (auto) __attribute__ ((always_inline)) {
        int j = 0;
        for (; j + 4 <= count; j += 4)
            if (! saturateLanes (x + j, drive, out + j))
                for (int k = j; k < j + 4; ++k)
                    out[k] = saturate (x[k], drive);
        for (; j < count; ++j)
            out[j] = saturate (x[j], drive);
    });
}

void TapeDeck::recordBlock (const float* const* sources, int numSamples, unsigned mask, const TapeSettings& settings) noexcept
{
    numSamples = std::min (numSamples, (int) blockPositions.size());
    const auto drive = (float) (1.0 + 4.0 * limited (settings.saturation, 0.0, 1.0));
    const float cEnvelope = easing (0.005, hostRate);
    constexpr int runLength = 64; // samples saturated ahead of the filter at a time
    float coeffs[5];
    std::copy (std::begin (recordCoeffs), std::end (recordCoeffs), coeffs);
    // Read once, after the block's motion: a tape that stopped in this block fades its write out.
    const bool writing = transport == TransportState::Recording && ! paused;
    int64_t candidate = recordedLength.load();
    bool wrote = false;

    for (int k = 0; k < numTracks; ++k)
    {
        const float target = (writing && (mask & (1u << k)) != 0) ? 1.0f : 0.0f;
        int16_t* tape = tracks[(size_t) k].get();
        const float* source = sources[k];
        float* state = recordFilterState[k];

        // A track whose envelope is falling and already below the write threshold writes nothing
        // this block; with silent input and silent filters its filtered signal stays exactly zero,
        // so only its envelope moves.
        if (target == 0.0f && recordGain[k] <= writeThreshold && state[0] == 0.0f && state[1] == 0.0f && state[2] == 0.0f
            && state[3] == 0.0f && std::all_of (source, source + numSamples, [] (float x) { return x == 0.0f; }))
        {
            if (recordGain[k] != 0.0f)
                for (int j = 0; j < numSamples; ++j)
                    recordGain[k] += (target - recordGain[k]) * cEnvelope;
            if (numSamples > 0)
                lastWritten[k] = 0.0f;
            continue;
        }

        double prev = recordHead;
        float lastY = lastWritten[k];
        // The envelope and the filter run in locals: in the members every write to the tape would
        // make the compiler store and reload them.
        float gain = recordGain[k];
        float s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];

        for (int start = 0; start < numSamples; start += runLength)
        {
            const int length = std::min (runLength, numSamples - start);
            float saturated[runLength];
            saturateRun (engineVectorUnit(), source + start, length, drive, saturated);
            for (int i = 0; i < length; ++i)
            {
                const int j = start + i;
                gain += (target - gain) * cEnvelope;
                const float y = runCascade (coeffs, s0, s1, s2, s3, saturated[i]);
                const double pos = blockPositions[(size_t) j];

                if (tape != nullptr && gain > writeThreshold && blockSpeeds[(size_t) j] > 0.0 && pos > prev)
                {
                    const auto first = std::max ((int64_t) 0, floorToInt (prev) + 1);
                    const auto last = std::min (floorToInt (pos), (int64_t) trackLength - 1);
                    wrote = wrote || first <= last;
                    for (int64_t m = first; m <= last; ++m)
                    {
                        const auto q = (float) (((double) m - prev) / (pos - prev));
                        const float fresh = lastY + (y - lastY) * q;
                        const float old = tape[m] * sampleScale;
                        tape[m] = toTapeSample (old + (fresh - old) * gain);
                        candidate = std::max (candidate, m + 1);
                    }
                }
                prev = pos;
                lastY = y;
            }
        }
        recordGain[k] = gain;
        state[0] = s0;
        state[1] = s1;
        state[2] = s2;
        state[3] = s3;
        lastWritten[k] = lastY;

        // A source sample that is no number would hold the record filter at NaN, and so every later
        // write at silence, for good; the block it arrived in is all it spoils.
        if (! allFinite (recordFilterState[k], lastWritten[k]))
        {
            std::fill (state, state + 4, 0.0f);
            lastWritten[k] = 0.0f;
        }
    }

    if (numSamples > 0)
        recordHead = blockPositions[(size_t) numSamples - 1];
    recordedLength.store (candidate);
    if (wrote)
        writes.fetch_add (1);
}
} // namespace Studio

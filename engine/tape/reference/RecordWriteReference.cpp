#include "tape/reference/RecordWriteReference.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
constexpr int64_t trackLength = 14400000;
constexpr float sampleScale = 1.0f / 32767.0f;
constexpr float writeThreshold = 0.0001f;

// Soft saturation, tanh (drive x) / drive, by the engine's precise tanh; silence of either sign
// stays positive zero.
float saturate (float x, float drive) { return x != 0.0f ? preciseTanh (drive * x) / drive : 0.0f; }

// A level stored on tape: limited to full scale (never -32768), rounded to the nearest step with
// ties to even; a NaN stores silence.
int16_t tapeSample (float level)
{
    if (std::isnan (level))
        return 0;
    if (level < -1.0f)
        return -32767;
    return (int16_t) std::nearbyint (std::min (level, 1.0f) * 32767.0f);
}

int64_t floorToInt (double x) { return (int64_t) std::floor (x); }
} // namespace

void RecordWriteReference::prepare (double hostRate)
{
    designLowPass (10000.0, hostRate, coeffs);
    envelopeStep = easing (0.005, hostRate);
    tracks = {};
}

// Two transposed direct form II sections in a row.
float RecordWriteReference::recordLowPass (Track& track, float x) const
{
    float* s = track.filter;
    const float b0 = coeffs[0], b1 = coeffs[1], b2 = coeffs[2], a1 = coeffs[3], a2 = coeffs[4];
    for (int section = 0; section < 2; ++section, s += 2)
    {
        const float y = b0 * x + s[0];
        s[0] = b1 * x - a1 * y + s[1];
        s[1] = b2 * x - a2 * y;
        x = y;
    }
    return x;
}

// Every tape index the head passed moving from prev to pos gets the filtered signal interpolated
// between the two host samples, crossfaded over the old material by the envelope.
void RecordWriteReference::writeBetween (int16_t* tape, const Track& track, double prev, double pos, float lastY, float y)
{
    const int64_t first = std::max ((int64_t) 0, floorToInt (prev) + 1);
    const int64_t last = std::min (floorToInt (pos), trackLength - 1);
    for (int64_t m = first; m <= last; ++m)
    {
        const auto q = (float) (((double) m - prev) / (pos - prev));
        const float fresh = lastY + (y - lastY) * q;
        const float old = tape[m] * sampleScale;
        tape[m] = tapeSample (old + (fresh - old) * track.gain);
        recordedLength = std::max (recordedLength, m + 1);
    }
}

void RecordWriteReference::write (int16_t* const* tapeTracks, const float* const* sources, const double* positions,
                                  const double* speeds, int n, bool recording, unsigned mask, float saturation)
{
    const auto drive = (float) (1.0 + 4.0 * (std::isnan (saturation) ? 0.0 : std::clamp ((double) saturation, 0.0, 1.0)));
    for (int k = 0; k < numTracks; ++k)
    {
        auto& track = tracks[(size_t) k];
        const float target = recording && (mask & (1u << k)) != 0 ? 1.0f : 0.0f;
        double prev = recordHead;
        float lastY = track.lastWritten;
        for (int j = 0; j < n; ++j)
        {
            track.gain += (target - track.gain) * envelopeStep;
            const float y = recordLowPass (track, saturate (sources[k][j], drive));
            const double pos = positions[j];
            if (tapeTracks[k] != nullptr && track.gain > writeThreshold && speeds[j] > 0.0 && pos > prev)
                writeBetween (tapeTracks[k], track, prev, pos, lastY, y);
            prev = pos;
            lastY = y;
        }
        track.lastWritten = lastY;

        // A source sample that is no number would hold the filter at NaN for good: the block it
        // arrived in is all it spoils.
        if (! allFinite (track.filter, track.lastWritten))
        {
            std::fill (std::begin (track.filter), std::end (track.filter), 0.0f);
            track.lastWritten = 0.0f;
        }
    }
    if (n > 0)
        recordHead = positions[n - 1];
}
} // namespace Studio

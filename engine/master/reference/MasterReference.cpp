#include "master/reference/MasterReference.h"
#include "dsp/Smoothing.h"
#include "tape/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio
{
namespace
{
constexpr float dcPole = 0.9995f;
constexpr float outputCeiling = 0.891f;

// The hard limit at the ceiling; a sample that is no number leaves as silence.
float clampToCeiling (float v) { return std::isnan (v) ? 0.0f : std::clamp (v, -outputCeiling, outputCeiling); }
} // namespace

void MasterReference::prepare (double sampleRate)
{
    dcBlockers = {};
    limiterGain = 1.0f;
    limiterRelease = easing (0.25, sampleRate); // a 250 ms release
}

float MasterReference::DcBlocker::next (float x)
{
    const float y = x - lastIn + dcPole * lastOut;
    lastIn = x;
    lastOut = y;
    return y;
}

// Instant attack, 250 ms release: the gain recovers toward one, and a peak above the ceiling pulls
// it down at once. An infinite peak does not pull it (it would hold the gain at nothing for a
// second); the clamp takes it.
void MasterReference::limit (float& left, float& right)
{
    const float peak = std::max (std::abs (left), std::abs (right));
    limiterGain += (1.0f - limiterGain) * limiterRelease;
    if (limiterGain * peak > outputCeiling && peak <= std::numeric_limits<float>::max())
        limiterGain = outputCeiling / peak;
    left = clampToCeiling (left * limiterGain);
    right = clampToCeiling (right * limiterGain);
}

void MasterReference::process (float* left, float* right, int n, float master)
{
    if (n <= 0)
        return;
    const float gain = faderGain (master);

    // Left channel then right through its DC blocker, each over the whole block.
    float* channels[2] = { left, right };
    for (size_t c = 0; c < 2; ++c)
    {
        for (int i = 0; i < n; ++i)
            channels[c][i] = dcBlockers[c].next (channels[c][i] * gain);
        // A NaN or infinity from upstream would stay in the blocker for good.
        if (! std::isfinite (dcBlockers[c].lastIn) || ! std::isfinite (dcBlockers[c].lastOut))
            dcBlockers[c] = {};
    }

    for (int i = 0; i < n; ++i)
        limit (left[i], right[i]);
}
} // namespace Studio

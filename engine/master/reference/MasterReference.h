#pragma once

#include <array>

namespace Studio
{
// The master stage written plainly, one sample at a time, for the tests and the bench: the
// processor's master (which leaves out the work of silent blocks and of a settled limiter) must give
// exactly its bits. Whoever changes the master's sound changes this first. Not built into the app.
class MasterReference
{
public:
    void prepare (double sampleRate);

    // The master gain, the output DC blocker and the peak limiter on the output pair, in place;
    // `master` is the raw master fader.
    void process (float* left, float* right, int n, float master);

private:
    struct DcBlocker
    {
        float lastIn = 0.0f, lastOut = 0.0f;
        float next (float x);
    };

    void limit (float& left, float& right);

    std::array<DcBlocker, 2> dcBlockers;
    float limiterGain = 1.0f;
    float limiterRelease = 0.0f;
};
} // namespace Studio

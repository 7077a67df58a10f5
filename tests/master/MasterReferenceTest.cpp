#include <gtest/gtest.h>

#include "ReferenceTesting.h"
#include "TestHelpers.h"
#include "master/reference/MasterReference.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Stretches of an output pair that lead the master through each of its ways: silence into the fresh
// blockers, then into one of them, a peak that pulls the
// limiter down, its recovery until the gain settles, sound under the ceiling, one channel silent,
// both silent, an offset for the DC blocker and silence after it, peaks again with an infinity, and
// a sample that is no number.
Testing::Stereo masterInput (int n)
{
    struct Stretch { float until, left, right, offset; };
    const Stretch stretches[] = { { 0.01f, 0.0f, 0.0f, 0.0f },  { 0.02f, 0.0f, 0.3f, 0.0f }, { 0.03f, 0.3f, 0.3f, 0.0f },  { 0.70f, 0.3f, 0.2f, 0.0f }, { 0.75f, 0.6f, 0.5f, 0.0f },
                                  { 0.80f, 0.0f, 0.4f, 0.0f },  { 0.85f, 0.0f, 0.0f, 0.0f }, { 0.88f, 0.0f, 0.0f, 0.5f },
                                  { 0.92f, 0.0f, 0.0f, 0.0f },  { 0.96f, 0.5f, 0.5f, 0.0f }, { 1.00f, 0.2f, 0.2f, 0.0f } };
    const auto left = Testing::noise (n, 1.0f, 5), right = Testing::noise (n, 1.0f, 6);
    Testing::Stereo out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    size_t s = 0;
    for (int i = 0; i < n; ++i)
    {
        while ((float) i >= stretches[s].until * (float) n)
            ++s;
        out.left[(size_t) i] = stretches[s].left * left[(size_t) i] + stretches[s].offset;
        out.right[(size_t) i] = stretches[s].right * right[(size_t) i] + stretches[s].offset;
    }
    out.left[(size_t) (0.025 * n)] = -1.7f;
    out.left[(size_t) (0.93 * n)] = 1.2f;
    out.right[(size_t) (0.94 * n)] = std::numeric_limits<float>::infinity();
    out.left[(size_t) (0.97 * n)] = std::numeric_limits<float>::quiet_NaN();
    return out;
}
} // namespace

// The master against its plain reference: the processor's master, with its shortcuts for silent
// channels and a settled limiter and without them, gives exactly the reference's bits in blocks of
// every length, the master fader moving between blocks.
TEST (MasterReference, TheMasterRendersTheReferenceBitForBit)
{
    const int n = 150000; // long enough for the limiter's gain to settle after its peak
    const auto input = masterInput (n);
    const float masters[] = { 0.75f, 1.0f, 0.6f, 0.75f, 0.0f, 0.9f };
    for (bool skipping : { true, false })
    {
        auto p = Testing::makePrepared (48000.0, 512);
        StudioProcessorProbe::skipSilentBlocks (*p, skipping);
        Studio::MasterReference reference;
        reference.prepare (48000.0);
        auto heard = input, expected = input;
        int block = 0;
        Testing::inEveryBlockLength (n, [&] (int from, int length) {
            Testing::setParam (*p, "nq_master", masters[block++ % std::size (masters)]);
            const float master = p->parameters.getRawParameterValue ("nq_master")->load();
            StudioProcessorProbe::applyMaster (*p, heard.left.data() + from, heard.right.data() + from, length);
            reference.process (expected.left.data() + from, expected.right.data() + from, length, master);
        });
        Testing::expectSameBits (heard, expected, skipping ? "with shortcuts" : "without shortcuts");
    }
}

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "TestHelpers.h"

#include <gtest/gtest.h>

// Helpers for holding a vector kernel to its plain reference bit for bit.
namespace Testing
{
// Block lengths that meet every edge of the kernels' pieces: each length from 1 up past the longest
// vector and the 32- and 64-sample pieces, then odd lengths and lengths either side of larger
// powers of two. Run in turn, they also start blocks at every offset.
inline const std::vector<int>& blockLengths()
{
    static const std::vector<int> lengths = [] {
        std::vector<int> v;
        for (int n = 1; n <= 70; ++n)
            v.push_back (n);
        for (int n : { 95, 96, 97, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1001 })
            v.push_back (n);
        return v;
    }();
    return lengths;
}

// Runs total samples through `process (from, n)` in blocks of the lengths above, taken in turn.
template <typename Process>
void inEveryBlockLength (int total, Process&& process)
{
    const auto& lengths = blockLengths();
    for (int from = 0, b = 0; from < total; ++b)
    {
        const int n = std::min (lengths[(size_t) b % lengths.size()], total - from);
        process (from, n);
        from += n;
    }
}

// What a reference test plays: noise at a level, a silent stretch long enough for whole silent
// blocks, then the noise again; when poisoned, one sample that is no number.
inline std::vector<float> referenceInput (int n, float level, bool poisoned, unsigned seed = 11)
{
    auto v = noise (n, level, seed);
    std::fill (v.begin() + n / 3, v.begin() + n / 2, 0.0f);
    if (poisoned)
        v[(size_t) n / 4] = NAN;
    return v;
}

// The first place where two renders differ in their bits (a zero's sign included), or their length
// when they agree.
inline size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min (a.size(), b.size());
}

// Expects a render to carry exactly the reference's bits, naming the first sample that does not.
inline void expectSameBits (const std::vector<float>& heard, const std::vector<float>& expected, const std::string& what)
{
    const auto at = firstDifference (heard, expected);
    EXPECT_EQ (at, expected.size()) << what << ": sample " << at << " is " << heard[at] << " for " << expected[at];
}

inline void expectSameBits (const Stereo& heard, const Stereo& expected, const std::string& what)
{
    expectSameBits (heard.left, expected.left, what + ", left");
    expectSameBits (heard.right, expected.right, what + ", right");
}
} // namespace Testing

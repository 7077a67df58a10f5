#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The first place where two renders differ in their bits (a zero's sign included), or their length
// when they agree.
inline size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min (a.size(), b.size());
}
} // namespace Testing

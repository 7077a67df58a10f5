#pragma once

#include <array>
#include <atomic>

// Placeholder until the track strips land.
namespace Studio
{
struct TapeStrip
{
    std::array<std::atomic<float>*, 8> raw {};
    void reset() {}
};
}

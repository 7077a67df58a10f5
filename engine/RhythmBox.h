#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Placeholder until the rhythm box lands.
namespace Studio
{
struct RhythmSettings
{
    bool write = false;
    int instrument = 0, pattern = 0, kit = 0, variation = 0, fill = 0;
    float tempo = 120.0f, volume = 0.8f, tone = 0.6f;
};

class RhythmBox
{
public:
    void prepare (double) { displayStep.store (-1); }
    void pressStart (const RhythmSettings&) {}
    void pressStop (const RhythmSettings&) {}
    void process (const RhythmSettings&, float*, float*, int) {}

    // Pattern memory, pattern-major: eight patterns of five instrument words.
    std::array<std::array<std::atomic<uint32_t>, 5>, 8> patterns {};

    std::atomic<int> displayStep { -1 };
};
}

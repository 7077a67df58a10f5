#pragma once

#include <atomic>

// Placeholder until the spring reverb lands.
namespace Studio
{
class SpringReverb
{
public:
    void prepare (double) {}
    void process (const float*, float*, float*, int, float, float, float) { kick.exchange (0.0f); }

    std::atomic<float> kick { 0.0f };
};
}

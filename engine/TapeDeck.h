#pragma once

#include <atomic>

// Placeholder until the tape deck lands.
namespace Studio
{
struct TapeSettings
{
    float wow = 0.25f, flutter = 0.2f, hiss = 0.3f, saturation = 0.4f, wear = 0.2f, crosstalk = 0.2f,
          dropouts = 0.1f;
    bool noiseReduction = true;
    float pitch = 0.0f;
};

class TapeDeck
{
public:
    void prepare (double, int) {}
    void handleCommand (int) {}
    void process (float* const*, int, const TapeSettings&) {}
    void recordBlock (const float* const*, int, unsigned, const TapeSettings&) {}

    // Spin lock shared with the message thread's tape file operations.
    std::atomic<bool> lock { false };
    bool tryLock() { return ! lock.exchange (true, std::memory_order_acquire); }
    void unlock() { lock.store (false, std::memory_order_release); }
};
}

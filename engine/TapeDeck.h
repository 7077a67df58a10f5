/*
 * Holds four 16-bit tape tracks and transport fields that the audio thread and tape file
 * operations share under a spin lock. handleCommand sets the transport, process only publishes
 * transport and pause to atomics for display, recordBlock does nothing and prepare only stops the
 * speed.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

// Placeholder until the tape deck lands: the tape memory, the lock, the transport fields and the
// published values the tape files use, with simple bodies.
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
    TapeDeck() { blank(); }

    void prepare (double, int) { speed = 0.0; }
    void handleCommand (int command)
    {
        if (command == 1 || command == 2 || command == 3 || command == 5 || command == 6)
        {
            // Maps commands 1, 2, 3, 5, 6 to transport 1, 2, 0, 3, 4; other commands are ignored,
            // and any accepted one clears pause and locating.
            static constexpr int states[] = { 0, 1, 2, 0, 0, 3, 4 };
            transport = states[command];
            paused = false;
            locating = false;
        }
    }
    void process (float* const*, int, const TapeSettings&)
    {
        displayTransport.store (transport);
        displayPaused.store (paused);
    }
    void recordBlock (const float* const*, int, unsigned, const TapeSettings&) {}

    void blank()
    {
        // Each call replaces every track with a fresh zeroed buffer of 14,400,000 samples and
        // marks nothing recorded.
        for (auto& track : tracks)
            track.reset (new int16_t[14'400'000]());
        recordedLength.exchange (0);
    }

    void stop()
    {
        transport = 0;
        paused = false;
        locating = false;
    }

    // Tape files (TapeFiles.cpp).
    bool saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata);
    bool loadWav (const juce::File& file, juce::StringPairArray& metadata);

    std::array<std::unique_ptr<int16_t[]>, 4> tracks;

    // Spin lock shared with the message thread's tape file operations.
    juce::SpinLock lock;
    // Returns false at once when the lock is held, so the caller never waits.
    bool tryLock() { return lock.tryEnter(); }
    void unlock() { lock.exit(); }

    int transport = 0;
    bool paused = false;
    bool locating = false;
    double position = 0.0;
    double counterZero = 0.0;
    double speed = 0.0;
    double recordHead = 0.0;

    std::atomic<int64_t> recordedLength { 0 };
    std::atomic<double> counterSeconds { 0.0 };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<int> displayTransport { 0 };
    std::atomic<bool> displayPaused { false };
};
}

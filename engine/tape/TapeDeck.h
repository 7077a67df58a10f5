#pragma once

#include "dsp/Noise.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Studio
{
// The codes of the tape command ring: the transport keys 1 to 6, the counter buttons 7 and 8.
namespace TapeCommand
{
    enum : int
    {
        Play = 1,
        Record = 2,
        Stop = 3,
        Pause = 4,
        FastForward = 5,
        Rewind = 6,
        ReturnToZero = 7,
        ResetCounter = 8
    };
}

// What the transport is doing; pausing is a separate flag.
enum class TransportState : int { Stopped, Playing, Recording, FastForwarding, Rewinding };

// The tape's artefact settings of one block, read from the parameters at the start of the block.
struct TapeSettings
{
    float wow = 0.25f, flutter = 0.2f, hiss = 0.3f, saturation = 0.4f, wear = 0.2f, crosstalk = 0.2f,
          dropouts = 0.1f;
    bool noiseReduction = true;
    float pitch = 0.0f;
};

// The NQ-4 four-track cassette: the tape memory, its transport and motion, the playback with its
// artefacts and the record write. The audio thread works on it only while it holds `lock`
// (tried, never waited for); the message thread's tape file operations enter the lock for their
// whole duration. The published values are atomics that the desk reads without the lock.
class TapeDeck
{
public:
    static constexpr double tapeRate = 24000.0;
    static constexpr int trackLength = 14400000;   // 600 s at the tape rate
    static constexpr double tapeEnd = 14399996.0;  // the transport stops four samples before the end

    TapeDeck();
    ~TapeDeck() = default;

    // Zeroes the four tracks (allocating any that are missing) and the recorded length. Message
    // thread, under the lock (and from the constructor).
    void blank();
    void stop() noexcept;
    void prepare (double newHostRate, int blockSize);
    void handleCommand (int command) noexcept;
    void process (float* const* playback, int numSamples, const TapeSettings& settings);
    void recordBlock (const float* const* sources, int numSamples, unsigned mask, const TapeSettings& settings) noexcept;

    // Tape files (TapeFiles.cpp). Message thread.
    bool saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata);
    bool loadWav (const juce::File& file, juce::StringPairArray& metadata);

    // Zero-filled blocks of trackLength samples; a block whose allocation failed stays null and
    // then plays silence and takes no recording.
    std::array<juce::HeapBlock<int16_t>, 4> tracks;
    juce::SpinLock lock;

    double hostRate = 48000.0;
    double tapeStep = 0.5;
    int transport = 0;  // a TransportState
    bool paused = false;
    bool locating = false;
    double position = 0.0;
    double counterZero = 0.0;
    double speed = 0.0;
    double recordHead = 0.0;
    double wowPhaseA = 0.0, wowPhaseB = 0.0, flutterPhase = 0.0;
    double wowDepth = 1.0, wowTarget = 1.0;
    float flutterNoise = 0.0f;
    float headContact = 0.0f;
    float dropoutGain = 1.0f;
    XorShift32 noise { 0x01234567u };
    float recordGain[4] = {};
    float lastWritten[4] = {};
    float hissState[4] = {};
    float recordFilterState[4][4] = {};
    float wearFilterState[4][4] = {};
    float recordCoeffs[5] = {};
    float wearCoeffs[5] = {};
    float lastWear = -1.0f;
    std::vector<double> blockPositions;
    std::vector<double> blockSpeeds;

    std::atomic<int64_t> recordedLength { 0 };
    std::atomic<double> counterSeconds { 0.0 };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<int> displayTransport { 0 };
    std::atomic<bool> displayPaused { false };

private:
    void publish() noexcept;

    JUCE_DECLARE_NON_COPYABLE (TapeDeck)
};
} // namespace Studio

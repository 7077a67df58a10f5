#pragma once

#include <array>
#include <atomic>

namespace Studio
{
// Per-block values shared by the four strips.
struct StripCoefficients
{
    double sampleRate = 48000.0;
    float gain = 0.0f;   // 10 ms smoothing of gains and trim
    float meter = 0.0f;  // 300 ms VU follower
};

// One track strip of the NQ-4's mixer: trim, low and high shelves, reverb send, pan and fader.
// A track in the record mask passes its input through (pass-through mode); any other track plays
// its tape (playback mode).
struct TapeStrip
{
    static constexpr int numStrips = 4; // the mixer's strips, whose meters run together (runMeters)

    std::array<std::atomic<float>*, 8> raw {};  // the track's controls in TrackControl order
    std::array<float, 8> defaults {};           // their defaults, read in place of a value that is no number
    float lowCoeffs[5] = {};
    float highCoeffs[5] = {};
    float lowState[2] = {};
    float highState[2] = {};
    float lastLowDb = 1000.0f;
    float lastHighDb = 1000.0f;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float gainSend = 0.0f;
    float trimGain = 1.0f;
    float vuEnvelope = 0.0f;
    bool meterCleared = false; // the last block held a sample that was no finite number
    // Whether silent blocks leave out the meter's per-sample work (only the tests turn it off).
    bool skipWhenSilent = true;

    // Clears the filters and the meter for a new sample rate; the gains keep their values.
    void reset() noexcept;
    // Clears the filters' states and the meter.
    void clearMemory() noexcept;

    // The input choice (nearest integer of the raw value) and whether the track is in the record
    // mask: armed with an input other than Off.
    int input() const noexcept;
    bool inRecordMask() const noexcept;

    // Fader law, (level / 0.75)^2 x 0.8: also the gain of the track's bounce signal.
    float levelGain() const noexcept;

    // Runs one block but for the meter (runMeters). In pass-through mode `signal` holds the untrimmed
    // input and is replaced by the trimmed input (the record source); in playback mode it is the tape
    // playback and is only read. Adds into left, right and send and writes the bounce signal.
    void process (float* signal, bool passThrough, float* bounce, float* left, float* right, float* send,
                  int numSamples, const StripCoefficients& k) noexcept;

    // The four strips' VU meters over the block's signals, each strip's `signal` as its process left it.
    static void runMeters (std::array<TapeStrip, numStrips>& strips, const float* const* signals, int numSamples,
                           float c) noexcept;
    // The meter's reading.
    float meterLevel() const noexcept;
};
} // namespace Studio

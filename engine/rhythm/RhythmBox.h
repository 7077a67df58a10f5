#pragma once

#include "rhythm/DrumKits.h"
#include "rhythm/DrumPlayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Studio
{
// The rhythm command ring's commands: the Start and Stop keys. The ring carries them as their codes.
enum class RhythmCommand : int
{
    Start = 1,
    Stop = 2
};

// "gu_variation": which half of a pattern plays.
enum class Variation : int { A, B, AB };

// Fill-in choice ("gu_fillIn": "Off", "4", "8", "16") to bars per fill.
constexpr std::array<int, 4> fillChoices { 0, 4, 8, 16 };

// The rhythm box's parameters as one block sees them.
struct RhythmSettings
{
    bool write = false;
    int instrument = 0;
    int pattern = 0;
    int kit = 0;
    int variation = 0;
    int fillEvery = 0;
    double tempo = 120.0;
    float volume = 0.8f;
    float tone = 0.6f;
};

// A pattern word from its two halves, "x" a hit and anything else a rest: step k of A is bit k,
// step k of B bit 16 + k; characters past the sixteenth are ignored.
std::uint32_t patternWord (std::string_view a, std::string_view b);

constexpr int numPatterns = 8;

// The GU-16: eight patterns of five instruments played in sixteenth-note steps, or written one step
// per Start/Stop press in Write mode, through the drum player, a tone low-pass and the volume.
// Runs on the audio thread, apart from construction and prepare.
class RhythmBox
{
public:
    RhythmBox();

    // Every pattern word back to the factory patterns.
    void loadFactoryPatterns();

    // Renders the kit ROMs on the first call only (message thread, audio held off), then stops.
    void prepare (double newSampleRate);

    // ---- Audio thread ---------------------------------------------------------------------------
    void pressStart (const RhythmSettings& settings);
    void pressStop (const RhythmSettings& settings);

    // Adds the drums into left and right.
    void process (const RhythmSettings& settings, float* left, float* right, int numSamples);

    // ---- Shared with the message thread ---------------------------------------------------------
    // Pattern-major; shared with the saved state: only whole-word loads and stores and single
    // atomic or / and, so no word is ever torn and a press never undoes a restore.
    std::array<std::array<std::atomic<std::uint32_t>, numInstruments>, numPatterns> patterns {};

    // The step the Beat lamp shows, read by the desk: the step being played, the write position in
    // Write mode, -1 while stopped in Play mode.
    std::atomic<int> displayStep { -1 };

    // Off only to compare skipped silent blocks with full ones: the tone filter's and the drum
    // player's.
    void skipSilentBlocks (bool skip) noexcept;

private:
    // The tests' window on the working state below.
    friend struct RhythmBoxProbe;

    void press (const RhythmSettings& settings, bool hit);
    void followWritePosition (const RhythmSettings& settings);
    void playStep (const RhythmSettings& settings);
    void barLine (const RhythmSettings& settings);
    // Whether the drums are idle, giving their held output, and the tone filter holds still on it.
    bool toneHolds (float coeff) const noexcept;

    std::vector<Drumkit::KitRom> kitRoms;
    Drumkit::DrumPlayer player;
    double sampleRate = 48000.0;
    int currentKit = -1;
    int writeStep = 0;
    int writePattern = -1;
    int writeInstrument = -1;
    int writeVariation = -1;
    bool writing = false;
    bool running = false;
    int playPattern = 0;
    int step = 0;
    int bar = 0;
    int variationHalf = 0;
    double toNextStep = 0.0;
    float toneState[2] = {};
    bool skipWhenSilent = true;
    std::vector<float> drumLeft;
    std::vector<float> drumRight;
};
} // namespace Studio

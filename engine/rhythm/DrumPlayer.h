#pragma once

#include "rhythm/DrumKits.h"

#include <array>
#include <cmath>
#include <vector>

namespace Drumkit
{
// Whether one step of the one-pole `state += (input - state) * coeff` leaves the state as it is, bit
// for bit. A tail that has decayed into the smallest floats stops moving there, as zero does; a
// negative zero does not hold (the step makes it positive).
inline bool onePoleHolds (float state, float input, float coeff) noexcept
{
    return state + (input - state) * coeff == state && ! (state == 0.0f && std::signbit (state));
}

// Where each slot sits in the stereo mix, -1 left to +1 right.
constexpr std::array<float, numSlots> kPan { 0.0f, 0.05f, -0.1f, 0.05f, 0.25f, 0.25f, 0.25f, -0.35f,
                                             -0.1f, 0.2f, -0.3f, 0.35f, 0.3f, -0.3f, 0.35f, -0.25f };

// Plays hits from one kit ROM at the ROM's own rate (nearest earlier sample, no interpolation), up to
// 32 at a time, with an optional low-pass over the mix against the steps of the low-rate samples.
// Audio thread only, apart from prepare.
class DrumPlayer
{
public:
    struct Voice
    {
        const std::vector<float>* sample = nullptr;
        double position = 0.0;
        double increment = 1.0;
        float gain = 0.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
        float envelope = 1.0f;
        float fadeStep = 0.0f; // taken from the envelope each sample while a cut hit fades; 0 = not fading
        int slot = -1;
        bool active = false;
    };

    void prepare (double newSampleRate);

    // Hits already sounding keep the kit they were started from; the mix filter follows at once.
    void setKit (const KitRom* newRom, bool filter);

    void trigger (int slot, float gain, float semitones);

    // Adds the voices into left and right (the caller clears them), then filters the mix.
    void process (float* left, float* right, int numSamples);

    // Whether nothing sounds: no hit playing, and the filter holds still on silence.
    bool isIdle() const noexcept;

    // What every sample of a block gives while the player is idle.
    float heldLeft() const noexcept { return filterOn ? filterState[1] : 0.0f; }
    float heldRight() const noexcept { return filterOn ? filterState[3] : 0.0f; }

    std::array<Voice, 32> voices {};
    const KitRom* rom = nullptr;
    double sampleRate = 48000.0;
    bool filterOn = true;
    float filterCoeff = 1.0f;
    float filterState[4] = {};
    int nextVoice = 0;
    bool skipWhenSilent = true; // off only to compare skipped blocks with full ones
};
} // namespace Drumkit

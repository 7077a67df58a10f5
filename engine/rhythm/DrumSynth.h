#pragma once

#include "dsp/Biquad.h"

#include <cstdint>
#include <vector>

namespace Drumkit
{
// Sample rate of every slot source, whatever the kit's ROM rate.
constexpr double kSourceRate = 48000.0;

// One transposed-direct-form-II biquad of the Audio EQ Cookbook at 48 kHz, shared by the slot
// recipes and the kit's anti-alias low-pass. Centre and cutoff frequencies are limited to 10..21600 Hz.
struct Biquad
{
    static Biquad lowPass (float cutoff);
    static Biquad highPass (float cutoff);
    static Biquad bandPass (float centre, float q);

    float process (float x) { return Studio::runSection (coeffs.data(), state, x); }

    Studio::SectionCoeffs<float> coeffs { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float state[2] = {};
};

// The raw 48 kHz sound of one of a kit's 16 slots, before the kit normalises, filters, resamples and
// quantises it. tune, decay and noise are the kit's values for the slot (1.0 each in a neutral kit);
// seed is the first state of the slot's noise. A slot outside 0..15 gives an empty vector.
std::vector<float> renderSlot (int slot, float tune, float decay, float noise, std::uint32_t seed);
} // namespace Drumkit

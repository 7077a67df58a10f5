#pragma once

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

// The Q580's curves: how its panel values turn into what the voice plays and what the value texts
// show. The voice, the synthesizer stage and the texts all read them here, so a text always names
// what is heard. Each keeps the exact arithmetic the sound was made with: a change here changes the
// sound.
namespace Q580
{
// The frequency of a pitch in octaves (volts per octave): 5.0 is A at 440 Hz. Float for the cutoffs,
// the repeat clock and the texts; double for the oscillators.
inline float pitchHz (float w) { return 440.0f * std::exp2 (w - 5.0f); }
inline double pitchHz (double w) { return 440.0 * std::exp2 (w - 5.0); }

// The pitch of a MIDI note: note 69 is 5.0, a semitone a twelfth.
inline float notePitch (int note) { return (float) (note - 69) / 12.0f + 5.0f; }

// The nearest of a stepped knob's positions 0..last to x, halves to the even one. A value that is no
// number reads as position 0; holding x to the range first keeps the rounding within int.
inline int knobPosition (float x, int last)
{
    return Studio::roundHalfEven (x > 0.0f ? std::min (x, (float) last) : 0.0f);
}

// The Scale knob's position 0..5 (its range 1.2..9.6 reaches 1..5): the foot marks 32' .. 2'.
inline int scalePosition (float scale) { return knobPosition (scale / 10.0f * 5.0f, 5); }

// The whole octaves the Scale knob adds to the pitch: position 3 (8') plays as written.
inline float octaveShift (float scale) { return (float) (scalePosition (scale) - 3); }

// The Mode knob's position 0..4 over its range 0..10: the Mode of the oscillators.
inline int modePosition (float mode) { return knobPosition (mode / 10.0f * 4.0f, 4); }

// A two-position switch (the tabs Expand to Port.) is on when its value is nearer the top of its range.
inline bool switchOn (float v, float minValue, float maxValue) { return std::abs (v - minValue) > std::abs (v - maxValue); }

// The pulse offset of Square mode: the narrow pulse (width 0.25) while "Square as pulse" is on.
inline float pulseOffset (float squarePulse) { return squarePulse >= 0.5f ? -5.0f : 0.0f; }

// The pulse's width from its offset, kept clear of the ends so both halves always sound.
inline double pulseWidth (float offset) { return std::clamp ((double) (offset / 20.0f + 0.5f), 0.02, 0.98); }

// The repeat clock's ticks per second from the Rpt. rate knob, on the pitch scale; a repeat cycle
// is ten ticks, so the knob's text shows a tenth of it.
inline float repeatTicksPerSecond (float rate) { return pitchHz (rate); }
inline float repeatCyclesPerSecond (float rate) { return repeatTicksPerSecond (rate) * 0.1f; }

// The vibrato's rate in Hz from the Vib speed knob (0.006..0.01).
inline float vibSpeedHz (float speed) { return 1000.0f * speed; }

// The vibrato's swing in cents either way with the vibrato tab fully on: a quarter of the depth
// in octaves.
inline float vibDepthCents (float depth) { return depth * 0.25f * 1200.0f; }

// The vibrato's delay in seconds from the Delay knob (its position -1 is no delay).
inline float vibDelaySeconds (float delay) { return std::max (delay, 0.0f) * 0.1f; }

// The attack and decay times in seconds from their knobs: a cubic, from 2 ms at 0 to 5 s at 10.
inline float knobTime (float knob)
{
    const float k = std::max (knob, 0.0f);
    return k * k * k / 200.0f + 0.002f;
}

// The glide's time constant in seconds from the Port. time knob: a square, up to one second.
inline float glideTime (float portaTime) { return portaTime * portaTime * 0.01f; }

// The sustain tab: on from the middle of the Sustain knob's travel, which then sets the held level.
inline bool sustainOn (float sustain) { return sustain >= 4.5f; }
inline float sustainLevel (float sustain) { return sustain * 0.1f; }

// The filters' damping k from the Expand knob: Q from 0.9 at 1 to about 3.96 at 6.5.
inline float damping (float expand)
{
    const float e = std::max (expand, 0.0f);
    return 1.0f / (0.9f * std::sqrt (std::max (1.0f, (e * e * 0.4f + 0.5f) / 0.9f)));
}

// Scales of the tabs that act by degree (0..10 each, Bend then scaled to its steps in octaves).
inline float repeatDepth (float repeat) { return repeat * 0.1f; }
inline float bendDepth (float bend) { return 0.5f * 0.3f * (bend * 0.1f); }
inline double vibratoScale (float vibrato, float depth)
{
    return 5.0 * (double) (vibrato * 0.1f) * (double) (depth * 0.1f);
}
} // namespace Q580

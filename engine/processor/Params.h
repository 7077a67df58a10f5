#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace Studio
{
// One of the synthesizer's 18 panel parameters.
struct SynthParam
{
    const char* id;
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
};

// The stages read the raw parameter values through arrays of pointers; each unit names its indices
// here, beside its list of IDs, each index named as its ID ends.

// The synthesizer's rows: its 18 panel parameters in the order of q580Params (shared with the presets,
// the panel and the program display), then the two that StudioProcessor::q580Raw holds past the table.
namespace Q580Row
{
    enum : int
    {
        upper, lower, attack, decay, scale, mode, expand, bright, sustain, bend, repeat, vibrato, vibDelay,
        porta, repeatRate, vibSpeed, vibDepth, portaTime,
        tableSize,                // the rows of q580Params
        squarePulse = tableSize,  // Q580Id::squarePulse
        octave,                   // Q580Id::octave
        rawSize                   // the rows of q580Raw
    };
}

// The synthesizer's panel parameters in panel order, one row per Q580Row.
extern const std::array<SynthParam, Q580Row::tableSize> q580Params;

// A raw parameter value as the audio thread reads it, once per block. A value that is not a finite
// number (a host or the desk can set one through the parameter) reads as the parameter's default,
// so it never reaches a unit's state.
template <size_t size>
float rawValue (const std::array<std::atomic<float>*, size>& raw, const std::array<float, size>& defaults,
                int index) noexcept
{
    const float value = raw[(size_t) index]->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : defaults[(size_t) index];
}

// The synthesizer's parameters past its panel table.
namespace Q580Id
{
    constexpr const char* octave = "q580_octave";             // the keyboard's octave
    constexpr const char* travelerLugs = "q580_travelerLugs"; // the panel's knob tops
    constexpr const char* squarePulse = "q580_squarePulse";   // Square mode as a pulse
}

// The GU-16's raw parameters.
namespace RhythmParam
{
    enum : int { mode, instrument, pattern, kit, variation, fillIn, tempo, volume, tone, count };
}
constexpr std::array<const char*, RhythmParam::count> rhythmIds {
    "gu_mode", "gu_instrument", "gu_pattern", "gu_kit", "gu_variation", "gu_fillIn", "gu_tempo", "gu_volume", "gu_tone"
};

// The YB-1's raw parameters.
namespace ChorusParam
{
    enum : int { on, mode, rate, depth, count };
}
constexpr std::array<const char*, ChorusParam::count> chorusIds { "yb_on", "yb_mode", "yb_rate", "yb_depth" };

// The HY-2's raw parameters.
namespace ReverbParam
{
    enum : int { dwell, tone, mix, count };
}
constexpr std::array<const char*, ReverbParam::count> reverbIds { "hy_dwell", "hy_tone", "hy_mix" };

// The NQ-4's raw parameters other than the tracks' (those are TrackControl, per strip).
namespace TapeParam
{
    enum : int
    {
        master, monitor, liveQ580Send, liveDrumSend, nr, pitch, wow, flutter, hiss, saturation, wear, crosstalk,
        dropouts, count
    };
}
constexpr std::array<const char*, TapeParam::count> tapeIds {
    "nq_master", "nq_monitor", "nq_liveQ580Send", "nq_liveDrumSend", "nq_nr", "nq_pitch", "nq_wow", "nq_flutter",
    "nq_hiss", "nq_saturation", "nq_wear", "nq_crosstalk", "nq_dropouts"
};

enum class TrackControl : int { Input, Arm, Trim, High, Low, Send, Pan, Level };
constexpr int numTrackControls = 8;

enum class TrackInput : int { Off, Synth, Drums, Bounce };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// A 0..1 parameter shown as a percentage.
std::unique_ptr<juce::AudioParameterFloat> level (const juce::String& id, const juce::String& name, float defaultValue);

// "nq1_input" .. "nq4_level".
juce::String trackId (int track, TrackControl control);

juce::String q580Text (int row, float value);
juce::String hz (float frequency);
juce::String timeText (float seconds);

// Value texts of the other parameter kinds, shared with the desk.
juce::String percentText (float value);
juce::String decibelText (float value);
juce::String panText (float value);
juce::String tempoText (float value);
juce::String tapePitchText (float value);
} // namespace Studio

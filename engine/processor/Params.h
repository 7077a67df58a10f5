#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

// The synthesizer's panel parameters in panel order; the row index is shared with presets and the panel.
extern const std::array<SynthParam, 18> q580Params;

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

/*
 * Builds the studio's parameter layout and the texts its values are shown with. q580Params gives
 * the synthesizer's 18 panel rows (ID, name, range, default), and createLayout turns each row into
 * a float parameter whose text comes from q580Text for that row. It then adds the synthesizer's
 * octave and switches, the GU-16, YB-1 and HY-2 controls, eight controls for each of the four NQ-4
 * strips, and the tape deck's own controls. Small helpers wrap the framework's parameter types
 * under version-1 IDs, and the text functions turn raw values into Hz, times, percentages,
 * decibels, pan positions, tempo and tape pitch.
 */
#include "processor/Params.h"
#include "rhythm/DrumKits.h"
#include "synth/Q580Curves.h"
#include "tape/TapeDeck.h"

#include <cmath>

namespace Studio
{
// Rows must stay in Q580Row's order, because q580Text, the switch test and the presets all index
// this table by row; each entry is ID, name, minimum, maximum and default.
const std::array<SynthParam, Q580Row::tableSize> q580Params { {
    { "q580_upper", "Traveler upper", 0.0f, 10.0f, 0.0f },
    { "q580_lower", "Traveler lower", 0.0f, 10.0f, 5.2f },
    { "q580_attack", "Attack", 0.0f, 10.0f, 0.1f },
    { "q580_decay", "Decay", 0.0f, 10.0f, 6.5f },
    { "q580_scale", "Scale", 1.2f, 9.6f, 4.739671f },
    { "q580_mode", "Mode", 0.0f, 10.0f, 3.694262f },
    { "q580_expand", "Expand", 1.0f, 6.5f, 6.5f },
    { "q580_bright", "Bright", 0.0f, 8.0f, 8.0f },
    { "q580_sustain", "Sustain", 0.0f, 9.0f, 0.0f },
    { "q580_bend", "Bend", 0.0f, 10.0f, 0.0f },
    { "q580_repeat", "Repeat", 0.0f, 10.0f, 0.0f },
    { "q580_vibrato", "Vibrato", 0.0f, 10.0f, 0.0f },
    { "q580_vibDelay", "Delay", -1.0f, 10.0f, -1.0f },
    { "q580_porta", "Port.", 0.0f, 10.0f, 0.0f },
    { "q580_repeatRate", "Rpt. rate", 0.5f, 4.0f, 2.6f },
    { "q580_vibSpeed", "Vib speed", 0.006f, 0.01f, 0.0093f },
    { "q580_vibDepth", "Vib depth", 0.0f, 0.7f, 0.245f },
    { "q580_portaTime", "Port. time", 0.0f, 10.0f, 6.4f },
} };

namespace
{
    // Both tables are indexed by a TrackControl's integer value, so their order must follow that
    // enum; the names build parameter IDs and the titles build display names.
    const char* const trackControlNames[] = { "input", "arm", "trim", "high", "low", "send", "pan", "level" };
    const char* const trackControlTitles[] = { "Input", "Rec", "Trim", "High", "Low", "Reverb send", "Pan", "Fader" };
    // Read at the index Q580::scalePosition returns, so that index must stay within these six
    // entries; modes below must likewise cover every index Q580::modePosition returns.
    const char* const feet[] = { "32'", "32'", "16'", "8'", "4'", "2'" };
    const char* const modes[] = { "I Sine", "II Saw", "III Square", "IV Saw + detune", "V Saw + fifth" };

    // Nearest integer with halves to the even neighbour, as the framework rounds.
    int integer (double x) { return juce::roundToInt (x); }
    // Always prints exactly the given number of decimals, so fixed (2.5f, 2) gives "2.50".
    juce::String fixed (float x, int decimals) { return juce::String ((double) x, decimals); }

    // The framework's default number form: at most six significant digits, no trailing zeros.
    juce::String general (float x) { return juce::String ((double) x); }

    // Every parameter in the layout carries version hint 1.
    juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

    // An interval of 0 makes the range continuous and the skew of 1 keeps it linear; the text
    // callback drops the framework's maximum-length argument and formats the value alone.
    std::unique_ptr<juce::AudioParameterFloat> floatParam (const juce::String& id,
                                                           const juce::String& name,
                                                           float minValue,
                                                           float maxValue,
                                                           float interval,
                                                           float defaultValue,
                                                           std::function<juce::String (float)> text)
    {
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float v, int) { return text (v); });
        return std::make_unique<juce::AudioParameterFloat> (pid (id),
                                                            name,
                                                            juce::NormalisableRange<float> (minValue, maxValue, interval, 1.0f),
                                                            defaultValue,
                                                            attributes);
    }

    std::unique_ptr<juce::AudioParameterChoice> choice (const juce::String& id,
                                                        const juce::String& name,
                                                        const juce::StringArray& choices,
                                                        int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterBool> boolean (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue);
    }
} // namespace

juce::String hz (float x)
{
    if (x < 10.0f)
        return fixed (x, 2) + " Hz";
    if (x < 1000.0f)
        return fixed (x, 1) + " Hz";
    return fixed (x / 1000.0f, 2) + " kHz";
}

juce::String timeText (float x)
{
    if (x < 1.0f)
        return juce::String (integer (x * 1000.0f)) + " ms";
    return fixed (x, 2) + " s";
}

// Rows with a physical unit pass the raw knob value through their Q580 curve before formatting, so
// the text shows the sound's value and not the knob's position.
juce::String q580Text (int row, float v)
{
    switch (row)
    {
        case Q580Row::upper:
        case Q580Row::lower:
            return hz (Q580::pitchHz (v));
        case Q580Row::attack:
        case Q580Row::decay:
            return timeText (Q580::knobTime (v));
        case Q580Row::scale:
            return feet[Q580::scalePosition (v)];
        case Q580Row::mode:
            return modes[Q580::modePosition (v)];
        case Q580Row::repeatRate:
            return hz (Q580::repeatCyclesPerSecond (v));
        case Q580Row::vibSpeed:
            return hz (Q580::vibSpeedHz (v));
        case Q580Row::vibDepth:
            return "+/-" + general (Q580::vibDepthCents (v)) + " cents";
        case Q580Row::portaTime:
            return timeText (Q580::glideTime (v));
        default:
            break;
    }
    // The switches, Expand to Port., show which end they are nearer.
    if (row >= Q580Row::expand && row <= Q580Row::porta)
    {
        // Each switch is judged against its own row's range, because the rows' endpoints differ
        // (Expand runs from 1 to 6.5, Delay from -1 to 10).
        const auto& p = q580Params[(size_t) row];
        return Q580::switchOn (v, p.minValue, p.maxValue) ? "On" : "Off";
    }
    // Any row outside the table, such as a negative one, gets an empty text.
    return {};
}

// The value is scaled and rounded to a whole percentage: 0.75 gives "75%".
juce::String percentText (float v) { return juce::String (integer (v * 100.0f)) + "%"; }

juce::String decibelText (float v) { return (v > 0.0f ? "+" : "") + fixed (v, 1) + " dB"; }

juce::String panText (float v)
{
    // Values within 0.01 of centre read as "C", so 0.004 shows "C" while -0.3 shows "L30".
    if (std::abs (v) < 0.01f)
        return "C";
    return (v < 0.0f ? "L" : "R") + juce::String (integer (std::abs (v) * 100.0f));
}

juce::String tempoText (float v) { return fixed (v, 1) + " BPM"; }

// The raw -1..1 range is shown times ten, so 0.25 gives "+2.5%" and the ends read as 10 percent
// either way.
juce::String tapePitchText (float v) { return (v > 0.0f ? "+" : "") + fixed (v * 10.0f, 1) + "%"; }

std::unique_ptr<juce::AudioParameterFloat> level (const juce::String& id, const juce::String& name, float defaultValue)
{
    // The range is 0 to 1 and continuous.
    return floatParam (id, name, 0.0f, 1.0f, 0.0f, defaultValue, percentText);
}

juce::String trackId (int track, TrackControl control)
{
    // The track is zero-based and shown one-based: track 0 with Input gives "nq1_input".
    return "nq" + juce::String (track + 1) + "_" + trackControlNames[(int) control];
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int row = 0; row < (int) q580Params.size(); ++row)
    {
        const auto& p = q580Params[(size_t) row];
        // Each name gets the "Q580 " prefix, and the lambda captures row by value so that every
        // parameter's text uses its own row.
        layout.add (floatParam (p.id, juce::String ("Q580 ") + p.name, p.minValue, p.maxValue, 0.0f, p.defaultValue,
                                [row] (float v) { return q580Text (row, v); }));
    }
    // The octave is an integer from -2 to 2 with 0 as its default.
    layout.add (std::make_unique<juce::AudioParameterInt> (pid (Q580Id::octave), "Q580 Keyboard octave", -2, 2, 0));
    layout.add (boolean (Q580Id::travelerLugs, "Q580 Traveler knobs with lugs", true));
    layout.add (boolean (Q580Id::squarePulse, "Q580 Square as pulse", false));

    layout.add (choice (rhythmIds[RhythmParam::mode], "GU-16 Mode", { "Play", "Write" }, 0));
    layout.add (choice (rhythmIds[RhythmParam::instrument], "GU-16 Instrument", { "Kick", "Snare", "Hat 1", "Hat 2", "Cymbal" }, 0));
    layout.add (choice (rhythmIds[RhythmParam::pattern], "GU-16 Pattern", { "1", "2", "3", "4", "5", "6", "7 (12 steps)", "8 (12 steps)" }, 0));
    juce::StringArray kitNames; // the kits the rhythm box can select, in its order
    // guKits lists indexes into the factory kits, so choice index i stands for kit guKits[i].
    for (int kit : guKits)
        kitNames.add (Drumkit::factoryKits()[(size_t) kit].name);
    layout.add (choice (rhythmIds[RhythmParam::kit], "GU-16 Sound", kitNames, 0));
    layout.add (choice (rhythmIds[RhythmParam::variation], "GU-16 Variation", { "A", "B", "A+B" }, 0));
    layout.add (choice (rhythmIds[RhythmParam::fillIn], "GU-16 Fill-in", { "Off", "4", "8", "16" }, 0));
    // The tempo runs from 40 to 240 BPM in steps of 0.1 and starts at 120.
    layout.add (floatParam (rhythmIds[RhythmParam::tempo], "GU-16 Tempo", 40.0f, 240.0f, 0.1f, 120.0f, tempoText));
    layout.add (level (rhythmIds[RhythmParam::volume], "GU-16 Volume", 0.8f));
    layout.add (level (rhythmIds[RhythmParam::tone], "GU-16 Tone", 0.6f));

    layout.add (boolean (chorusIds[ChorusParam::on], "YB-1 On", false));
    layout.add (choice (chorusIds[ChorusParam::mode], "YB-1 Mode", { "Chorus", "Phaser" }, 0));
    layout.add (level (chorusIds[ChorusParam::rate], "YB-1 Rate", 0.35f));
    layout.add (level (chorusIds[ChorusParam::depth], "YB-1 Depth", 0.6f));

    layout.add (level (reverbIds[ReverbParam::dwell], "HY-2 Dwell", 0.45f));
    layout.add (level (reverbIds[ReverbParam::tone], "HY-2 Tone", 0.5f));
    layout.add (level (reverbIds[ReverbParam::mix], "HY-2 Mix", 0.6f));

    // The first track records the drums, the second and third the synthesizer, and the fourth the
    // bounce; these are TrackInput values used as choice indexes, so that enum's order must match
    // the Input choices below.
    const int inputDefaults[TapeDeck::numTracks] = { (int) TrackInput::Drums, (int) TrackInput::Synth, (int) TrackInput::Synth,
                                                     (int) TrackInput::Bounce };
    for (int t = 0; t < TapeDeck::numTracks; ++t)
    {
        // For t = 0 and Send this gives "NQ-4 1 Reverb send".
        const auto name = [t] (TrackControl c) { return "NQ-4 " + juce::String (t + 1) + " " + trackControlTitles[(int) c]; };
        // Trim, High and Low share one form: -12 to +12 dB in 0.1 dB steps, starting at 0.
        const auto decibels = [&] (TrackControl c) {
            return floatParam (trackId (t, c), name (c), -12.0f, 12.0f, 0.1f, 0.0f, decibelText);
        };
        layout.add (choice (trackId (t, TrackControl::Input), name (TrackControl::Input), { "Off", "Q580", "Drums", "Bounce" }, inputDefaults[t]));
        layout.add (boolean (trackId (t, TrackControl::Arm), name (TrackControl::Arm), false));
        layout.add (decibels (TrackControl::Trim));
        layout.add (decibels (TrackControl::High));
        layout.add (decibels (TrackControl::Low));
        layout.add (level (trackId (t, TrackControl::Send), name (TrackControl::Send), 0.15f));
        // Pan is continuous from -1 (left) to 1 (right) and starts at centre.
        layout.add (floatParam (trackId (t, TrackControl::Pan), name (TrackControl::Pan), -1.0f, 1.0f, 0.0f, 0.0f, panText));
        layout.add (level (trackId (t, TrackControl::Level), name (TrackControl::Level), 0.75f));
    }

    layout.add (level (tapeIds[TapeParam::master], "NQ-4 Master", 0.75f));
    layout.add (level (tapeIds[TapeParam::monitor], "NQ-4 Monitor (live)", 0.8f));
    layout.add (level (tapeIds[TapeParam::liveQ580Send], "NQ-4 Live Q580 reverb send", 0.3f));
    layout.add (level (tapeIds[TapeParam::liveDrumSend], "NQ-4 Live drums reverb send", 0.1f));
    layout.add (boolean (tapeIds[TapeParam::nr], "NQ-4 Noise reduction", true));
    // The tape pitch is continuous over -1..1 and starts at 0; tapePitchText shows it as percent.
    layout.add (floatParam (tapeIds[TapeParam::pitch], "NQ-4 Pitch", -1.0f, 1.0f, 0.0f, 0.0f, tapePitchText));
    layout.add (level (tapeIds[TapeParam::wow], "NQ-4 Wow", 0.25f));
    layout.add (level (tapeIds[TapeParam::flutter], "NQ-4 Flutter", 0.2f));
    layout.add (level (tapeIds[TapeParam::hiss], "NQ-4 Hiss", 0.3f));
    layout.add (level (tapeIds[TapeParam::saturation], "NQ-4 Saturation", 0.4f));
    layout.add (level (tapeIds[TapeParam::wear], "NQ-4 Head wear", 0.2f));
    layout.add (level (tapeIds[TapeParam::crosstalk], "NQ-4 Crosstalk", 0.2f));
    layout.add (level (tapeIds[TapeParam::dropouts], "NQ-4 Dropouts", 0.1f));
    return layout;
}
} // namespace Studio

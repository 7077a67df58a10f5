/*
 * Checks the processor's parameter layout and value texts against tables kept here. The text
 * functions are tried directly, each case carrying a lambda, and then again through the parameters
 * the processor builds, so each parameter must be wired to its matching text function. An 82-row
 * table pins each parameter's order, identifier, name, class, range, step, default and default
 * text. Further checks tie the named index constants and the raw value pointers to the same
 * identifiers.
 */
#include "processor/Params.h"
#include "processor/StudioProcessor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace
{
// One value-text case. With its non-alphanumeric characters dropped, what becomes the test name,
// so every what must stay unique after that stripping; text is only called inside the test body.
struct TextCase
{
    const char* what;
    std::function<juce::String()> text;
    const char* expected;
};

// Shorthand for the Q580 text of a row of q580Params, in the order of the table below: row 4 is
// scale, 5 mode, 6 expand, 12 vibrato delay, 16 vibrato depth.
juce::String q580 (int row, float v) { return Studio::q580Text (row, v); }

const TextCase textCases[] = {
    { "scale half way goes to the even footage", [] { return q580 (4, 5.0f); }, "16'" },
    { "scale minimum", [] { return q580 (4, 1.2f); }, "32'" },
    { "scale maximum", [] { return q580 (4, 9.6f); }, "2'" },
    { "mode minimum", [] { return q580 (5, 0.0f); }, "I Sine" },
    { "mode maximum", [] { return q580 (5, 10.0f); }, "V Saw + fifth" },
    { "vibrato delay at minimum", [] { return q580 (12, -1.0f); }, "Off" },
    { "vibrato delay at maximum", [] { return q580 (12, 10.0f); }, "On" },
    { "tab exactly half way", [] { return q580 (12, 4.5f); }, "Off" },
    { "tab above half way", [] { return q580 (6, 3.8f); }, "On" },
    { "attack at 0", [] { return q580 (2, 0.0f); }, "2 ms" },
    { "attack at 10", [] { return q580 (2, 10.0f); }, "5.00 s" },
    { "decay below 0 counts as 0", [] { return q580 (3, -3.0f); }, "2 ms" },
    { "traveler at 3", [] { return q580 (0, 3.0f); }, "110.0 Hz" },
    { "traveler at 10", [] { return q580 (1, 10.0f); }, "14.08 kHz" },
    { "traveler at 0", [] { return q580 (0, 0.0f); }, "13.8 Hz" },
    { "repeat rate at 5", [] { return q580 (14, 5.0f); }, "44.0 Hz" },
    { "repeat rate at 0.5", [] { return q580 (14, 0.5f); }, "1.94 Hz" },
    { "vibrato speed default", [] { return q580 (15, 0.0093f); }, "9.30 Hz" },
    { "vibrato speed maximum", [] { return q580 (15, 0.01f); }, "10.0 Hz" },
    { "vibrato depth default", [] { return q580 (16, 0.245f); }, "+/-73.5 cents" },
    { "vibrato depth maximum", [] { return q580 (16, 0.7f); }, "+/-210 cents" },
    { "vibrato depth 0", [] { return q580 (16, 0.0f); }, "+/-0 cents" },
    { "portamento time default", [] { return q580 (17, 6.4f); }, "410 ms" },
    { "portamento time maximum", [] { return q580 (17, 10.0f); }, "1.00 s" },
    { "hz at 1000", [] { return Studio::hz (1000.0f); }, "1.00 kHz" },
    { "hz just under 10", [] { return Studio::hz (9.994f); }, "9.99 Hz" },
    { "time at 2 ms", [] { return Studio::timeText (0.002f); }, "2 ms" },
    { "time at 1.25 s", [] { return Studio::timeText (1.25f); }, "1.25 s" },
    { "percent", [] { return Studio::percentText (0.8f); }, "80%" },
    { "percent of 0", [] { return Studio::percentText (0.0f); }, "0%" },
    { "percent of 1", [] { return Studio::percentText (1.0f); }, "100%" },
    { "decibels positive", [] { return Studio::decibelText (3.0f); }, "+3.0 dB" },
    { "decibels negative", [] { return Studio::decibelText (-1.5f); }, "-1.5 dB" },
    { "decibels zero has no sign", [] { return Studio::decibelText (0.0f); }, "0.0 dB" },
    { "tempo", [] { return Studio::tempoText (120.0f); }, "120.0 BPM" },
    { "pan near centre", [] { return Studio::panText (0.004f); }, "C" },
    { "pan just left", [] { return Studio::panText (-0.01f); }, "L1" },
    { "pan left", [] { return Studio::panText (-0.5f); }, "L50" },
    { "pan right", [] { return Studio::panText (0.25f); }, "R25" },
    { "pan hard right", [] { return Studio::panText (1.0f); }, "R100" },
    { "tape pitch up", [] { return Studio::tapePitchText (0.35f); }, "+3.5%" },
    { "tape pitch down", [] { return Studio::tapePitchText (-1.0f); }, "-10.0%" },
    { "tape pitch centre", [] { return Studio::tapePitchText (0.0f); }, "0.0%" },
};

class ValueText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (ValueText, ReadsAsTheDeskShowsIt)
{
    // what is added to the failure message so that a mismatch names its case.
    EXPECT_EQ (GetParam().text(), juce::String (GetParam().expected)) << GetParam().what;
}

// GoogleTest names may hold only letters, digits and underscores, so the generator keeps just
// letters and digits: "pan just left" becomes panjustleft. Two cases that differ only in spaces or
// punctuation would give the same name, and instantiation would fail.
INSTANTIATE_TEST_SUITE_P (Params, ValueText, ::testing::ValuesIn (textCases), [] (const auto& testInfo) {
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which a plain char
    // could pass as a negative value.
    for (const char* c = testInfo.param.what; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
});

// Reads a parameter's text for a plain value. The value is mapped into 0..1 by the parameter's own
// range and handed back to getText, so the text comes from the value as the parameter itself holds
// it. The id must name an existing parameter.
juce::String textOf (StudioProcessor& p, const juce::String& id, float value, int maxLength = 1024)
{
    auto* param = p.parameters.getParameter (id);
    return param->getText (param->convertTo0to1 (value), maxLength);
}

// Checks the same texts as the direct cases, reached through the parameters the processor builds.
// Choice parameters read their choice names: nq1_input at 2 reads Drums from
// Off|Q580|Drums|Bounce, and gu_pattern at 6 reads its seventh entry.
TEST (Params, ParametersUseTheirValueTexts)
{
    StudioProcessor p;
    EXPECT_EQ (textOf (p, "q580_upper", 3.0f), "110.0 Hz");
    EXPECT_EQ (textOf (p, "q580_vibDepth", 0.245f), "+/-73.5 cents");
    EXPECT_EQ (textOf (p, "gu_tempo", 120.0f), "120.0 BPM");
    EXPECT_EQ (textOf (p, "gu_volume", 0.8f), "80%");
    EXPECT_EQ (textOf (p, "nq2_trim", 3.0f), "+3.0 dB");
    EXPECT_EQ (textOf (p, "nq3_pan", -0.5f), "L50");
    EXPECT_EQ (textOf (p, "nq_pitch", -1.0f), "-10.0%");
    EXPECT_EQ (textOf (p, "nq1_input", 2.0f), "Drums");
    EXPECT_EQ (textOf (p, "nq2_input", 1.0f), "Q580");
    EXPECT_EQ (textOf (p, "gu_pattern", 6.0f), "7 (12 steps)");
    // The framework's maximum length is ignored.
    EXPECT_EQ (textOf (p, "q580_scale", 9.6f, 1), "2'");
    // A limit of 2 still yields all three characters.
    EXPECT_EQ (textOf (p, "nq1_level", 0.75f, 2), "75%");
}

// The whole parameter table: kind, range, step, default, name, choices and the text of the default.
struct ParamRow
{
    juce::String id, name;
    char kind; // 'f' float, 'i' integer, 'b' boolean, 'c' choice
    // Plain range, step (0 for a continuous float) and default, compared as floats.
    float minValue, maxValue, interval, defaultValue;
    juce::String choices; // '|' between choice texts
    // The text the parameter gives for its own default value through getText.
    juce::String defaultText;
};

// Builds the expected table in the processor's parameter order: the Q580 rows, then the GU-16,
// YB-1 and HY-2 rows, then eight rows for each of the four tape tracks, then the tape deck rows.
// That puts 37 rows before the first track and 82 in all.
std::vector<ParamRow> expectedParams()
{
    std::vector<ParamRow> rows {
        { "q580_upper", "Q580 Traveler upper", 'f', 0, 10, 0, 0, "", "13.8 Hz" },
        { "q580_lower", "Q580 Traveler lower", 'f', 0, 10, 0, 5.2f, "", "505.4 Hz" },
        { "q580_attack", "Q580 Attack", 'f', 0, 10, 0, 0.1f, "", "2 ms" },
        { "q580_decay", "Q580 Decay", 'f', 0, 10, 0, 6.5f, "", "1.38 s" },
        { "q580_scale", "Q580 Scale", 'f', 1.2f, 9.6f, 0, 4.739671f, "", "16'" },
        { "q580_mode", "Q580 Mode", 'f', 0, 10, 0, 3.694262f, "", "II Saw" },
        { "q580_expand", "Q580 Expand", 'f', 1, 6.5f, 0, 6.5f, "", "On" },
        { "q580_bright", "Q580 Bright", 'f', 0, 8, 0, 8, "", "On" },
        { "q580_sustain", "Q580 Sustain", 'f', 0, 9, 0, 0, "", "Off" },
        { "q580_bend", "Q580 Bend", 'f', 0, 10, 0, 0, "", "Off" },
        { "q580_repeat", "Q580 Repeat", 'f', 0, 10, 0, 0, "", "Off" },
        { "q580_vibrato", "Q580 Vibrato", 'f', 0, 10, 0, 0, "", "Off" },
        { "q580_vibDelay", "Q580 Delay", 'f', -1, 10, 0, -1, "", "Off" },
        { "q580_porta", "Q580 Port.", 'f', 0, 10, 0, 0, "", "Off" },
        { "q580_repeatRate", "Q580 Rpt. rate", 'f', 0.5f, 4, 0, 2.6f, "", "8.34 Hz" },
        { "q580_vibSpeed", "Q580 Vib speed", 'f', 0.006f, 0.01f, 0, 0.0093f, "", "9.30 Hz" },
        { "q580_vibDepth", "Q580 Vib depth", 'f', 0, 0.7f, 0, 0.245f, "", "+/-73.5 cents" },
        { "q580_portaTime", "Q580 Port. time", 'f', 0, 10, 0, 6.4f, "", "410 ms" },
        { "q580_octave", "Q580 Keyboard octave", 'i', -2, 2, 1, 0, "", "0" },
        { "q580_travelerLugs", "Q580 Traveler knobs with lugs", 'b', 0, 1, 1, 1, "", "On" },
        { "q580_squarePulse", "Q580 Square as pulse", 'b', 0, 1, 1, 0, "", "Off" },
        { "gu_mode", "GU-16 Mode", 'c', 0, 1, 1, 0, "Play|Write", "Play" },
        { "gu_instrument", "GU-16 Instrument", 'c', 0, 4, 1, 0, "Kick|Snare|Hat 1|Hat 2|Cymbal", "Kick" },
        { "gu_pattern", "GU-16 Pattern", 'c', 0, 7, 1, 0, "1|2|3|4|5|6|7 (12 steps)|8 (12 steps)", "1" },
        { "gu_kit", "GU-16 Sound", 'c', 0, 3, 1, 0, "Rubber|Pocket|Disco Glass|Studio Lo", "Rubber" },
        { "gu_variation", "GU-16 Variation", 'c', 0, 2, 1, 0, "A|B|A+B", "A" },
        { "gu_fillIn", "GU-16 Fill-in", 'c', 0, 3, 1, 0, "Off|4|8|16", "Off" },
        { "gu_tempo", "GU-16 Tempo", 'f', 40, 240, 0.1f, 120, "", "120.0 BPM" },
        { "gu_volume", "GU-16 Volume", 'f', 0, 1, 0, 0.8f, "", "80%" },
        { "gu_tone", "GU-16 Tone", 'f', 0, 1, 0, 0.6f, "", "60%" },
        { "yb_on", "YB-1 On", 'b', 0, 1, 1, 0, "", "Off" },
        { "yb_mode", "YB-1 Mode", 'c', 0, 1, 1, 0, "Chorus|Phaser", "Chorus" },
        { "yb_rate", "YB-1 Rate", 'f', 0, 1, 0, 0.35f, "", "35%" },
        { "yb_depth", "YB-1 Depth", 'f', 0, 1, 0, 0.6f, "", "60%" },
        { "hy_dwell", "HY-2 Dwell", 'f', 0, 1, 0, 0.45f, "", "45%" },
        { "hy_tone", "HY-2 Tone", 'f', 0, 1, 0, 0.5f, "", "50%" },
        { "hy_mix", "HY-2 Mix", 'f', 0, 1, 0, 0.6f, "", "60%" },
    };
    const char* const inputs[] = { "Off", "Q580", "Drums", "Bounce" };
    // Default input per track: track 1 starts on Drums, tracks 2 and 3 on Q580, track 4 on Bounce.
    // The default text is looked up in inputs with the same index.
    const int inputDefaults[] = { 2, 1, 1, 3 };
    for (int t = 0; t < 4; ++t)
    {
        // For t = 0 this gives the id prefix nq1_ and the name prefix "NQ-4 1 ", so ids and names
        // count tracks from one.
        const juce::String n = juce::String (t + 1), id = "nq" + n + "_", name = "NQ-4 " + n + " ";
        // These eight pushes must keep the order that trackId's controls take. The check after the
        // table expects the row for track t and control c to carry trackId (t, c).
        rows.push_back ({ id + "input", name + "Input", 'c', 0, 3, 1, (float) inputDefaults[t], "Off|Q580|Drums|Bounce", inputs[inputDefaults[t]] });
        rows.push_back ({ id + "arm", name + "Rec", 'b', 0, 1, 1, 0, "", "Off" });
        rows.push_back ({ id + "trim", name + "Trim", 'f', -12, 12, 0.1f, 0, "", "0.0 dB" });
        rows.push_back ({ id + "high", name + "High", 'f', -12, 12, 0.1f, 0, "", "0.0 dB" });
        rows.push_back ({ id + "low", name + "Low", 'f', -12, 12, 0.1f, 0, "", "0.0 dB" });
        rows.push_back ({ id + "send", name + "Reverb send", 'f', 0, 1, 0, 0.15f, "", "15%" });
        rows.push_back ({ id + "pan", name + "Pan", 'f', -1, 1, 0, 0, "", "C" });
        rows.push_back ({ id + "level", name + "Fader", 'f', 0, 1, 0, 0.75f, "", "75%" });
    }
    const ParamRow tape[] = {
        { "nq_master", "NQ-4 Master", 'f', 0, 1, 0, 0.75f, "", "75%" },
        { "nq_monitor", "NQ-4 Monitor (live)", 'f', 0, 1, 0, 0.8f, "", "80%" },
        { "nq_liveQ580Send", "NQ-4 Live Q580 reverb send", 'f', 0, 1, 0, 0.3f, "", "30%" },
        { "nq_liveDrumSend", "NQ-4 Live drums reverb send", 'f', 0, 1, 0, 0.1f, "", "10%" },
        { "nq_nr", "NQ-4 Noise reduction", 'b', 0, 1, 1, 1, "", "On" },
        { "nq_pitch", "NQ-4 Pitch", 'f', -1, 1, 0, 0, "", "0.0%" },
        { "nq_wow", "NQ-4 Wow", 'f', 0, 1, 0, 0.25f, "", "25%" },
        { "nq_flutter", "NQ-4 Flutter", 'f', 0, 1, 0, 0.2f, "", "20%" },
        { "nq_hiss", "NQ-4 Hiss", 'f', 0, 1, 0, 0.3f, "", "30%" },
        { "nq_saturation", "NQ-4 Saturation", 'f', 0, 1, 0, 0.4f, "", "40%" },
        { "nq_wear", "NQ-4 Head wear", 'f', 0, 1, 0, 0.2f, "", "20%" },
        { "nq_crosstalk", "NQ-4 Crosstalk", 'f', 0, 1, 0, 0.2f, "", "20%" },
        { "nq_dropouts", "NQ-4 Dropouts", 'f', 0, 1, 0, 0.1f, "", "10%" },
    };
    rows.insert (rows.end(), std::begin (tape), std::end (tape));
    return rows;
}

// Compares the processor's parameters to the table by index, which pins the order of the list as
// well as its content. The size checks run first, so the loop never reads past the end of either
// list.
TEST (Params, EightyTwoParametersAsTabled)
{
    StudioProcessor p;
    const auto& params = p.getParameters();
    const auto rows = expectedParams();
    ASSERT_EQ (rows.size(), 82u);
    ASSERT_EQ (params.size(), 82);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Every parameter must be ranged, because the table's range columns need one; any other
        // parameter fails here before a field is read.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getVersionHint(), 1);
        // A limit of 100 characters is long enough that none of the tabled names is cut short.
        EXPECT_EQ (param->getName (100), row.name);
        const auto& range = param->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minValue);
        EXPECT_FLOAT_EQ (range.end, row.maxValue);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // Skew 1 with no symmetric skew means every range is linear between its ends.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        // The tolerance grows with the default's size, since float rounding is relative. It is
        // 1e-6 for defaults up to 1 in size and 1.2e-4 for the tempo default of 120.
        EXPECT_NEAR (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue, 1e-6f * std::max (1.0f, std::abs (row.defaultValue)));
        // getDefaultValue is already in 0..1, so it goes to getText unchanged.
        EXPECT_EQ (param->getText (param->getDefaultValue(), 1024), row.defaultText);

        // JUCE's float, integer, boolean and choice parameters are separate classes, so at most
        // one of these casts succeeds. Each equality below checks the kind in both directions.
        const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr;
        const bool isInt = dynamic_cast<juce::AudioParameterInt*> (param) != nullptr;
        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (param) != nullptr;
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
        EXPECT_EQ (isFloat, row.kind == 'f');
        EXPECT_EQ (isInt, row.kind == 'i');
        EXPECT_EQ (isBool, row.kind == 'b');
        EXPECT_EQ (choice != nullptr, row.kind == 'c');
        if (choice != nullptr)
        {
            EXPECT_EQ (choice->choices.joinIntoString ("|"), row.choices);
        }
    }
    // Each track control must sit at 37 + 8 * track + control, matching what trackId returns. For
    // example, row 50 is nq2_send, the sixth control of the second track.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < Studio::numTrackControls; ++c)
            EXPECT_EQ (rows[(size_t) (37 + t * 8 + c)].id, Studio::trackId (t, (Studio::TrackControl) c));
    // q580Params must list its rows in the order of the first table rows. Each name is shown with
    // a Q580 prefix added, and its range and default must agree with the table.
    for (size_t row = 0; row < Studio::q580Params.size(); ++row)
    {
        EXPECT_EQ (juce::String (Studio::q580Params[row].id), rows[row].id);
        EXPECT_EQ ("Q580 " + juce::String (Studio::q580Params[row].name), rows[row].name);
        EXPECT_FLOAT_EQ (Studio::q580Params[row].minValue, rows[row].minValue);
        EXPECT_FLOAT_EQ (Studio::q580Params[row].maxValue, rows[row].maxValue);
        EXPECT_FLOAT_EQ (Studio::q580Params[row].defaultValue, rows[row].defaultValue);
    }
}

// The value texts of each kind away from the defaults, through the parameters themselves.
TEST (Params, ValueTextsAcrossTheRanges)
{
    StudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Mode names step every 2.5 across 0 to 10, so 0, 5, 7.5 and 10 read I, III, IV and V. Porta
    // at exactly 5 of 0 to 10 reads Off, following the half-way rule of the switch rows.
    const Case cases[] = {
        { "q580_upper", 10.0f, "14.08 kHz" },   { "q580_attack", 10.0f, "5.00 s" },   { "q580_scale", 9.6f, "2'" },
        { "q580_scale", 1.2f, "32'" },          { "q580_mode", 10.0f, "V Saw + fifth" }, { "q580_mode", 7.5f, "IV Saw + detune" },
        { "q580_mode", 5.0f, "III Square" },    { "q580_mode", 0.0f, "I Sine" },      { "q580_expand", 3.8f, "On" },
        { "q580_porta", 5.0f, "Off" },          { "q580_repeatRate", 4.0f, "22.0 Hz" }, { "q580_vibSpeed", 0.006f, "6.00 Hz" },
        { "q580_vibDepth", 0.7f, "+/-210 cents" }, { "q580_portaTime", 10.0f, "1.00 s" }, { "q580_octave", -2.0f, "-2" },
        { "q580_squarePulse", 1.0f, "On" },     { "gu_variation", 2.0f, "A+B" },     { "gu_fillIn", 3.0f, "16" },
        { "gu_instrument", 3.0f, "Hat 2" },     { "gu_kit", 3.0f, "Studio Lo" },     { "gu_tempo", 97.5f, "97.5 BPM" },
        { "gu_tone", 1.0f, "100%" },            { "yb_mode", 1.0f, "Phaser" },       { "gu_mode", 1.0f, "Write" },
        { "nq4_trim", -12.0f, "-12.0 dB" },     { "nq1_high", 12.0f, "+12.0 dB" },   { "nq2_pan", 1.0f, "R100" },
        { "nq3_pan", -0.25f, "L25" },           { "nq1_input", 3.0f, "Bounce" },     { "nq3_input", 0.0f, "Off" },
        { "nq_pitch", 1.0f, "+10.0%" },         { "nq_master", 0.0f, "0%" },
    };
    // Each failure names the id and value, so the cases in the loop can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ (textOf (p, c.id, c.value), c.text) << c.id << " at " << c.value;
}

// Each named raw index reads the parameter its name says, whatever order the lists are kept in.
TEST (Params, NamedRawIndicesReadTheParametersTheyName)
{
    struct Case
    {
        juce::String id, expected;
    };
    using namespace Studio;
    // Each named constant, used as an index into its list, must give the identifier it names. A
    // list reordered without updating its constants fails here.
    const Case cases[] = {
        { q580Params[Q580Row::upper].id, "q580_upper" },           { q580Params[Q580Row::scale].id, "q580_scale" },
        { q580Params[Q580Row::expand].id, "q580_expand" },         { q580Params[Q580Row::vibDelay].id, "q580_vibDelay" },
        { q580Params[Q580Row::porta].id, "q580_porta" },           { q580Params[Q580Row::repeatRate].id, "q580_repeatRate" },
        { q580Params[Q580Row::portaTime].id, "q580_portaTime" },   { rhythmIds[RhythmParam::mode], "gu_mode" },
        { rhythmIds[RhythmParam::fillIn], "gu_fillIn" },           { rhythmIds[RhythmParam::tone], "gu_tone" },
        { chorusIds[ChorusParam::on], "yb_on" },                   { chorusIds[ChorusParam::depth], "yb_depth" },
        { reverbIds[ReverbParam::dwell], "hy_dwell" },             { reverbIds[ReverbParam::mix], "hy_mix" },
        { tapeIds[TapeParam::master], "nq_master" },               { tapeIds[TapeParam::liveQ580Send], "nq_liveQ580Send" },
        { tapeIds[TapeParam::nr], "nq_nr" },                       { tapeIds[TapeParam::dropouts], "nq_dropouts" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.id, c.expected);

    StudioProcessor p;
    // q580Raw must hold the same pointers the parameter tree hands out, so reads through it see
    // the live atomic values. The check compares pointers, not just equal values.
    EXPECT_EQ (p.q580Raw[Q580Row::squarePulse], p.parameters.getRawParameterValue ("q580_squarePulse"));
    EXPECT_EQ (p.q580Raw[Q580Row::octave], p.parameters.getRawParameterValue ("q580_octave"));
    EXPECT_EQ (p.q580Raw[Q580Row::vibDepth], p.parameters.getRawParameterValue ("q580_vibDepth"));
}

TEST (Params, TrackIds)
{
    // Tracks are zero-based in the call and one-based in the id: track index 3 gives nq4.
    EXPECT_EQ (Studio::trackId (0, Studio::TrackControl::Input), "nq1_input");
    EXPECT_EQ (Studio::trackId (3, Studio::TrackControl::Level), "nq4_level");
    EXPECT_EQ (Studio::trackId (1, Studio::TrackControl::Send), "nq2_send");
}
} // namespace

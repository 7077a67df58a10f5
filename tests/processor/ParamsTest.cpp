#include "processor/Params.h"
#include "processor/StudioProcessor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace
{
struct TextCase
{
    const char* what;
    std::function<juce::String()> text;
    const char* expected;
};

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
    EXPECT_EQ (GetParam().text(), juce::String (GetParam().expected)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (Params, ValueText, ::testing::ValuesIn (textCases), [] (const auto& testInfo) {
    std::string name;
    for (const char* c = testInfo.param.what; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
});

juce::String textOf (StudioProcessor& p, const juce::String& id, float value, int maxLength = 1024)
{
    auto* param = p.parameters.getParameter (id);
    return param->getText (param->convertTo0to1 (value), maxLength);
}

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
    EXPECT_EQ (textOf (p, "nq1_level", 0.75f, 2), "75%");
}

TEST (Params, EightyTwoParametersInOrderWithTheirIdsNamesAndDefaults)
{
    StudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 82);

    juce::StringArray ids;
    for (auto* param : params)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        ASSERT_NE (withId, nullptr);
        ids.add (withId->getParameterID());
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
    }
    std::set<juce::String> unique (ids.begin(), ids.end());
    EXPECT_EQ (unique.size(), 82u);

    for (int row = 0; row < 18; ++row)
        EXPECT_EQ (ids[row], Studio::q580Params[(size_t) row].id);
    EXPECT_EQ (ids[18], "q580_octave");
    EXPECT_EQ (ids[21], "gu_mode");
    EXPECT_EQ (ids[30], "yb_on");
    EXPECT_EQ (ids[34], "hy_dwell");
    EXPECT_EQ (ids[37], "nq1_input");
    EXPECT_EQ (ids[68], "nq4_level");
    EXPECT_EQ (ids[69], "nq_master");
    EXPECT_EQ (ids[81], "nq_dropouts");

    int trackIds = 0;
    for (const auto& id : ids)
        if (id.startsWith ("nq") && juce::CharacterFunctions::isDigit (id[2]))
            ++trackIds;
    EXPECT_EQ (trackIds, 32);
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < Studio::numTrackControls; ++c)
            EXPECT_EQ (ids[37 + t * 8 + c], Studio::trackId (t, (Studio::TrackControl) c));

    EXPECT_EQ (params[0]->getName (100), "Q580 Traveler upper");
    EXPECT_EQ (params[17]->getName (100), "Q580 Port. time");
    EXPECT_EQ (params[37]->getName (100), "NQ-4 1 Input");
    EXPECT_EQ (params[38]->getName (100), "NQ-4 1 Rec");
    EXPECT_EQ (params[42]->getName (100), "NQ-4 1 Reverb send");
    EXPECT_EQ (params[68]->getName (100), "NQ-4 4 Fader");
    EXPECT_EQ (params[24]->getName (100), "GU-16 Sound");

    auto rawDefault = [&p] (const char* id) { return p.parameters.getParameter (id)->convertFrom0to1 (p.parameters.getParameter (id)->getDefaultValue()); };
    EXPECT_NEAR (rawDefault ("q580_scale"), 4.739671f, 1e-5f);
    EXPECT_NEAR (rawDefault ("gu_tempo"), 120.0f, 1e-4f);
    EXPECT_NEAR (rawDefault ("nq_master"), 0.75f, 1e-6f);
    EXPECT_NEAR (rawDefault ("nq4_input"), 3.0f, 1e-6f);
    EXPECT_NEAR (rawDefault ("nq1_input"), 2.0f, 1e-6f);
    EXPECT_NEAR (rawDefault ("q580_travelerLugs"), 1.0f, 1e-6f);
}

// Each named raw index reads the parameter its name says, whatever order the lists are kept in.
TEST (Params, NamedRawIndicesReadTheParametersTheyName)
{
    struct Case
    {
        juce::String id, expected;
    };
    using namespace Studio;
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
    EXPECT_EQ (p.q580Raw[Q580Row::squarePulse], p.parameters.getRawParameterValue ("q580_squarePulse"));
    EXPECT_EQ (p.q580Raw[Q580Row::octave], p.parameters.getRawParameterValue ("q580_octave"));
    EXPECT_EQ (p.q580Raw[Q580Row::vibDepth], p.parameters.getRawParameterValue ("q580_vibDepth"));
}

TEST (Params, TrackIds)
{
    EXPECT_EQ (Studio::trackId (0, Studio::TrackControl::Input), "nq1_input");
    EXPECT_EQ (Studio::trackId (3, Studio::TrackControl::Level), "nq4_level");
    EXPECT_EQ (Studio::trackId (1, Studio::TrackControl::Send), "nq2_send");
}
} // namespace

/*
 * Checks the factory presets from the compiled-in CSV text through to the processor's programs.
 * The raw text is pinned by its size, header and line endings. The parsed list is compared to a
 * 16-row table and shown to be built only once, even when eight threads use it first at the same
 * time. Small texts then pin the parser's rules, and the program calls are checked for names,
 * clamping, and the values and flags a program change sets.
 */
#include <gtest/gtest.h>

#include "processor/Presets.h"
#include "StudioAssets.h"
#include "TestHelpers.h"

#include <cmath>
#include <thread>

namespace
{
// Default of a Q580 row as listed in q580Params; the row must be below the size of that list.
float defaultOf (int row) { return Studio::q580Params[(size_t) row].defaultValue; }

// Plain value of a parameter as the raw atomic holds it, not its 0..1 form.
float paramValue (StudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
} // namespace

TEST (PresetText, IsTheExactCompiledInText)
{
    // The byte count pins the whole text, so any edit to the CSV breaks this test. The header
    // names the columns: a name, the 18 Q580 rows and the trim.
    ASSERT_EQ (StudioAssets::presets_csvSize, 1382);
    const juce::String text (StudioAssets::presets_csv, (size_t) StudioAssets::presets_csvSize);
    EXPECT_TRUE (text.startsWith ("# name, upper, lower, attack, decay, scale, mode, expand, bright, sustain, bend, "
                                  "repeat, vibrato, vibDelay, porta, repeatRate, vibSpeed, vibDepth, portaTime, trim\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Every line ends with CR LF: as many CRs as LFs, each directly before its LF.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);
    // The header plus 16 preset lines make 17. trimEnd drops the final CR LF first, so no empty
    // last line is counted.
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 17);
}

// The whole table of 16 presets: name, the 18 values in row order and the trim.
TEST (FactoryPresets, SixteenPresetsAsTabled)
{
    struct Row
    {
        const char* name;
        // The 18 values in q580Params row order, so values[6] is expand.
        std::array<float, 18> values;
        float trim;
    };
    // clang-format off
    const Row rows[] = {
        { "Original 2003", { 0, 5.2f, 0.1f, 6.5f, 4.73967f, 3.69426f, 6.5f, 8, 0, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 1.184f },
        { "Flute", { 0, 6.5f, 2.5f, 4, 5.4f, 0, 1, 0, 9, 0, 0, 10, 10, 0, 2.6f, 0.0093f, 0.2f, 6.4f }, 1.059f },
        { "Brass", { 0, 3.5f, 1.8f, 5, 5.4f, 2.5f, 1, 8, 9, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 3.955f },
        { "Square Reed", { 2.5f, 6, 0.5f, 4, 5.4f, 5, 6.5f, 0, 9, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 0.821f },
        { "Detuned Lead", { 0, 5.5f, 0.1f, 5, 5.4f, 7.5f, 1, 8, 9, 0, 0, 10, 10, 10, 2.6f, 0.0093f, 0.15f, 3 }, 3.562f },
        { "Fifths", { 0, 4.5f, 0.1f, 4, 3.3f, 10, 6.5f, 8, 9, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 0.969f },
        { "Pluck Bass", { 0, 2.5f, 0, 4.5f, 1.2f, 2.5f, 6.5f, 8, 0, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 2.095f },
        { "Sub Bass", { 0, 6, 0.1f, 5, 3.3f, 0, 1, 0, 9, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 1.298f },
        { "Repeat Perc", { 0, 4, 0.1f, 3.5f, 5.4f, 5, 6.5f, 8, 9, 0, 10, 0, -1, 0, 2.2f, 0.0093f, 0.245f, 6.4f }, 0.535f },
        { "Auto Bend Lead", { 0, 5.5f, 0.1f, 5, 5.4f, 2.5f, 1, 8, 9, 10, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 3.933f },
        { "Resonant Sweep", { 0, 1.5f, 0, 7.5f, 3.3f, 2.5f, 6.5f, 8, 0, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 1.382f },
        { "Thin Pulse", { 5, 7, 0.1f, 4, 7.5f, 5, 1, 0, 9, 0, 0, 0, -1, 0, 2.6f, 0.0093f, 0.245f, 6.4f }, 4.147f },
        { "Whistle", { 0, 7, 2, 4, 9.6f, 0, 1, 0, 9, 0, 0, 10, -1, 0, 2.6f, 0.0093f, 0.1f, 6.4f }, 0.955f },
        { "Portamento Saw", { 0, 4.5f, 0.1f, 5, 5.4f, 2.5f, 1, 8, 9, 0, 0, 0, -1, 10, 2.6f, 0.0093f, 0.245f, 5 }, 3.933f },
        { "Repeat Bass", { 0, 3, 0.1f, 3, 1.2f, 7.5f, 6.5f, 8, 9, 0, 10, 0, -1, 0, 1.5f, 0.0093f, 0.245f, 6.4f }, 1.326f },
        { "Gliding Fifths", { 0, 7.5f, 0.1f, 5, 5.4f, 10, 1, 0, 9, 0, 0, 10, 10, 10, 2.6f, 0.0093f, 0.2f, 2 }, 1.092f },
    };
    // clang-format on
    const auto& presets = Studio::factoryPresets();
    // The sizes must match before both lists are indexed together.
    ASSERT_EQ (presets.size(), std::size (rows));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, rows[i].name);
        EXPECT_FLOAT_EQ (presets[i].trim, rows[i].trim) << rows[i].name;
        // Each failure names the preset and the row's id.
        for (size_t v = 0; v < 18; ++v)
            EXPECT_FLOAT_EQ (presets[i].values[v], rows[i].values[v]) << rows[i].name << ", " << Studio::q580Params[v].id;
    }
    // The same list on every call.
    EXPECT_EQ (&Studio::factoryPresets(), &presets);
}

TEST (FactoryPresets, FirstUseFromManyThreadsBuildsOneList)
{
    // Run on its own (as CTest runs each test) this is the list's first use, from eight threads at once.
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and all threads are joined before any slot is read, so
    // the array needs no lock. The slots start null.
    std::array<const std::vector<Studio::Preset>*, 8> seen {};
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t] { seen[t] = &Studio::factoryPresets(); });
    for (auto& t : threads)
        t.join();
    for (const auto* list : seen)
    {
        // Every thread must see the one list at the same address, holding all 16 presets.
        EXPECT_EQ (list, seen[0]);
        EXPECT_EQ (list->size(), 16u);
    }
}

// ---------------------------------------------------------------------------------------------------
// The parser's rules, on small texts.

struct ParseCase
{
    const char* what;
    const char* text;
    size_t count;
    const char* name;   // of the first preset
    // Expected values[0], values[1], values[6] and trim of the first preset.
    float upper, lower, expand, trim;
};

class PresetParser : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (PresetParser, FollowsItsRules)
{
    const auto c = GetParam();
    const auto presets = Studio::parsePresets (juce::String::fromUTF8 (c.text));
    ASSERT_EQ (presets.size(), c.count) << c.what;
    // With no presets there is no first preset to check.
    if (c.count == 0)
        return;
    const auto& p = presets[0];
    EXPECT_EQ (p.name, c.name) << c.what;
    EXPECT_FLOAT_EQ (p.values[0], c.upper) << c.what;
    EXPECT_FLOAT_EQ (p.values[1], c.lower) << c.what;
    EXPECT_FLOAT_EQ (p.values[6], c.expand) << c.what;
    EXPECT_FLOAT_EQ (p.trim, c.trim) << c.what;
}

// 6.5 is both the default and the top of expand's range, so cases that clamp from above also
// expect 6.5. An empty field reads 0 and clamps to the bottom of the range, 1. The cases below pin
// these rules: # starts a comment only in the first column; a bare name takes the row defaults;
// non-numbers read 0; infinities clamp to the row's range; trim has no limit, but an infinite trim
// leaves it at 1, as when it is missing; extra fields are ignored; a lone CR also ends a line.
static const float expandDefault = 6.5f;
// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, PresetParser, ::testing::Values (
    ParseCase { "empty text", "", 0, "", 0, 0, 0, 0 },
    ParseCase { "only comments and blanks", "# a,1,2\r\n\r\n   \t \n#\n", 0, "", 0, 0, 0, 0 },
    ParseCase { "comment after spaces is a preset", "  # x ,1,2\r\n", 1, "# x", 1, 2, expandDefault, 1 },
    ParseCase { "name and two numbers", "Two,1,2\r\n", 1, "Two", 1, 2, expandDefault, 1 },
    ParseCase { "only a name", "  Lonely  ", 1, "Lonely", 0, 5.2f, expandDefault, 1 },
    ParseCase { "expand above its range", "Hi,0,0,0,0,5,0,12\n", 1, "Hi", 0, 0, 6.5f, 1 },
    ParseCase { "expand below its range", "Lo,0,0,0,0,5,0,-5\n", 1, "Lo", 0, 0, 1, 1 },
    ParseCase { "not a number reads 0", "Junk,abc,nan,x\n", 1, "Junk", 0, 0, expandDefault, 1 },
    ParseCase { "empty fields read 0", "Gaps,,,,,,,\n", 1, "Gaps", 0, 0, 1, 1 },
    ParseCase { "spaces around numbers", "Sp, 2.5 , 3 \n", 1, "Sp", 2.5f, 3, expandDefault, 1 },
    ParseCase { "infinite value is clamped", "Inf,inf,-inf\n", 1, "Inf", 10, 0, expandDefault, 1 },
    ParseCase { "full line with trim", "Full,1,2,0,0,5,0,3,0,0,0,0,0,0,0,2,0.008,0.1,1,2.5\r\n", 1, "Full", 1, 2, 3, 2.5f },
    ParseCase { "trim is not limited", "Big,1,2,0,0,5,0,3,0,0,0,0,0,0,0,2,0.008,0.1,1,-40\n", 1, "Big", 1, 2, 3, -40 },
    ParseCase { "infinite trim is refused", "Inf,1,2,0,0,5,0,3,0,0,0,0,0,0,0,2,0.008,0.1,1,inf\n", 1, "Inf", 1, 2, 3, 1 },
    ParseCase { "extra fields are ignored", "More,1,2,0,0,5,0,3,0,0,0,0,0,0,0,2,0.008,0.1,1,0.5,9,9,\n", 1, "More", 1, 2, 3, 0.5f },
    ParseCase { "empty name", ",4,4\n", 1, "", 4, 4, expandDefault, 1 },
    ParseCase { "lone CR breaks lines too", "# c\rA,1,1\rB,2,2", 2, "A", 1, 1, expandDefault, 1 }));
// clang-format on

TEST (PresetParser, MissingFieldsTakeRowDefaults)
{
    // Only the first two values are given, so every row from 2 to 17 must take its q580Params
    // default.
    const auto presets = Studio::parsePresets ("Two,1,2\r\n");
    ASSERT_EQ (presets.size(), 1u);
    for (int row = 2; row < 18; ++row)
        EXPECT_FLOAT_EQ (presets[0].values[(size_t) row], defaultOf (row)) << row;
}

TEST (PresetParser, OddTextNeverYieldsAValueOutOfRange)
{
    juce::Random random (580);
    // Digits, number signs and exponents, separators, comment marks, line ends and the letters of
    // inf and nan.
    const char alphabet[] = "0123456789.,-+eE#\r\n ainf";
    for (int round = 0; round < 300; ++round)
    {
        juce::String text;
        // Each round builds 0 to 199 characters, so empty texts are tried as well. Subtracting one
        // from sizeof keeps the closing null out of the draw.
        for (int i = random.nextInt (200); --i >= 0;)
            text << alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];
        for (const auto& p : Studio::parsePresets (text))
        {
            for (size_t row = 0; row < 18; ++row)
            {
                // Whatever the text, every value lies within its row's range and the trim is
                // finite.
                ASSERT_GE (p.values[row], Studio::q580Params[row].minValue);
                ASSERT_LE (p.values[row], Studio::q580Params[row].maxValue);
            }
            ASSERT_TRUE (std::isfinite (p.trim));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Programs.

TEST (Programs, NamesAndCount)
{
    // Indices out of range give an empty name, and renaming is ignored, so program 1 stays Flute.
    StudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 16);
    EXPECT_EQ (p.getProgramName (0), "Original 2003");
    EXPECT_EQ (p.getProgramName (15), "Gliding Fifths");
    EXPECT_EQ (p.getProgramName (16), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    p.changeProgramName (1, "Renamed");
    EXPECT_EQ (p.getProgramName (1), "Flute");
}

TEST (Programs, ConstructionSelectsTheFirstPreset)
{
    // Construction applies program 0: its trim, its values and the program-changed flag.
    StudioProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (StudioProcessorProbe::presetTrim (p).load(), 1.184f);
    EXPECT_TRUE (StudioProcessorProbe::programChanged (p).load());
    EXPECT_NEAR (paramValue (p, "q580_scale"), 4.73967f, 1e-5f);
    EXPECT_NEAR (paramValue (p, "q580_portaTime"), 6.4f, 1e-5f);
}

TEST (Programs, IndexIsClamped)
{
    StudioProcessor p;
    // Indices are clamped to 0..15, and the trim follows the program actually chosen.
    p.setCurrentProgram (99);
    EXPECT_EQ (p.getCurrentProgram(), 15);
    EXPECT_FLOAT_EQ (StudioProcessorProbe::presetTrim (p).load(), 1.092f);
    p.setCurrentProgram (-3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (StudioProcessorProbe::presetTrim (p).load(), 1.184f);
}

TEST (Programs, FluteSetsItsValuesAndSwitchesThePulseOff)
{
    StudioProcessor p;
    Testing::setParam (p, "q580_squarePulse", 1.0f);
    Testing::setParam (p, "q580_octave", 1.0f);
    // The flag is cleared here, so the later check shows that setCurrentProgram raised it.
    StudioProcessorProbe::programChanged (p).store (false);
    // Confirms that the pulse is really on before the preset has to switch it off.
    ASSERT_GE (paramValue (p, "q580_squarePulse"), 0.5f);

    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_TRUE (StudioProcessorProbe::programChanged (p).load());
    EXPECT_FLOAT_EQ (StudioProcessorProbe::presetTrim (p).load(), 1.059f);
    // Flute turns the square pulse off, even though that setting is not one of the 18 preset
    // values.
    EXPECT_LT (paramValue (p, "q580_squarePulse"), 0.5f);
    EXPECT_NEAR (paramValue (p, "q580_vibDelay"), 10.0f, 1e-5f);
    EXPECT_NEAR (paramValue (p, "q580_vibrato"), 10.0f, 1e-5f);
    EXPECT_NEAR (paramValue (p, "q580_lower"), 6.5f, 1e-5f);
    EXPECT_NEAR (paramValue (p, "q580_vibDepth"), 0.2f, 1e-6f);
    // The keyboard octave is not part of a preset.
    EXPECT_FLOAT_EQ (paramValue (p, "q580_octave"), 1.0f);
}

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
juce::MemoryBlock stateOf (StudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    uint32_t n = 0;
    std::memcpy (&n, bytes + 4, 4);
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) n));
}

juce::MemoryBlock wrap (const juce::String& xmlText) { return Testing::wrapState (xmlText); }

std::vector<uint32_t> patternWords (StudioProcessor& p)
{
    std::vector<uint32_t> words;
    for (const auto& pattern : p.rhythmBox.patterns)
        for (const auto& word : pattern)
            words.push_back (word.load());
    return words;
}

void setPatternWords (StudioProcessor& p, const std::vector<uint32_t>& words)
{
    for (size_t k = 0; k < 40; ++k)
        p.rhythmBox.patterns[k / 5][k % 5].store (words[k]);
}

float rawValue (StudioProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

// The saved state of a processor whose state was restored from xmlText.
juce::XmlElement* restoredRoot (StudioProcessor& p, const juce::String& xmlText, std::unique_ptr<juce::XmlElement>& keep)
{
    const auto block = wrap (xmlText);
    p.setStateInformation (block.getData(), (int) block.getSize());
    keep = xmlOf (stateOf (p));
    return keep.get();
}
} // namespace

TEST (State, FreshProcessorBytesAndProperties)
{
    StudioProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    const uint32_t n = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ ((size_t) n, block.getSize() - 9);
    EXPECT_EQ (bytes[8 + n], 0);
    EXPECT_EQ (std::memchr (bytes + 8, 0, n), nullptr);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytes + 8, (int) n).startsWith ("<?xml"));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Q580Studio");
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 0);
    EXPECT_EQ (xml->getStringAttribute ("programName"), "Original 2003");
    EXPECT_EQ ((float) xml->getDoubleAttribute ("trim"), StudioProcessorProbe::presetTrim (p).load());
    juce::StringArray words;
    words.addTokens (xml->getStringAttribute ("patterns"), " ", "");
    EXPECT_EQ (words.size(), 40);
    EXPECT_EQ (xml->getNumChildElements(), 82);
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");
    EXPECT_FALSE (xml->hasAttribute ("sheetTitle"));
    for (int t = 1; t <= 4; ++t)
        EXPECT_FALSE (xml->hasAttribute ("trackName" + juce::String (t)));
    EXPECT_EQ (p.sheetTitle(), "Demo 1");
    EXPECT_EQ (p.trackName (0), "");
}

TEST (State, PatternWordsAreLowerCaseHexWithoutLeadingZeros)
{
    StudioProcessor p;
    std::vector<uint32_t> words (40, 0u);
    words[0] = 0x1111u;
    words[1] = 0x10001u;
    words[2] = 0xFFFFFFFFu;
    words[39] = 0xABCu;
    setPatternWords (p, words);
    const auto xml = xmlOf (stateOf (p));
    EXPECT_EQ (xml->getStringAttribute ("patterns"),
               "1111 10001 ffffffff" + juce::String::repeatedString (" 0", 36) + " abc");
}

TEST (State, RoundTripIntoASecondProcessor)
{
    StudioProcessor a;
    Testing::setParam (a, "q580_vibDelay", 4.5f);
    Testing::setParam (a, "gu_tempo", 97.0f);
    Testing::setParam (a, "yb_on", 1.0f);
    Testing::setParam (a, "nq_master", 0.31f);
    Testing::setParam (a, Studio::trackId (2, Studio::TrackControl::Pan), -0.5f);
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 40; ++k)
        words.push_back (0x9E3779B9u * (k + 1));
    setPatternWords (a, words);
    a.setCurrentProgram (a.getNumPrograms() - 1);
    StudioProcessorProbe::presetTrim (a).store (0.7312f);
    a.setSheetTitle ("Sunday tape");
    a.setTrackName (0, "Bass");
    const juce::String unicode (juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 drums"));
    a.setTrackName (3, unicode);

    const auto block = stateOf (a);
    StudioProcessor b;
    StudioProcessorProbe::programChanged (b).store (false);
    b.setStateInformation (block.getData(), (int) block.getSize());

    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (rawValue (a, ranged->paramID), rawValue (b, ranged->paramID)) << ranged->paramID;
    }
    EXPECT_EQ (rawValue (b, "gu_tempo"), 97.0f);
    EXPECT_EQ (patternWords (b), words);
    EXPECT_EQ (b.getCurrentProgram(), a.getNumPrograms() - 1);
    EXPECT_EQ (StudioProcessorProbe::presetTrim (b).load(), 0.7312f);
    EXPECT_EQ (b.sheetTitle(), "Sunday tape");
    EXPECT_EQ (b.trackName (0), "Bass");
    EXPECT_EQ (b.trackName (1), "");
    EXPECT_EQ (b.trackName (3), unicode);
    EXPECT_TRUE (StudioProcessorProbe::programChanged (b).load());

    // A second save of the restored processor gives the same bytes.
    EXPECT_EQ (stateOf (b), block);
}

// Blobs that must be refused: the processor keeps its state and keeps working.
TEST (State, RefusedBlobsLeaveTheProcessorAsItWas)
{
    auto p = Testing::makePrepared();
    Testing::setParam (*p, "gu_tempo", 133.0f);
    p->setSheetTitle ("Keep me");
    const auto before = stateOf (*p);
    const auto valid = stateOf (*p);
    const auto* validBytes = static_cast<const char*> (valid.getData());

    auto foreign = before.toString();
    const auto other = wrap ("<?xml version=\"1.0\"?><OtherPlugin program=\"3\" trim=\"9\" sheetTitle=\"x\"/>");
    const auto prefixed = wrap ("<Q580StudioX program=\"3\"/>");
    const auto notXml = wrap ("this is no xml at all <<<");
    auto negative = wrap ("<Q580Studio program=\"3\"/>");
    static_cast<uint8_t*> (negative.getData())[7] = 0x80; // N < 0
    auto zeroLength = wrap ("<Q580Studio program=\"3\"/>");
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    // Nested far deeper than any state: would run the XML parser out of stack.
    const auto deep = wrap ("<Q580Studio program=\"3\">" + juce::String::repeatedString ("<a x=\"/>\">", 300000)
                            + "</Q580Studio>");
    // A lead byte with no continuation bytes at the end of the text: the framework's string code
    // would step past the text's end.
    auto badUtf8 = wrap ("<Q580Studio program=\"3\"/>?");
    static_cast<uint8_t*> (badUtf8.getData())[badUtf8.getSize() - 2] = 0xf0;
    // A recursive entity in a DOCTYPE: the parser expands it until its stack overflows.
    const auto entity = wrap ("<?xml version=\"1.0\"?><!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]>"
                              "<Q580Studio sheetTitle=\"&e;\"/>");
    // An unquoted value ends a tag for a plain scan but not for the parser, which then meets the
    // instruction and the text inside the element and loops.
    const auto unquoted = wrap ("<a b=/><?c?>d</a>");
    auto badMagic = valid;
    static_cast<char*> (badMagic.getData())[3] = '?';

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };
    const Case cases[] = {
        { "null", nullptr, 0 },
        { "empty", validBytes, 0 },
        { "magic only", validBytes, 4 },
        { "exactly 8 bytes", validBytes, 8 },
        { "9 bytes", validBytes, 9 },
        { "truncated to half", validBytes, (int) valid.getSize() / 2 },
        { "cut before the root closes", validBytes, (int) valid.getSize() - 4 },
        { "negative size", nullptr, -5 },
        { "bad magic", badMagic.getData(), (int) badMagic.getSize() },
        { "foreign root", other.getData(), (int) other.getSize() },
        { "longer root name", prefixed.getData(), (int) prefixed.getSize() },
        { "not xml", notXml.getData(), (int) notXml.getSize() },
        { "negative length", negative.getData(), (int) negative.getSize() },
        { "zero length", zeroLength.getData(), (int) zeroLength.getSize() },
        { "nested 300000 deep", deep.getData(), (int) deep.getSize() },
        { "not UTF-8", badUtf8.getData(), (int) badUtf8.getSize() },
        { "recursive entity", entity.getData(), (int) entity.getSize() },
        { "unquoted value, then an instruction and text", unquoted.getData(), (int) unquoted.getSize() },
    };
    for (const auto& c : cases)
    {
        p->setStateInformation (c.data, c.size);
        EXPECT_EQ (stateOf (*p), before) << c.name;
    }
    EXPECT_EQ (rawValue (*p, "gu_tempo"), 133.0f);
    EXPECT_EQ (p->sheetTitle(), "Keep me");
    EXPECT_TRUE (Testing::allFinite (Testing::render (*p, 2048, 512)));

    // An instruction followed by text inside the root (the framework's parser loops forever on it) is
    // well-formed XML: the reader leaves both out, and the state is restored.
    const auto instruction = wrap ("<Q580Studio program=\"3\"><?b?>c</Q580Studio>");
    p->setStateInformation (instruction.getData(), (int) instruction.getSize());
    EXPECT_EQ (p->getCurrentProgram(), 3);
}

TEST (State, RootTagComparedIgnoringCase)
{
    StudioProcessor p;
    std::unique_ptr<juce::XmlElement> keep;
    const auto* root = restoredRoot (p, "<q580STUDIO program=\"0\" trim=\"0.5\" sheetTitle=\"Lower case\"/>", keep);
    EXPECT_EQ (p.sheetTitle(), "Lower case");
    EXPECT_EQ (StudioProcessorProbe::presetTrim (p).load(), 0.5f);
    EXPECT_EQ (root->getTagName(), "Q580Studio"); // saved again under the state type's own spelling
}

// Damaged values are clamped or defaulted; the processor keeps rendering finite audio.
TEST (State, HostileValuesAreClampedOrDefaulted)
{
    auto p = Testing::makePrepared();
    std::vector<uint32_t> words (40, 7u);
    setPatternWords (*p, words);

    const auto defaultTempo = p->parameters.getParameter ("gu_tempo")->getDefaultValue();
    const juce::String fortyWords = juce::String ("123456789 ") + juce::String::repeatedString ("1 ", 38) + "zz-1f";
    std::unique_ptr<juce::XmlElement> keep;
    restoredRoot (*p,
                  "<Q580Studio program=\"99\" trim=\"nan\" patterns=\"" + fortyWords + "\""
                  " sheetTitle=\"Line one&#10;line two that runs on and on\" trackName2=\"&#9;Tab&#13;\" trackName5=\"x\">"
                  "<PARAM id=\"gu_tempo\" value=\"nan\"/><PARAM id=\"nq_master\" value=\"inf\"/>"
                  "<PARAM id=\"q580_vibDelay\" value=\"1e300\"/><PARAM id=\"nq_pitch\" value=\"-inf\"/>"
                  "<PARAM id=\"hy_mix\" value=\"-7\"/><PARAM id=\"no_such\" value=\"nan\"/></Q580Studio>",
                  keep);

    EXPECT_EQ (p->getCurrentProgram(), p->getNumPrograms() - 1);
    EXPECT_EQ (StudioProcessorProbe::presetTrim (*p).load(), 1.0f);
    const auto got = patternWords (*p);
    EXPECT_EQ (got[0], 0x23456789u); // nine digits: the low 32 bits
    EXPECT_EQ (got[1], 1u);
    EXPECT_EQ (got[39], 0x1fu);      // non-digits skipped
    EXPECT_EQ (p->parameters.getParameter ("gu_tempo")->getValue(), defaultTempo);
    EXPECT_EQ (rawValue (*p, "nq_master"), 0.75f);
    EXPECT_EQ (rawValue (*p, "q580_vibDelay"), -1.0f);
    EXPECT_EQ (rawValue (*p, "nq_pitch"), 0.0f);
    EXPECT_EQ (rawValue (*p, "hy_mix"), 0.0f); // below the range: clamped on the way in
    // and saved as it now is, so saving again gives the same state.
    EXPECT_EQ (keep->getChildByAttribute ("id", "hy_mix")->getDoubleAttribute ("value", -1.0), 0.0);
    const auto saved = stateOf (*p);
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (*p), saved);
    EXPECT_EQ (p->sheetTitle(), "Line one line two that r");
    EXPECT_EQ (p->trackName (1), "Tab");
    EXPECT_EQ (p->trackName (4), "");
    EXPECT_TRUE (Testing::allFinite (Testing::render (*p, 4096, 512)));

    // "-3" gives program 0; an infinite trim gives 1.0.
    restoredRoot (*p, "<Q580Studio program=\"-3\" trim=\"1e999\"/>", keep);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (StudioProcessorProbe::presetTrim (*p).load(), 1.0f);
    // No sheet texts in the document: they are unset again.
    EXPECT_EQ (p->sheetTitle(), "Demo 1");
    EXPECT_EQ (p->trackName (1), "");
}

TEST (State, WrongPatternWordCountKeepsThePatternMemory)
{
    StudioProcessor p;
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < 40; ++k)
        words.push_back (k * 3 + 1);
    setPatternWords (p, words);
    const juce::String texts[] = {
        juce::String::repeatedString ("1 ", 38) + "1",                  // 39 words
        juce::String::repeatedString ("1 ", 20) + " " + juce::String::repeatedString ("1 ", 19) + "1", // double space
        juce::String::repeatedString ("1 ", 40) + "1",                  // 41 words
        "",
    };
    for (const auto& text : texts)
    {
        std::unique_ptr<juce::XmlElement> keep;
        restoredRoot (p, "<Q580Studio trim=\"0.9\" patterns=\"" + text + "\"/>", keep);
        EXPECT_EQ (patternWords (p), words) << text;
        EXPECT_EQ (StudioProcessorProbe::presetTrim (p).load(), 0.9f); // the rest of the state is restored
    }
}

// Long sheet texts are cleaned as fast as short ones: the sheet keeps their first 24 characters. A
// state carries texts up to its size limit (a larger one is refused whole); the setters take any length.
TEST (State, LongSheetTextsKeepTheirFirst24Characters)
{
    StudioProcessor p;
    const auto stateText = juce::String::repeatedString ("abc", 40'000);
    std::unique_ptr<juce::XmlElement> keep;
    restoredRoot (p, "<Q580Studio sheetTitle=\" " + stateText + "\" trackName3=\"" + stateText + " \"/>", keep);
    EXPECT_EQ (p.sheetTitle(), stateText.substring (0, 24));
    EXPECT_EQ (p.trackName (2), stateText.substring (0, 24));

    const auto longText = juce::String::repeatedString ("abc", 3'000'000);
    p.setTrackName (0, longText);
    EXPECT_EQ (p.trackName (0), longText.substring (0, 24));
}

// A restored trim far beyond any preset's is held to a loudness correction (+18 dB at most): the
// voice then comes out levelled, as with any preset, rather than silenced by an overflowing level stage.
TEST (State, AHugeRestoredTrimIsHeldAndTheVoiceStaysLevelled)
{
    auto p = Testing::makePrepared();
    std::unique_ptr<juce::XmlElement> keep;
    for (const char* trim : { "1e30", "-1e30", "0" })
    {
        SCOPED_TRACE (trim);
        restoredRoot (*p, juce::String ("<Q580Studio trim=\"") + trim + "\"/>", keep);
        const float held = StudioProcessorProbe::presetTrim (*p).load();
        EXPECT_GE (held, 0.125f);
        EXPECT_LE (held, 8.0f);
    }

    restoredRoot (*p, "<Q580Studio trim=\"1e30\"/>", keep);
    Testing::setParam (*p, "q580_sustain", 9.0f); // a held note that holds
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    std::vector<float> synth;
    Testing::render (*p, 48000, 512, events, [&] (int n) {
        const float* x = p->scratch.getReadPointer (Studio::Scratch::synth);
        synth.insert (synth.end(), x, x + n);
    });
    const double level = Testing::rms (synth, 24000, 48000);
    EXPECT_GT (level, 0.1);
    EXPECT_LT (level, 0.2);
}

TEST (State, SheetTextSetters)
{
    StudioProcessor p;
    const juce::String thirty = "abcdefghijklmnopqrstuvwxyz0123";
    const auto multiByte = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 30);

    struct Case
    {
        juce::String in, title, name;
    };
    const Case cases[] = {
        { "   ", "Demo 1", "" },
        { "", "Demo 1", "" },
        { "  Side A  ", "Side A", "Side A" },
        { thirty, thirty.substring (0, 24), thirty.substring (0, 24) },
        { multiByte, multiByte.substring (0, 24), multiByte.substring (0, 24) },
        { "Verse\nChorus\r\nEnd", "Verse Chorus  End", "Verse Chorus  End" },
        { "\t\x01 Bell\x7f", "Bell", "Bell" },
        { "12345678901234567890123 5", "12345678901234567890123 ", "12345678901234567890123 " },
    };
    for (const auto& c : cases)
    {
        p.setSheetTitle (c.in);
        p.setTrackName (2, c.in);
        EXPECT_EQ (p.sheetTitle(), c.title) << c.in;
        EXPECT_EQ (p.trackName (2), c.name) << c.in;
        EXPECT_LE (p.sheetTitle().length(), 24);
    }
    EXPECT_EQ (multiByte.substring (0, 24).getNumBytesAsUTF8(), 48u);

    const auto before = stateOf (p);
    p.setTrackName (4, "x");
    p.setTrackName (-1, "x");
    EXPECT_EQ (stateOf (p), before);
    EXPECT_EQ (p.trackName (4), "");
    EXPECT_EQ (p.trackName (-1), "");
}

namespace
{
// A text of the kinds that reach the sheet: printable characters, white space, markup characters,
// control characters, lone and paired surrogates, U+FFFE, code points beyond U+10FFFF, and characters
// beyond U+FFFF.
juce::String randomText (std::mt19937& rng)
{
    const auto pick = [&rng] (uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t> (low, high) (rng); };
    std::vector<juce::juce_wchar> points;
    const auto length = pick (0, 40);
    for (uint32_t i = 0; i < length; ++i)
    {
        switch (pick (0, 9))
        {
            case 0: points.push_back ((juce::juce_wchar) pick (1, 0x1f)); break;
            case 1: points.push_back ((juce::juce_wchar) pick (0x7f, 0x9f)); break;
            case 2: points.push_back ((juce::juce_wchar) pick (0xd800, 0xdfff)); break;
            case 3: points.push_back ((juce::juce_wchar) pick (0x10000, 0x10ffff)); break;
            case 4: points.push_back ((juce::juce_wchar) pick (0x110000, 0x1fffff)); break;
            case 5: points.push_back ((juce::juce_wchar) (" \t\n\"&<>'\xa0"[pick (0, 8)] & 0xff)); break;
            case 6: points.push_back ((juce::juce_wchar) pick (0xfffe, 0xffff)); break;
            case 7: points.push_back ((juce::juce_wchar) pick (0xa0, 0xfffd)); break;
            default: points.push_back ((juce::juce_wchar) pick (0x21, 0x7e)); break;
        }
    }
    points.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (points.data()));
}

// Bytes as a file brings them, taken by the framework's strings as they come.
juce::String randomBytes (std::mt19937& rng)
{
    std::string bytes;
    const auto length = std::uniform_int_distribution<int> (0, 40) (rng);
    for (int i = 0; i < length; ++i)
        bytes += (char) std::uniform_int_distribution<int> (1, 255) (rng);
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// Bytes as they are: the framework's strings decode them as they can.
juce::String raw (const char* bytes) { return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes)); }
} // namespace

// Sheet texts from the desk, tape files and states arrive in any shape: what the state holds then is
// valid text that saves within the limits and restores to the same state, saving again byte for byte.
TEST (State, EveryReachableStateSavesRestoresAndSavesAgainTheSame)
{
    StudioProcessor p, other;
    std::mt19937 rng (25);
    const juce::String hostileTexts[] = {
        raw ("\xed\xa0\xbd\xed\xb8\x80 emoji"), // surrogates as UTF-8, from a tool
        raw ("\xc0\xbc\xc0\xa2\xc0\xbf"),         // overlong forms
        raw ("a\xf4\x90\x80\x80" "b\xf7\xbf\xbf\xbf"),
        "12345678901234567890123 5",                                               // a cut that ends in a space
        juce::String::repeatedString ("\"&<>", 1000),
        juce::String::repeatedString (raw ("\xf0\x9f\x98\x80"), 30),
    };
    const auto hostileState = [&rng] {
        const juce::String quotes = juce::String::repeatedString ("&quot;", 30000);
        const juce::String texts[] = {
            "<Q580Studio sheetTitle=\"&#x1F600;&#x85;x\" trackName4=\"\" junk=\"" + quotes + "\"><PARAM id=\"gu_tempo\" value=\"97\" x=\"1\"/>"
                "<PARAM id=\"gu_tempo\" value=\"50\"/><PARAM id=\"nope\" value=\"1\"/><other/></Q580Studio>",
            "<q580studio trackName2=\"  12345678901234567890123   \" sheetTitle=\"\" program=\"3\" patterns=\"1 2\"/>",
            "<Q580Studio><PARAM id=\"yb_mode\" value=\"0.6\"/><PARAM id=\"q580_vibDelay\" value=\"abc\"/></Q580Studio>",
        };
        return Testing::wrapState (texts[std::uniform_int_distribution<int> (0, 2) (rng)]);
    };

    for (int round = 0; round < 400; ++round)
    {
        const auto action = std::uniform_int_distribution<int> (0, 8) (rng);
        const auto track = std::uniform_int_distribution<int> (-1, 4) (rng);
        switch (action)
        {
            case 0: p.setSheetTitle (randomText (rng)); break;
            case 1: p.setTrackName (track, randomText (rng)); break;
            case 2: p.setSheetTitle (randomBytes (rng)); break;
            case 3: p.setTrackName (track, hostileTexts[(size_t) (round % 6)]); break;
            case 4: p.setCurrentProgram (std::uniform_int_distribution<int> (-2, 20) (rng)); break;
            case 5:
            {
                auto* param = p.getParameters()[std::uniform_int_distribution<int> (0, p.getParameters().size() - 1) (rng)];
                param->setValueNotifyingHost (std::uniform_real_distribution<float> (-0.5f, 1.5f) (rng));
                break;
            }
            case 6: p.rhythmBox.patterns[(size_t) (round % 8)][(size_t) (round % 5)].store ((uint32_t) rng()); break;
            case 7:
            {
                const auto state = hostileState();
                p.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            default: p.setSheetTitle (hostileTexts[(size_t) (round % 6)]); break;
        }
        ASSERT_EQ (Testing::stateRoundTripFault (p, other), "") << "round " << round << ", action " << action;
        for (const auto& text : { p.sheetTitle(), p.trackName (0), p.trackName (1), p.trackName (2), p.trackName (3) })
        {
            EXPECT_LE (text.length(), 24);
            EXPECT_EQ (Studio::xmlText (text), text);
            EXPECT_FALSE (text.containsAnyOf (juce::String::fromUTF8 ("\x01\x7f\t\n")));
        }
    }
}

// A restore keeps what the studio knows and nothing else, so that a state never grows on its way
// through the studio: unknown attributes, unknown elements, repeated and unknown parameters go.
TEST (State, ARestoreKeepsOnlyWhatTheStudioKnows)
{
    StudioProcessor p;
    const auto fresh = stateOf (p);
    juce::String junk;
    for (int i = 0; i < 40; ++i)
        junk << " x" << i << "=\"" << juce::String::repeatedString ("&quot;", 1000) << "\"";
    const auto hostile = wrap ("<Q580Studio" + junk + " sheetTitle=\"Kept\"><PARAM id=\"gu_tempo\" value=\"97\" extra=\"1\"/>"
                               "<PARAM id=\"gu_tempo\" value=\"50\"/><PARAM id=\"nope\" value=\"1\"/><other a=\"b\"><PARAM id=\"hy_mix\" value=\"0.9\"/></other></Q580Studio>");
    ASSERT_GT (hostile.getSize(), 200'000u);
    p.setStateInformation (hostile.getData(), (int) hostile.getSize());
    EXPECT_EQ (p.sheetTitle(), "Kept");
    EXPECT_EQ (rawValue (p, "gu_tempo"), 97.0f); // the first of the two

    const auto saved = stateOf (p);
    EXPECT_LT (saved.getSize(), fresh.getSize() + 100);
    const auto xml = xmlOf (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 5); // sheetTitle, program, programName, trim, patterns
    EXPECT_EQ (xml->getNumChildElements(), 82);
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_NE (child->getStringAttribute ("id"), "nope");
    }
}

// A title stored the way some tools store a character beyond U+FFFF (two encoded surrogates) keeps that
// character; a lone surrogate becomes U+FFFD; both save and read back.
TEST (State, SurrogatesInASheetTextSaveAndReadBack)
{
    StudioProcessor p, other;
    p.setSheetTitle (raw ("\xed\xa0\xbd\xed\xb8\x80 tape"));
    EXPECT_EQ (p.sheetTitle(), juce::String::fromUTF8 ("\xf0\x9f\x98\x80 tape"));
    p.setTrackName (0, raw ("a\xed\xa0\xbd" "b"));
    EXPECT_EQ (p.trackName (0), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b"));
    EXPECT_EQ (Testing::stateRoundTripFault (p, other), "");
    EXPECT_EQ (other.sheetTitle(), p.sheetTitle());
}

#include "DeskTesting.h"
#include "Nq4.h"
#include "ScriptFont.h"
#include "TestHelpers.h"
#include "TrackSheet.h"
#include "WritingTesting.h"
#include "Unit.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <functional>

// Names written on the desk in scripts its own font lacks (Japanese, Chinese, emoji) are drawn from
// a font on the system that has them, never as the missing-glyph box; what the desk font has keeps
// every pixel it had.
namespace
{
using Testing::sameImages;

// No font maps the last code point: each draws it as its missing-glyph box, as the desk font alone
// would draw any character it lacks.
const juce::String box = juce::String::charToString (0x10ffff);

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String repeated (const juce::String& s, int times)
{
    juce::String r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}

// `text` in `font` and ink on paper, from x = 4 on the baseline at y = 30.
juce::Image written (const juce::Font& font, const juce::String& text)
{
    return Testing::paintImage (240, 40, [&] (juce::Graphics& g)
                                {
                                    g.setColour (Hardware::colours::ink);
                                    g.setFont (font);
                                    g.drawSingleLineText (text, 4, 30);
                                },
                                2.0f, juce::Colour (0xfff3ecda));
}

// The one font fontconfig matches for the character `c`, loaded from its file as the framework
// loads any font file; null when the system has none.
juce::Typeface::Ptr systemFontFor (juce::juce_wchar c)
{
    juce::Typeface::Ptr typeface;
    auto* coverage = FcCharSetCreate();
    FcCharSetAddChar (coverage, (FcChar32) c);
    auto* pattern = FcPatternCreate();
    FcPatternAddCharSet (pattern, FC_CHARSET, coverage);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result;
    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* file = nullptr;
        FcCharSet* has = nullptr;
        if (FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch
            && FcPatternGetCharSet (match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32) c))
        {
            juce::MemoryBlock data;
            if (juce::File (utf8 (reinterpret_cast<const char*> (file))).loadFileAsData (data))
                typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        }
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    FcCharSetDestroy (coverage);
    return typeface;
}

TEST (ScriptFont, WhatTheDeskFontHasKeepsEveryPixel)
{
    // Kerned pairs, the middle dot, digits and punctuation, at the heights the desk writes in.
    for (const auto* text : { "Bass line, low and slow", "AVATAR To Ty Wa", "Vox (rec) take", "1 \xc2\xb7",
                              "10:00 of tape left", "Demo 1  \xc2\xb7  side A" })
        for (const float height : { 15.0f, 16.0f, 17.0f, 19.0f })
        {
            SCOPED_TRACE (juce::String (text) + " at " + juce::String (height));
            const auto plain = Hardware::italicFont (height, false);
            const auto withScripts = Units::withFallback (plain);
            EXPECT_EQ (withScripts.getStringWidthFloat (utf8 (text)), plain.getStringWidthFloat (utf8 (text)));
            EXPECT_EQ (withScripts.getAscent(), plain.getAscent());
            EXPECT_TRUE (sameImages (written (withScripts, utf8 (text)), written (plain, utf8 (text))));

            // Fitted into a field too narrow for it, as the plates and the sheet fit their names.
            const auto fitted = [&] (const juce::Font& font)
            {
                return Testing::paintImage (90, 24, [&] (juce::Graphics& g)
                                            {
                                                g.setFont (font);
                                                g.drawFittedText (utf8 (text), { 0, 0, 90, 24 }, juce::Justification::centred, 1, 0.7f);
                                            });
            };
            EXPECT_TRUE (sameImages (fitted (withScripts), fitted (plain)));
        }
}

// Each script against the same count of boxes: drawn without a fallback the two are the same picture.
struct Script
{
    const char* what;
    const char* text;
    int characters;
};

const Script scripts[] = {
    { "Japanese kana and kanji", "\xe5\xa4\x8f\xe3\x81\xae\xe6\xad\x8c", 3 }, // 夏の歌
    { "Chinese", "\xe8\xb4\x9d\xe6\x96\xaf", 2 },                             // 贝斯
    { "an emoji", "\xf0\x9f\x8e\xb8", 1 },                                    // 🎸
};

TEST (ScriptFont, OtherScriptsAreNotDrawnAsBoxes)
{
    const auto handwriting = Units::handwriting (17.0f);
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.what);
        const auto text = utf8 (script.text);
        ASSERT_EQ (text.length(), script.characters);
        EXPECT_FALSE (sameImages (written (handwriting, text), written (handwriting, repeated (box, script.characters))));
        // The desk font alone draws them as boxes: that is what is mended.
        EXPECT_TRUE (sameImages (written (Hardware::italicFont (17.0f, false), text),
                                 written (Hardware::italicFont (17.0f, false), repeated (box, script.characters))));
    }
}

TEST (ScriptFont, OtherScriptsAreDrawnAsTheSystemFontThatHasThemDrawsThem)
{
    // scripts/deps installs a font with Chinese and kana (WenQuanYi Micro Hei) and one with outline emoji
    // (Symbola); fontconfig ranks one of them, or a font the system prefers, first.
    for (const auto& script : scripts)
    {
        SCOPED_TRACE (script.what);
        const auto text = utf8 (script.text);
        const auto font = systemFontFor (text[0]);
        ASSERT_NE (font, nullptr) << "no font on the system has " << script.what;
        const auto handwriting = Units::handwriting (17.0f);
        EXPECT_TRUE (sameImages (written (handwriting, text), written (juce::Font (font).withHeight (17.0f), text)));
    }
}

TEST (ScriptFont, TextsMixingScriptsShareOneBaseline)
{
    // Latin, Japanese, Latin: each part where the one before it ends, on the same baseline, drawn as
    // it is drawn alone there (the Latin as the desk font alone draws it).
    const auto handwriting = Units::handwriting (17.0f);
    const auto plain = Hardware::italicFont (17.0f, false);
    const auto take = utf8 ("Take ");
    const auto song = utf8 ("\xe5\xa4\x8f\xe3\x81\xae\xe6\xad\x8c"); // 夏の歌
    const auto end = utf8 (" two");
    const auto line = [] (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, x, 30.0f);
        glyphs.draw (g);
    };
    const auto paint = [] (const std::function<void (juce::Graphics&)>& draw)
    {
        return Testing::paintImage (240, 40, [&] (juce::Graphics& g)
                                    {
                                        g.setColour (Hardware::colours::ink);
                                        draw (g);
                                    },
                                    2.0f, juce::Colour (0xfff3ecda));
    };

    const auto takeWidth = plain.getStringWidthFloat (take);
    const auto songWidth = handwriting.getStringWidthFloat (song);
    const auto mixed = paint ([&] (juce::Graphics& g) { line (g, handwriting, take + song + end, 4.0f); });
    const auto apart = paint ([&] (juce::Graphics& g)
                              {
                                  line (g, plain, take, 4.0f);
                                  line (g, handwriting, song, 4.0f + takeWidth);
                                  line (g, plain, end, 4.0f + takeWidth + songWidth);
                              });
    EXPECT_TRUE (sameImages (mixed, apart));
    EXPECT_FLOAT_EQ (handwriting.getStringWidthFloat (take + song + end),
                     takeWidth + songWidth + plain.getStringWidthFloat (end));
}

TEST (ScriptFont, AVariationSelectorNoFontHasIsLeftOut)
{
    // A Japanese name may ask for one form of a kanji with a selector after it; where no font knows
    // the form, the kanji is drawn as it is, with no box after it.
    const auto handwriting = Units::handwriting (17.0f);
    const auto kanji = utf8 ("\xe8\x91\x9b"); // 葛
    const auto selector = juce::String::charToString (0xe0101); // no font here has it: fonts with selectors have only the first
    EXPECT_TRUE (sameImages (written (handwriting, kanji + selector), written (handwriting, kanji)));
    EXPECT_EQ (handwriting.getStringWidthFloat (kanji + selector), handwriting.getStringWidthFloat (kanji));
}

TEST (ScriptFont, EachSetOfNewCharactersIsLookedUpOnce)
{
    const auto handwriting = Units::handwriting (16.0f);
    const auto lookups = [] { return Units::systemFontLookups(); };
    const auto dunes = utf8 ("\xe9\xb3\xa5\xe5\x8f\x96\xe7\xa0\x82\xe4\xb8\x98"); // 鳥取砂丘

    // Four characters the desk font lacks: one question at most (none when a font found for
    // another text has them).
    auto before = lookups();
    written (handwriting, dunes);
    EXPECT_LE (lookups(), before + 1);

    // Drawn again, at another size, in another order, or more of what that font has: nothing is asked.
    before = lookups();
    written (handwriting, dunes);
    written (Units::handwriting (30.0f), dunes.substring (2) + dunes.substring (0, 2));
    written (handwriting, utf8 ("\xe6\xb9\x96\xe5\xb1\xb1")); // 湖山
    EXPECT_EQ (lookups(), before);

    // Two characters no font has (and no other text draws): one question for both; afterwards they
    // are drawn as boxes without asking.
    const auto nowhere = juce::String::charToString (0x10fffc) + juce::String::charToString (0x10fffd);
    written (handwriting, nowhere);
    EXPECT_EQ (lookups(), before + 1);
    written (handwriting, nowhere + nowhere);
    written (handwriting, nowhere.substring (1));
    EXPECT_EQ (lookups(), before + 1);
    // Nor does another desk font ask again for what was asked.
    written (Units::withFallback (Hardware::labelFont (12.0f, true)), nowhere + dunes);
    EXPECT_EQ (lookups(), before + 1);
    EXPECT_TRUE (sameImages (written (handwriting, nowhere), written (handwriting, box + box)));
}

// Every place the desk writes a name by hand, painted with a name: the plates, the cassette's label,
// the sheet's title and lines, and the pen while a name is being written.
struct Place
{
    const char* what;
    std::function<juce::Image (const juce::String& name)> paint;
};

struct Desk
{
    Desk()
    {
        desk.setLookAndFeel (&look);
        face.setBounds (0, 0, 620, 590);
        face.cassette.setBounds (0, 0, 320, 160);
        sheet.setSize (258, 250);
    }

    ~Desk()
    {
        desk.setLookAndFeel (nullptr);
        Testing::dispatchMessages();
    }

    juce::Image crop (const juce::Image& image, juce::Rectangle<float> area) const
    {
        return image.getClippedImage (area.toNearestInt()).createCopy();
    }

    StudioProcessor proc;
    Studio::DeskLink link { proc };
    Hardware::Look look;
    juce::Component desk;
    Units::Nq4 face { link, desk };
    Units::TrackSheet sheet { link };
};

const Place places[] = {
    { "a name plate", [] (const juce::String& name)
      {
          Desk d;
          d.proc.setTrackName (1, name);
          return d.crop (Testing::paintComponent (d.face), d.face.plateArea (1));
      } },
    { "the cassette label", [] (const juce::String& name)
      {
          Desk d;
          d.proc.setSheetTitle (name);
          return Testing::paintComponent (d.face.cassette);
      } },
    { "the sheet title", [] (const juce::String& name)
      {
          Desk d;
          d.proc.setSheetTitle (name);
          return Testing::paintComponent (d.sheet);
      } },
    { "a sheet line", [] (const juce::String& name)
      {
          Desk d;
          d.proc.setTrackName (2, name);
          return Testing::paintComponent (d.sheet);
      } },
    { "the pen writing a line", [] (const juce::String& name)
      {
          Desk d;
          d.sheet.writeLine (0);
          d.sheet.paperPen().openEditor()->insertTextAtCaret (name);
          return Testing::paintComponent (d.sheet);
      } },
};

TEST (ScriptFont, EveryPlaceWritesOtherScriptsWithTheirOwnGlyphs)
{
    for (const auto& place : places)
        for (const auto& script : scripts)
        {
            SCOPED_TRACE (juce::String (place.what) + ", " + script.what);
            const auto boxes = place.paint (repeated (box, script.characters));
            const auto named = place.paint (utf8 (script.text));
            // The boxes did reach the place: they differ from an empty name.
            ASSERT_FALSE (sameImages (boxes, place.paint (juce::String())));
            EXPECT_FALSE (sameImages (named, boxes));
        }
}
} // namespace

#include "ScriptFont.h"

#if JUCE_LINUX || JUCE_BSD
#include "files/SafeFiles.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>
#endif

namespace Units
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// No font maps the last code point, so what a typeface draws for it is its missing-glyph box.
constexpr juce::juce_wchar unmapped = 0x10ffff;

// The largest font file loaded; the big CJK collections take about 20 MB.
constexpr size_t largestFontFile = (size_t) 64 << 20;

// One character as a typeface draws it, at height 1.
struct Glyph
{
    juce::Path outline;
    float advance = 0.0f;

    bool operator== (const Glyph& other) const { return advance == other.advance && outline == other.outline; }
};

Glyph glyphOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    Glyph glyph;
    if (! glyphs.isEmpty())
    {
        glyph.advance = offsets.getLast();
        typeface.getOutlineForGlyph (glyphs.getFirst(), glyph.outline);
    }
    return glyph;
}

// A typeface and its missing-glyph box: a character it lacks is drawn as exactly that box.
struct Face
{
    explicit Face (juce::Typeface::Ptr t) : typeface (std::move (t)), box (glyphOf (*typeface, unmapped)) {}

    bool draws (juce::juce_wchar c) const { return ! (glyphOf (*typeface, c) == box); }

    juce::Typeface::Ptr typeface;
    Glyph box;
};

// Characters that only steer how others are shown: zero-width spaces and joiners, direction marks,
// variation selectors (the one after an emoji asks for colour), tags.
bool isFormatCharacter (juce::juce_wchar c)
{
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f)
           || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff || (c >= 0xe0000 && c <= 0xe0fff);
}

// The fonts on the system that draw what the desk's fonts lack, each looked up and loaded once and
// kept for the program's life.
class SystemFonts
{
public:
    SystemFonts() = default;

    ~SystemFonts()
    {
        for (auto& font : loaded)
            FcCharSetDestroy (font.coverage);
    }

    // For each of `characters`, a typeface that draws it, or null when the system has none. All that
    // no font found so far has are looked up together.
    std::vector<juce::Typeface::Ptr> find (const std::vector<juce::juce_wchar>& characters)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<juce::juce_wchar> unknown;
        for (const auto c : characters)
            if (loadedFontFor (c) == nullptr && unfound.count (c) == 0)
                unknown.push_back (c);
        if (! unknown.empty())
            lookUp (unknown);

        std::vector<juce::Typeface::Ptr> found;
        for (const auto c : characters)
            found.push_back (loadedFontFor (c));
        return found;
    }

    int lookups() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lookupCount;
    }

private:
    struct Loaded
    {
        juce::String file;
        Face face;
        FcCharSet* coverage; // what fontconfig says the font has; the face confirms each character
    };

    juce::Typeface::Ptr loadedFontFor (juce::juce_wchar c) const
    {
        for (const auto& font : loaded)
            if (FcCharSetHasChar (font.coverage, (FcChar32) c) && font.face.draws (c))
                return font.face.typeface;
        return nullptr;
    }

    // One question to fontconfig: the outline fonts it ranks best for all of `characters`, tried in
    // turn until each character has one.
    void lookUp (const std::vector<juce::juce_wchar>& characters)
    {
        ++lookupCount;
        std::vector<juce::juce_wchar> left (characters);
        if (FcInit())
        {
            auto* wanted = FcCharSetCreate();
            for (const auto c : characters)
                FcCharSetAddChar (wanted, (FcChar32) c);
            auto* pattern = FcPatternCreate();
            FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
            FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            // Not trimmed: a colour font first in line would hide an outline font behind it.
            FcResult result;
            if (auto* ranked = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
            {
                for (int i = 0; i < ranked->nfont && ! left.empty(); ++i)
                    take (ranked->fonts[i], left);
                FcFontSetDestroy (ranked);
            }
            FcPatternDestroy (pattern);
            FcCharSetDestroy (wanted);
        }
        unfound.insert (left.begin(), left.end());
    }

    // Loads `candidate` if it is an outline font the framework can draw that has any of `left`, and
    // takes from `left` what it draws.
    void take (FcPattern* candidate, std::vector<juce::juce_wchar>& left)
    {
        FcCharSet* coverage = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetCharSet (candidate, FC_CHARSET, 0, &coverage) != FcResultMatch
            || FcPatternGetString (candidate, FC_FILE, 0, &file) != FcResultMatch || ! drawable (candidate)
            || std::none_of (left.begin(), left.end(), [coverage] (auto c) { return FcCharSetHasChar (coverage, (FcChar32) c); }))
            return;

        const auto path = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
        const auto* font = fontFromFile (path, coverage);
        if (font == nullptr)
            return;
        left.erase (std::remove_if (left.begin(), left.end(),
                                    [font] (auto c) { return FcCharSetHasChar (font->coverage, (FcChar32) c) && font->face.draws (c); }),
                    left.end());
    }

    // The framework draws outlines only: a bitmap or colour font's glyphs would come out as nothing.
    static bool drawable (FcPattern* candidate)
    {
        FcBool outline = FcFalse;
        FcBool colour = FcFalse;
        FcPatternGetBool (candidate, FC_OUTLINE, 0, &outline);
        FcPatternGetBool (candidate, FC_COLOR, 0, &colour);
        return outline && ! colour;
    }

    // The font in `path`, loaded once; null when it cannot be. The framework reads the first font of
    // a collection, whatever fontconfig named: its face confirms each character it is given.
    const Loaded* fontFromFile (const juce::String& path, FcCharSet* coverage)
    {
        for (const auto& font : loaded)
            if (font.file == path)
                return &font;
        if (unreadable.count (path) != 0)
            return nullptr;

        juce::MemoryBlock data;
        juce::Typeface::Ptr typeface;
        if (Studio::readRegularFile (juce::File (path), largestFontFile, data) == Studio::ReadResult::read)
            typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (typeface == nullptr)
        {
            unreadable.insert (path);
            return nullptr;
        }
        loaded.push_back ({ path, Face (typeface), FcCharSetCopy (coverage) });
        return &loaded.back();
    }

    mutable std::mutex mutex;
    std::deque<Loaded> loaded; // a deque keeps the fonts in place as more are loaded
    std::set<juce::juce_wchar> unfound;
    std::set<juce::String> unreadable;
    int lookupCount = 0;

    JUCE_DECLARE_NON_COPYABLE (SystemFonts)
};

SystemFonts& systemFonts()
{
    static SystemFonts fonts;
    return fonts;
}

// A typeface that draws each character from the one of its fonts that has it: the desk's own font
// first, then those found on the system. Glyph numbers are the framework's, the characters
// themselves, so each tells which font drew it.
class ScriptTypeface : public juce::Typeface
{
public:
    explicit ScriptTypeface (juce::Typeface::Ptr deskFont)
        // A name of its own: the framework keeps rendered glyphs by font name and glyph number, and a
        // character must not come back from the desk font's box drawn under the same name.
        : Typeface (deskFont->getName() + " with fallback", deskFont->getStyle()), own (std::move (deskFont))
    {
    }

    float getAscent() const override { return own.typeface->getAscent(); }
    float getDescent() const override { return own.typeface->getDescent(); }
    float getHeightToPointsFactor() const override { return own.typeface->getHeightToPointsFactor(); }
    bool isHinted() const override { return own.typeface->isHinted(); }

    float getStringWidth (const juce::String& text) override
    {
        float width = 0.0f;
        for (const auto& run : runsOf (text))
            if (run.typeface != nullptr)
                width += run.typeface->getStringWidth (run.text);
        return width;
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        xOffsets.add (0.0f);
        float x = 0.0f;
        for (const auto& run : runsOf (text))
        {
            if (run.typeface == nullptr)
            {
                // Left out: a glyph that draws nothing and takes no room.
                for (auto p = run.text.getCharPointer(); ! p.isEmpty();)
                {
                    glyphs.add ((int) p.getAndAdvance());
                    xOffsets.add (x);
                }
                continue;
            }
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            run.typeface->getGlyphPositions (run.text, runGlyphs, runOffsets);
            glyphs.addArray (runGlyphs);
            for (int i = 1; i < runOffsets.size(); ++i)
                xOffsets.add (x + runOffsets[i]);
            x += runOffsets.getLast();
        }
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        const auto font = fontFor ((juce::juce_wchar) glyph);
        return font != nullptr && font->getOutlineForGlyph (glyph, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        const auto font = fontFor ((juce::juce_wchar) glyph);
        return font != nullptr ? font->getEdgeTableForGlyph (glyph, transform, fontHeight) : nullptr;
    }

private:
    struct Run
    {
        juce::Typeface::Ptr typeface; // null: characters left out
        juce::String text;
    };

    // `text` cut where the font that draws it changes.
    std::vector<Run> runsOf (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        learn (text);
        std::vector<Run> runs;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const auto& font = fonts[c];
            if (runs.empty() || runs.back().typeface != font)
                runs.push_back ({ font, {} });
            runs.back().text += c;
        }
        return runs;
    }

    juce::Typeface::Ptr fontFor (juce::juce_wchar c)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (fonts.count (c) == 0)
            learn (juce::String::charToString (c));
        return fonts[c];
    }

    // Finds the font of each character of `text` not met before: the desk font's own where it has
    // one, else one font on the system asked for all of the new ones at once.
    void learn (const juce::String& text)
    {
        std::vector<juce::juce_wchar> lacking;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (fonts.count (c) != 0 || std::find (lacking.begin(), lacking.end(), c) != lacking.end())
                continue;
            // Spaces and control characters stay with the desk font: a font whose box is empty
            // would otherwise seem to lack its own space.
            if (c < 0x20 || juce::CharacterFunctions::isWhitespace (c) || own.draws (c))
                fonts[c] = own.typeface;
            else
                lacking.push_back (c);
        }
        if (lacking.empty())
            return;

        const auto found = systemFonts().find (lacking);
        for (size_t i = 0; i < lacking.size(); ++i)
        {
            const auto c = lacking[i];
            fonts[c] = found[i] != nullptr ? found[i] : isFormatCharacter (c) ? nullptr : own.typeface;
        }
    }

    Face own;
    std::mutex mutex;
    std::unordered_map<juce::juce_wchar, juce::Typeface::Ptr> fonts;
};

// One script typeface per desk font, so that what it learnt serves every text drawn in that font.
juce::Typeface::Ptr scriptTypefaceFor (juce::Typeface::Ptr deskFont)
{
    static std::mutex mutex;
    static std::map<juce::String, juce::Typeface::Ptr> made;
    const std::lock_guard<std::mutex> lock (mutex);
    auto& typeface = made[deskFont->getName() + "\n" + deskFont->getStyle()];
    if (typeface == nullptr)
        typeface = new ScriptTypeface (deskFont);
    return typeface;
}
} // namespace

juce::Font withFallback (const juce::Font& font)
{
    auto deskFont = font.getTypefacePtr();
    if (deskFont == nullptr)
        return font;
    juce::Font withScripts (scriptTypefaceFor (deskFont));
    withScripts.setHeight (font.getHeight());
    withScripts.setHorizontalScale (font.getHorizontalScale());
    withScripts.setExtraKerningFactor (font.getExtraKerningFactor());
    withScripts.setUnderline (font.isUnderlined());
    return withScripts;
}

int systemFontLookups()
{
    return systemFonts().lookups();
}
#else
juce::Font withFallback (const juce::Font& font)
{
    return font;
}

int systemFontLookups()
{
    return 0;
}
#endif
} // namespace Units

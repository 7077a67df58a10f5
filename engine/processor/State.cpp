#include "processor/StudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier programKey { "program" };
const juce::Identifier programNameKey { "programName" };
const juce::Identifier trimKey { "trim" };
const juce::Identifier patternsKey { "patterns" };
const juce::Identifier sheetTitleKey { "sheetTitle" };
constexpr int maxSheetChars = 24; // the handwriting pen takes no more
constexpr int numPatternWords = Studio::numPatterns * Studio::numInstruments;

juce::Identifier trackNameKey (int track) { return "trackName" + juce::String (track + 1); }

bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// A sheet text as the sheet can show it: control characters (line breaks from a WAV title, say)
// become spaces, the ends are trimmed and at most 24 characters are kept. Only the kept characters
// are copied, so a title of millions of characters (from a file or a state) costs one pass over it.
juce::String sheetText (const juce::String& text)
{
    const auto shown = [] (juce::juce_wchar c) { return isControl (c) ? juce::juce_wchar (' ') : c; };
    const auto blank = [shown] (juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace (shown (c)); };

    auto p = text.getCharPointer();
    while (! p.isEmpty() && blank (*p))
        ++p;

    std::array<juce::juce_wchar, maxSheetChars> kept {};
    int count = 0;
    while (! p.isEmpty() && count < maxSheetChars)
        kept[(size_t) count++] = shown (p.getAndAdvance());

    // White space at the end of the cut stays when more of the text follows it.
    bool textFollows = false;
    while (! p.isEmpty() && ! textFollows)
        textFollows = ! blank (p.getAndAdvance());
    if (! textFollows)
        while (count > 0 && blank (kept[(size_t) count - 1]))
            --count;

    return juce::String (juce::CharPointer_UTF32 (kept.data()), (size_t) count);
}

// A trim is a loudness correction of a few dB (the factory presets' lie within -6 and +13 dB). A
// restored one is held to +-18 dB, so that a damaged state cannot overflow the level stage; one that
// is no number reads as unity.
float restoredTrim (const juce::var& value)
{
    constexpr float lowest = 0.125f, highest = 8.0f;
    const auto trim = (float) (double) value;
    return std::isfinite (trim) ? juce::jlimit (lowest, highest, trim) : 1.0f;
}

juce::String titleText (const juce::String& text)
{
    const auto t = sheetText (text);
    return t.isEmpty() ? StudioProcessor::defaultSheetTitle : t;
}

// Texts the framework's XML parser cannot get through, refused before it sees them:
// - it goes one call deeper per nesting level, so a hostile state nested many thousands deep would
//   run it out of stack; a saved state nests two deep, so past maxNesting levels the text is refused;
// - inside an element, a processing instruction ("<?...?>") followed by text makes it loop forever;
//   a saved state has none past its leading declaration.
// Comments, CDATA, declarations and quoted attribute values are stepped over so that what they hold is
// not taken for tags.
constexpr int maxNesting = 64;

bool trapsTheParser (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return false;
    const auto* text = bytes + 8;
    const auto* limit = text + std::min (declared, sizeInBytes - 8);
    const auto* end = std::find (text, limit, '\0');

    auto startsWith = [&] (const char* p, const char* prefix) {
        const auto n = std::strlen (prefix);
        return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
    };
    auto skipPast = [&] (const char* p, const char* terminator) {
        const auto n = std::strlen (terminator);
        const auto* found = std::search (p, end, terminator, terminator + n);
        return found == end ? end : found + n;
    };

    int depth = 0;
    for (const char* p = text; p < end;)
    {
        if (*p != '<')
            ++p;
        else if (startsWith (p, "<!--"))
            p = skipPast (p + 4, "-->");
        else if (startsWith (p, "<![CDATA["))
            p = skipPast (p + 9, "]]>");
        else if (startsWith (p, "<?"))
        {
            if (depth > 0)
                return true;
            p = skipPast (p + 2, "?>");
        }
        else if (startsWith (p, "<!"))
            p = skipPast (p + 2, ">");
        else if (startsWith (p, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p + 2, ">");
        }
        else
        {
            char quote = 0;
            bool selfClosing = false;
            for (++p; p < end; ++p)
            {
                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                }
                else if (*p == '"' || *p == '\'')
                    quote = *p;
                else if (*p == '>')
                {
                    selfClosing = p[-1] == '/';
                    ++p;
                    break;
                }
            }
            if (! selfClosing && ++depth > maxNesting)
                return true;
        }
    }
    return false;
}

// The framework's string code trusts its UTF-8: a lead byte whose continuation bytes are missing
// makes it read past the end of the text. A state whose text (as the framework's reader takes it)
// is not valid UTF-8 is refused before it is parsed.
bool hasInvalidText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    return declared > 0 && ! juce::CharPointer_UTF8::isValidString (bytes + 8, std::min (declared, sizeInBytes - 8));
}

// A parameter value that is not a finite number in the parameter's own float takes the default, so
// a damaged state cannot fill the engine with NaN.
void replaceNonFiniteValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        auto* param = parameters.getParameter (child.getProperty ("id").toString());
        if (param == nullptr || ! child.hasProperty ("value"))
            continue;
        const auto value = (float) (double) child.getProperty ("value");
        if (! std::isfinite (value))
            child.setProperty ("value", param->convertFrom0to1 (param->getDefaultValue()), nullptr);
    }
}
} // namespace

void StudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    const int program = currentProgram.load();

    juce::StringArray words;
    for (const auto& pattern : rhythmBox.patterns)
        for (const auto& word : pattern)
            words.add (juce::String::toHexString (word.load (std::memory_order_relaxed)));

    state.setProperty (programKey, program, nullptr);
    state.setProperty (programNameKey, getProgramName (program), nullptr);
    state.setProperty (trimKey, (double) presetTrim.load(), nullptr);
    state.setProperty (patternsKey, words.joinIntoString (" "), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void StudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (hasInvalidText (data, sizeInBytes) || trapsTheParser (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // The root keeps the state type's own spelling whatever case the document used.
    juce::ValueTree tree (parameters.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    juce::StringArray words;
    words.addTokens (tree.getProperty (patternsKey).toString(), " ", "");
    if (words.size() == numPatternWords)
        for (int k = 0; k < numPatternWords; ++k)
            rhythmBox.patterns[(size_t) (k / 5)][(size_t) (k % 5)].store ((uint32_t) words[k].getHexValue64(),
                                                                            std::memory_order_relaxed);

    currentProgram.store (juce::jlimit (0, std::max (0, getNumPrograms() - 1), (int) tree.getProperty (programKey, 0)));

    presetTrim.store (restoredTrim (tree.getProperty (trimKey, 1.0)));

    replaceNonFiniteValues (tree, parameters);

    // Texts from an older or hand-edited state obey the same rules as the setters.
    if (tree.hasProperty (sheetTitleKey))
        tree.setProperty (sheetTitleKey, titleText (tree.getProperty (sheetTitleKey).toString()), nullptr);
    for (int track = 0; track < numTracks; ++track)
        if (tree.hasProperty (trackNameKey (track)))
            tree.setProperty (trackNameKey (track), sheetText (tree.getProperty (trackNameKey (track)).toString()), nullptr);

    parameters.replaceState (tree);
    programChanged.store (true);
}

juce::String StudioProcessor::sheetTitle() const
{
    return parameters.state.getProperty (sheetTitleKey, defaultSheetTitle).toString();
}

void StudioProcessor::setSheetTitle (const juce::String& text)
{
    parameters.state.setProperty (sheetTitleKey, titleText (text), nullptr);
}

juce::String StudioProcessor::trackName (int track) const
{
    if (track < 0 || track > 3)
        return {};
    return parameters.state.getProperty (trackNameKey (track)).toString();
}

void StudioProcessor::setTrackName (int track, const juce::String& text)
{
    if (track < 0 || track > 3)
        return;
    parameters.state.setProperty (trackNameKey (track), sheetText (text), nullptr);
}

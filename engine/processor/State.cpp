#include "processor/StudioProcessor.h"
#include "processor/XmlGate.h"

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

// The XML text of a saved state as the framework's reader takes it: after the magic and the declared
// length, at most that many bytes, up to the first zero byte. Null when the bytes are no state.
std::unique_ptr<juce::XmlElement> parseState (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (juce::ByteOrder::littleEndianInt (bytes) != juce::ByteOrder::littleEndianInt ("VC2!") || declared <= 0)
        return {};
    const auto* text = bytes + 8;
    const auto* end = std::find (text, text + std::min<size_t> ((size_t) declared, sizeInBytes - 8), '\0');

    // The framework's parser is given only the shape this program writes (XmlGate.h).
    if (! Studio::passesXmlGate (text, (size_t) (end - text), Studio::stateXmlLimits))
        return {};
    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) (end - text)));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (StudioProcessor::stateType))
        return {};
    return xml;
}

// A parameter value that is not a finite number in the parameter's own float takes the default, and
// one outside the parameter's range is brought to its nearer end, so a damaged state cannot fill the
// engine with NaN and the next save writes what the parameter really holds.
void fitValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        auto* param = parameters.getParameter (child.getProperty ("id").toString());
        if (param == nullptr || ! child.hasProperty ("value"))
            continue;
        const auto value = (float) (double) child.getProperty ("value");
        const auto& range = param->getNormalisableRange();
        const auto fitted = std::isfinite (value) ? juce::jlimit (range.start, range.end, value)
                                                  : param->convertFrom0to1 (param->getDefaultValue());
        if (fitted != value)
            child.setProperty ("value", fitted, nullptr);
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

bool StudioProcessor::isRestorableState (const void* data, size_t sizeInBytes)
{
    return parseState (data, sizeInBytes) != nullptr;
}

void StudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseState (data, (size_t) std::max (0, sizeInBytes));
    if (xml == nullptr)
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

    fitValues (tree, parameters);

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

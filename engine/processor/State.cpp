#include "processor/StudioProcessor.h"
#include "processor/XmlReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
const juce::Identifier programKey { "program" };
const juce::Identifier programNameKey { "programName" };
const juce::Identifier trimKey { "trim" };
const juce::Identifier patternsKey { "patterns" };
const juce::Identifier sheetTitleKey { "sheetTitle" };
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idKey { "id" };
const juce::Identifier valueKey { "value" };
constexpr int maxSheetChars = 24; // the handwriting pen takes no more
constexpr int numPatternWords = Studio::numPatterns * Studio::numInstruments;

juce::Identifier trackNameKey (int track) { return "trackName" + juce::String (track + 1); }

bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// A control character that separates words (a line break from a WAV title, a tab) reads as a space.
bool separatesWords (juce::juce_wchar c)
{
    return c == '\t' || c == '\n' || c == 0xb || c == 0xc || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Where a sheet text comes from: typed on the desk or read from a tape file, or restored from a
// saved state, which holds what a setter stored.
enum class SheetSource { entered, restored };

// Every sheet text entering the state passes here, so that the state holds only what it can save and
// read back. Its characters are taken as Studio::CharacterReader takes them (invalid UTF-8 and lone
// surrogates become U+FFFD); word-separating control characters become spaces and the others are
// dropped. White space at the start goes and at most 24 characters are kept. An entered text loses
// its white space at the end too, unless more of the text follows the cut; a restored one only when
// it is shorter than 24 characters, so that restoring what a setter stored changes nothing. Only the
// kept characters are copied, so a text of millions of characters costs one pass over it.
juce::String sheetText (const juce::String& text, SheetSource source)
{
    Studio::CharacterReader reader (text);
    const auto next = [&reader] {
        while (! reader.isEmpty())
        {
            const auto c = reader.next();
            if (separatesWords (c))
                return juce::juce_wchar (' ');
            if (! isControl (c))
                return Studio::isXmlCharacter (c) ? c : juce::juce_wchar (0xfffd);
        }
        return juce::juce_wchar (0);
    };
    const auto blank = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace (c); };

    auto c = next();
    while (c != 0 && blank (c))
        c = next();

    std::array<juce::juce_wchar, maxSheetChars> kept {};
    int count = 0;
    for (; c != 0 && count < maxSheetChars; c = next())
        kept[(size_t) count++] = c;

    bool keepEnd = false;
    if (source == SheetSource::entered)
        for (; c != 0 && ! keepEnd; c = next())
            keepEnd = ! blank (c);
    else
        keepEnd = count == maxSheetChars;
    if (! keepEnd)
        while (count > 0 && blank (kept[(size_t) count - 1]))
            --count;

    return juce::String (juce::CharPointer_UTF32 (kept.data()), (size_t) count);
}

juce::String titleText (const juce::String& text, SheetSource source)
{
    const auto t = sheetText (text, source);
    return t.isEmpty() ? StudioProcessor::defaultSheetTitle : t;
}

// A trim is a loudness correction of a few dB (the factory presets' lie within -6 and +13 dB). A
// restored one is held to +-18 dB, so that a damaged state cannot overflow the level stage; one that
// is no number reads as unity.
float restoredTrim (const juce::String& value)
{
    constexpr float lowest = 0.125f, highest = 8.0f;
    const auto trim = (float) value.getDoubleValue();
    return std::isfinite (trim) ? juce::jlimit (lowest, highest, trim) : 1.0f;
}

// The XML of a saved state as the framework's reader would take it: after the magic and the declared
// length, at most that many bytes, up to the first zero byte; read by Studio::readXml. Null when the
// bytes are no state.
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

    auto xml = Studio::readXml (text, (size_t) (end - text), Studio::stateXmlLimits);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (StudioProcessor::stateType))
        return {};
    return xml;
}

// A parameter value as the parameter will hold it: one that is not a finite number in the
// parameter's own float takes the default, and one outside the range is brought to its nearer end.
float fittedValue (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto value = (float) text.getDoubleValue();
    const auto& range = param.getNormalisableRange();
    const auto normalised = std::isfinite (value) ? param.convertTo0to1 (juce::jlimit (range.start, range.end, value))
                                                  : param.getDefaultValue();
    return param.convertFrom0to1 (normalised);
}

// What a restore hands the parameter tree: the root's sheet texts, in the document's order, and one
// "PARAM" child per parameter in the tree's own order, holding the value the parameter will take: that
// of the first child naming it, fitted, or the default when there is none (as the framework does).
// Nothing else the document holds is kept, so that the next save writes only what the studio knows,
// in one order, never more than it read.
juce::ValueTree restoredTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree tree (parameters.state.getType());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const juce::Identifier key (xml.getAttributeName (i));
        const auto& value = xml.getAttributeValue (i);
        if (key == sheetTitleKey)
            tree.setProperty (key, titleText (value, SheetSource::restored), nullptr);
        for (int track = 0; track < StudioProcessor::numTracks; ++track)
            if (key == trackNameKey (track))
                tree.setProperty (key, sheetText (value, SheetSource::restored), nullptr);
    }

    std::map<juce::String, juce::String> values;
    for (const auto* child : xml.getChildWithTagNameIterator (paramTag.toString()))
        if (child->hasAttribute (valueKey))
            values.emplace (child->getStringAttribute (idKey), child->getStringAttribute (valueKey));

    // The order the tree has held since the parameters were made.
    for (const auto& current : parameters.state)
    {
        const auto* param = parameters.getParameter (current.getProperty (idKey).toString());
        if (! current.hasType (paramTag) || param == nullptr)
            continue;
        const auto found = values.find (param->paramID);
        juce::ValueTree element (paramTag);
        element.setProperty (idKey, param->paramID, nullptr);
        element.setProperty (valueKey,
                             found != values.end() ? fittedValue (*param, found->second)
                                                   : param->convertFrom0to1 (param->getDefaultValue()),
                             nullptr);
        tree.appendChild (element, nullptr);
    }
    return tree;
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
    state.setProperty (trimKey, (double) synthStage.programTrim(), nullptr);
    state.setProperty (patternsKey, words.joinIntoString (" "), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

const size_t StudioProcessor::maxStateBytes = Studio::stateXmlLimits.maxBytes + 9;

bool StudioProcessor::isRestorableState (const void* data, size_t sizeInBytes)
{
    return parseState (data, sizeInBytes) != nullptr;
}

void StudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseState (data, (size_t) std::max (0, sizeInBytes));
    if (xml == nullptr)
        return;

    juce::StringArray words;
    words.addTokens (xml->getStringAttribute (patternsKey), " ", "");
    if (words.size() == numPatternWords)
        for (int k = 0; k < numPatternWords; ++k)
            rhythmBox.patterns[(size_t) (k / 5)][(size_t) (k % 5)].store ((uint32_t) words[k].getHexValue64(),
                                                                            std::memory_order_relaxed);

    currentProgram.store (juce::jlimit (0, std::max (0, getNumPrograms() - 1), xml->getIntAttribute (programKey, 0)));

    const float trim = restoredTrim (xml->getStringAttribute (trimKey, "1"));

    parameters.replaceState (restoredTree (*xml, parameters));
    synthStage.changeProgram (trim);
}

juce::String StudioProcessor::sheetTitle() const
{
    return parameters.state.getProperty (sheetTitleKey, defaultSheetTitle).toString();
}

void StudioProcessor::setSheetTitle (const juce::String& text)
{
    parameters.state.setProperty (sheetTitleKey, titleText (text, SheetSource::entered), nullptr);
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
    parameters.state.setProperty (trackNameKey (track), sheetText (text, SheetSource::entered), nullptr);
}

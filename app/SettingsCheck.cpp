#include "SettingsCheck.h"

#include "processor/StudioProcessor.h"
#include "processor/XmlGate.h"

namespace
{
// The framework's base64 form of a memory block: its size in decimal, a dot, then the characters.
// The size is checked before the framework decodes it, as the framework allocates it unchecked.
bool isRestorableEncodedState (const juce::String& text)
{
    constexpr auto maxStateBytes = (juce::int64) Studio::stateXmlLimits.maxBytes + 9;
    const auto dot = text.indexOfChar ('.');
    const auto digits = text.substring (0, dot);
    if (dot <= 0 || dot > 10 || ! digits.containsOnly ("0123456789") || digits.getLargeIntValue() > maxStateBytes)
        return false;
    juce::MemoryBlock state;
    return state.fromBase64Encoding (text) && StudioProcessor::isRestorableState (state.getData(), state.getSize());
}

bool passesSettingsGate (const juce::String& text)
{
    return Studio::passesXmlGate (text.toRawUTF8(), text.getNumBytesAsUTF8(), Studio::settingsXmlLimits);
}
} // namespace

bool Studio::isUsableSettingsFile (const juce::File& settings)
{
    juce::FileInputStream in (settings);
    if (in.failedToOpen() || in.getTotalLength() > (juce::int64) settingsXmlLimits.maxBytes)
        return false;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) settingsXmlLimits.maxBytes);
    const auto* text = static_cast<const char*> (bytes.getData());
    if (! passesXmlGate (text, bytes.getSize(), settingsXmlLimits))
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) bytes.getSize()));
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return false;
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto key = value->getStringAttribute ("name");
        if (key == "filterState" && ! isRestorableEncodedState (value->getStringAttribute ("val")))
            return false;
        // The device setup is parsed again from its text when the audio devices open. Empty is what
        // the framework writes while no device was ever picked.
        const auto setup = value->getStringAttribute ("val");
        if (key == "audioSetup" && value->getFirstChildElement() == nullptr && setup.isNotEmpty()
            && ! passesSettingsGate (setup))
            return false;
    }
    return true;
}

juce::File Studio::refusedSettingsFile (const juce::File& settings)
{
    return settings.getSiblingFile (settings.getFileName() + ".refused");
}

bool Studio::setAsideUnusableSettings (const juce::File& settings)
{
    if (! settings.exists() || isUsableSettingsFile (settings))
        return false;
    // Should the move fail, the file must still not reach the framework.
    return settings.moveFileTo (refusedSettingsFile (settings)) || settings.deleteRecursively();
}

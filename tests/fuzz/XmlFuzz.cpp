// Puts arbitrary text to the XML gate; whatever it lets through, the framework's parser must take
// quickly and without harm, and the studio must restore.
#include "FuzzStudio.h"
#include "processor/XmlGate.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    if (! Studio::passesXmlGate (text, size, Studio::settingsXmlLimits))
        return 0;
    if (juce::parseXML (juce::String::fromUTF8 (text, (int) size)) == nullptr)
        std::abort(); // the gate let through what the parser cannot read

    // The same text as a saved state, when it fits the state limits.
    if (Studio::passesXmlGate (text, size, Studio::stateXmlLimits))
    {
        const auto state = Testing::wrapState (data, size);
        auto& p = Fuzzing::freshProcessor();
        p.setStateInformation (state.getData(), (int) state.getSize());
        Fuzzing::renderAndCheck (p, "xml");
    }
    return 0;
}

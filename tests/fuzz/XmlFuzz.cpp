// Reads arbitrary text with the XML reader. Whatever it takes must be text XML can carry, within the
// limits, and read back the same once the framework's writer has written it; as a saved state the
// studio restores it, renders, and makes the state round trip.
#include "FuzzStudio.h"

namespace
{
void checkTree (const juce::XmlElement& e, int depth, int& elements)
{
    if (depth > Studio::stateXmlLimits.maxDepth || ++elements > Studio::settingsXmlLimits.maxElements
        || e.getNumAttributes() > Studio::settingsXmlLimits.maxAttributes)
        std::abort();
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (Studio::xmlText (e.getAttributeValue (i)) != e.getAttributeValue (i))
            std::abort(); // the reader passed on what XML cannot carry
    for (const auto* child : e.getChildIterator())
        checkTree (*child, depth + 1, elements);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto xml = Studio::readXml (data, size, Studio::settingsXmlLimits);
    if (xml != nullptr)
    {
        int elements = 0;
        checkTree (*xml, 1, elements);
        const auto written = xml->toString();
        const auto again = Studio::readXml (written.toRawUTF8(), written.getNumBytesAsUTF8(), Studio::settingsXmlLimits);
        if (again == nullptr || ! again->isEquivalentTo (xml.get(), false))
            std::abort(); // written by the framework, not read back the same
    }

    const auto state = Testing::wrapState (data, size);
    auto& p = Fuzzing::freshProcessor();
    p.setStateInformation (state.getData(), (int) state.getSize());
    Fuzzing::renderAndCheck (p, "xml");
    if (! Testing::stateRoundTripFault (p, p).empty())
        std::abort();
    return 0;
}

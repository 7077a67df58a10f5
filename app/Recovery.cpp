#include "Recovery.h"

juce::File Studio::recoveryFileIn (const juce::File& folder, juce::Time when)
{
    const auto file = folder.getChildFile ("Q580 Studio recovered " + when.formatted ("%Y-%m-%d %H-%M-%S") + ".wav");
    return file.exists() ? file.getNonexistentSibling (true) : file;
}

juce::File Studio::saveUnsavedRecording (StudioProcessor& studio, const juce::Array<juce::File>& folders, juce::Time when)
{
    if (! studio.tapeDeck.holdsUnsavedRecording())
        return {};
    for (const auto& folder : folders)
        if (const auto file = recoveryFileIn (folder, when); studio.saveTape (file))
            return file;
    return {};
}

/*
 * Exposes the factory presets as the host's programs: a program change writes a preset's 18
 * synthesizer values into the parameters, turns Square as pulse off, and hands the preset's trim
 * to the synthesizer stage.
 */
#include "processor/StudioProcessor.h"

#include "processor/Presets.h"

int StudioProcessor::getNumPrograms() { return (int) Studio::factoryPresets().size(); }

int StudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void StudioProcessor::setCurrentProgram (int index)
{
    const auto& presets = Studio::factoryPresets();
    if (presets.empty())
        return;

    // An out-of-range index is clamped, so 99 with 20 presets selects program 19.
    index = juce::jlimit (0, (int) presets.size() - 1, index);
    const auto& preset = presets[(size_t) index];

    // setValueNotifyingHost takes a 0..1 value, so each plain preset value is normalised first; a
    // row whose ID is not in the tree is skipped.
    for (size_t row = 0; row < Studio::q580Params.size(); ++row)
        if (auto* param = parameters.getParameter (Studio::q580Params[row].id))
            param->setValueNotifyingHost (param->convertTo0to1 (preset.values[row]));

    // The presets hold no Square as pulse value, so each program turns it off.
    if (auto* squarePulse = parameters.getParameter (Studio::Q580Id::squarePulse))
        squarePulse->setValueNotifyingHost (0.0f);

    // The index first: the synthesizer stage raises the change last, after this program's trim.
    currentProgram.store (index);
    synthStage.changeProgram (preset.trim);
}

const juce::String StudioProcessor::getProgramName (int index)
{
    const auto& presets = Studio::factoryPresets();
    // An index outside the presets gets an empty name.
    if (index < 0 || index >= (int) presets.size())
        return {};
    return presets[(size_t) index].name;
}

// Factory preset names are fixed.
void StudioProcessor::changeProgramName (int, const juce::String&) {}

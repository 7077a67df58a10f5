/*
 * Exposes a single program: setCurrentProgram clamps any index to 0, resets presetTrim to 1 and
 * raises programChanged, and every program reports the same fixed name.
 */
#include "StudioProcessor.h"

// Placeholder programs until the factory presets land.
int StudioProcessor::getNumPrograms() { return 1; }

int StudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void StudioProcessor::setCurrentProgram (int index)
{
    currentProgram.store (juce::jlimit (0, getNumPrograms() - 1, index));
    presetTrim.store (1.0f);
    programChanged.exchange (true);
}

const juce::String StudioProcessor::getProgramName (int) { return "Original 2003"; }

void StudioProcessor::changeProgramName (int, const juce::String&) {}

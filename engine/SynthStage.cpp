#include "StudioProcessor.h"

// Placeholder stages until the synthesizer lands: the voice stays silent.
void StudioProcessor::updateSynthSettings() {}

void StudioProcessor::renderSynth (juce::MidiBuffer&, int) {}

void StudioProcessor::prepareSynthLevel() { synthLevel = {}; }

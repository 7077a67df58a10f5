#include "StudioProcessor.h"

// Placeholder until the rhythm box lands.
void StudioProcessor::updateRhythmSettings() {}

#include "processor/StudioProcessor.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

// The rhythm box's settings of one block, each raw value read once. Choices are not limited here;
// the rhythm box limits them where it uses them.
void StudioProcessor::updateRhythmSettings()
{
    using namespace Studio::RhythmParam;
    const auto value = [this] (int i) { return Studio::rawValue (rhythmRaw, rhythmDefaults, i); };
    const auto choice = [&] (int i) { return Studio::roundHalfAway (value (i)); };

    auto& s = rhythmSettings;
    s.write = value (mode) >= 0.5f;
    s.instrument = choice (instrument);
    s.pattern = choice (pattern);
    s.kit = choice (kit);
    s.variation = choice (variation);
    s.fillEvery = Studio::fillChoices[(size_t) std::clamp (choice (fillIn), 0, (int) Studio::fillChoices.size() - 1)];
    s.tempo = (double) value (tempo);
    s.volume = value (volume);
    s.tone = value (tone);
}

// Start starts the box; any other code works as its Stop key.
void StudioProcessor::applyRhythmCommands()
{
    rhythmCommands.drain ([this] (Studio::RhythmCommand command) {
        if (command == Studio::RhythmCommand::Start)
            rhythmBox.pressStart (rhythmSettings);
        else
            rhythmBox.pressStop (rhythmSettings);
    });
}

// The drums onto their scratch pair.
void StudioProcessor::runRhythmBox (int numSamples)
{
    rhythmBox.process (rhythmSettings,
                       scratch.getWritePointer (Studio::Scratch::drumsLeft),
                       scratch.getWritePointer (Studio::Scratch::drumsRight),
                       numSamples);
}

#include "processor/StudioProcessor.h"

#include <algorithm>
#include <cmath>

// The rhythm box's settings of one block, each raw value read once. Choices are not limited here;
// the rhythm box limits them where it uses them.
void StudioProcessor::updateRhythmSettings()
{
    const auto value = [this] (size_t i) { return rhythmRaw[i]->load (std::memory_order_relaxed); };
    const auto choice = [&] (size_t i) { return (int) std::lround (value (i)); };

    auto& s = rhythmSettings;
    s.write = value (0) >= 0.5f;
    s.instrument = choice (1);
    s.pattern = choice (2);
    s.kit = choice (3);
    s.variation = choice (4);
    s.fillEvery = Studio::fillChoices[(size_t) std::clamp (choice (5), 0, (int) Studio::fillChoices.size() - 1)];
    s.tempo = (double) value (6);
    s.volume = value (7);
    s.tone = value (8);
}

// Start starts the box; any other code works as its Stop key.
void StudioProcessor::applyRhythmCommands()
{
    Studio::drainCommands (rhythmFifo, rhythmCommands, [this] (int command) {
        if (command == Studio::RhythmCommand::Start)
            rhythmBox.pressStart (rhythmSettings);
        else
            rhythmBox.pressStop (rhythmSettings);
    });
}

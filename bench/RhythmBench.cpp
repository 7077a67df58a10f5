#include "Bench.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Pattern 1 playing at 120 BPM with the default kit.
void startPattern1 (StudioProcessor& p)
{
    Bench::setParam (p, "gu_mode", 0.0f);
    Bench::setParam (p, "gu_pattern", 0.0f);
    Bench::setParam (p, "gu_tempo", 120.0f);
    p.pushRhythmCommand (Studio::RhythmCommand::Start);
}

// Rendering the six kit ROMs delays the first sound at start-up: time a first prepare's share of it.
void timeKitRender()
{
    std::vector<double> ms;
    for (int run = 0; run < 7; ++run)
    {
        Studio::RhythmBox box;
        const double start = juce::Time::getMillisecondCounterHiRes();
        box.prepare (48000.0);
        ms.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    std::sort (ms.begin(), ms.end());
    std::printf ("%-24s median %.1f ms, best %.1f ms, worst %.1f ms (prepare, six kits, wall clock)\n",
                 "rhythm-kit-render", ms[ms.size() / 2], ms.front(), ms.back());

    // The same work on one thread, as a machine without spare threads would do it.
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (const auto& kit : Drumkit::factoryKits())
        Drumkit::renderKit (kit);
    std::printf ("%-24s %.1f ms (six kits one after another on one thread)\n", "",
                 juce::Time::getMillisecondCounterHiRes() - start);
    std::fflush (stdout);
}

const Bench::Register rhythm { { "rhythm", startPattern1, {}, {} } };
const Bench::Register kitRender { { "rhythm-kit-render", {}, {}, timeKitRender } };
} // namespace

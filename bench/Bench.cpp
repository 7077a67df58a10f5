#include "Bench.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>

namespace Bench
{
std::vector<Scenario>& registry()
{
    static std::vector<Scenario> scenarios;
    return scenarios;
}

void setParam (StudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
} // namespace Bench

namespace
{
const Bench::Register idle { { "idle", [] (StudioProcessor&) {}, {}, {} } };

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

double realTimeFactor (const Bench::Scenario& s, double seconds)
{
    StudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    s.setUp (p);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * rate / blockSize);
    // A short warm-up settles caches and first-block work.
    for (int b = 0; b < 20; ++b)
    {
        midi.clear();
        if (s.perBlock)
            s.perBlock (p, midi, b);
        p.processBlock (buffer, midi);
    }
    const double start = Bench::cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (s.perBlock)
            s.perBlock (p, midi, b);
        p.processBlock (buffer, midi);
    }
    const double used = Bench::cpuSeconds() - start;
    return (blocks * blockSize / rate) / std::max (used, 1e-9);
}
} // namespace

// Usage: q580_bench [SECONDS] [SCENARIO ...]
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    double seconds = 60.0;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i == 1 && std::atof (arg.c_str()) > 0.0)
            seconds = std::atof (arg.c_str());
        else
            only.push_back (arg);
    }
    std::printf ("%-24s %s\n", "scenario", "real-time factor (48 kHz, 512-sample blocks)");
    for (const auto& s : Bench::registry())
    {
        if (! only.empty() && std::find (only.begin(), only.end(), s.name) == only.end())
            continue;
        if (s.measure)
        {
            s.measure();
            continue;
        }
        std::printf ("%-24s %.1fx\n", s.name.c_str(), realTimeFactor (s, seconds));
        std::fflush (stdout);
    }
    return 0;
}

#pragma once

#include "processor/StudioProcessor.h"

#include <functional>
#include <string>
#include <vector>

// A benchmark scenario sets up a prepared processor (48 kHz, 512-sample blocks); the runner then
// renders it offline and prints seconds of audio per second of CPU. Extra timings (preparation,
// file operations) are printed by the scenario's own measure function.
namespace Bench
{
struct Scenario
{
    std::string name;
    std::function<void (StudioProcessor&)> setUp;            // before rendering
    std::function<void (StudioProcessor&, juce::MidiBuffer&, int block)> perBlock; // optional
    std::function<void()> measure;                            // optional: a standalone timing instead
};

std::vector<Scenario>& registry();

struct Register
{
    explicit Register (Scenario s) { registry().push_back (std::move (s)); }
};

void setParam (StudioProcessor& p, const juce::String& id, float value);
double cpuSeconds();
} // namespace Bench

#pragma once

#include "TestHelpers.h" // the parameter setter and the other helpers the tests share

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

using Testing::setParam;
double cpuSeconds();

// CPU seconds per call of `work`, called over and over for at least `minSeconds` after a warm-up.
double secondsPerCall (const std::function<void()>& work, double minSeconds = 0.25);

// The tape operations of a fresh process, run by the bench in a child of its own ("q580_bench
// --first-tape FILE MODE"): prints their timings and returns the exit code (TapeFileBench.cpp).
int firstTapeOperations (const juce::String& file, const juce::String& mode);
} // namespace Bench

#include "Bench.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

// The whole studio at once: a held synthesizer note (the sustain tab on, so it sounds for the whole
// run) through the chorus, the rhythm box playing, three tape tracks playing while track 2 records
// the synthesizer, and the reverb knocked every two seconds. Prints the real-time factor of the
// whole block and of each stage.
namespace
{
void setUpStudio (StudioProcessor& p)
{
    Bench::setParam (p, "yb_on", 1.0f);
    Bench::setParam (p, "q580_sustain", 9.0f);
    p.pushRhythmCommand (Studio::RhythmCommand::Start);
    p.waitForTapeMemory();
    {
        const juce::SpinLock::ScopedLockType hold (p.tapeDeck.lock);
        for (int k : { 0, 2, 3 })
        {
            int16_t* track = p.tapeDeck.tracks[(size_t) k].get();
            const double step = 2.0 * juce::MathConstants<double>::pi * 110.0 * (k + 1) / Studio::TapeDeck::tapeRate;
            for (int i = 0; i < 24000 * 60; ++i)
                track[i] = (int16_t) std::lrint (6000.0 * std::sin (step * i));
        }
    }
    Bench::setParam (p, Studio::trackId (1, Studio::TrackControl::Arm), 1.0f);
    p.pushTapeCommand (Studio::TapeCommand::Record);
}

void playStudio (StudioProcessor& p, juce::MidiBuffer& midi, int block)
{
    if (block == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    if (block % 188 == 0)
        p.springReverb.kick.store (0.6f);
}

// The thread clock costs about as much as a small stage, so its own cost is taken off each reading.
struct Clock : Studio::StageClock
{
    std::array<double, (size_t) Studio::Stage::count> seconds {};
    double last = 0.0;
    double readingCost = 0.0;
    void stageDone (Studio::Stage stage) override
    {
        const double now = Bench::cpuSeconds();
        seconds[(size_t) stage] += now - last - readingCost;
        last = now;
    }
};

// Seconds one reading of the thread clock takes, the median of a few long runs.
double clockReadingCost()
{
    constexpr int reads = 20000;
    std::array<double, 7> runs {};
    for (auto& run : runs)
    {
        const double start = Bench::cpuSeconds();
        for (int i = 0; i < reads; ++i)
            Bench::cpuSeconds();
        run = (Bench::cpuSeconds() - start) / (reads + 1);
    }
    std::sort (runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void measureStudio()
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const double audioSeconds = 30.0;
    const int blocks = (int) (audioSeconds * rate / blockSize);

    StudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    setUpStudio (p);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Clock clock;
    clock.readingCost = clockReadingCost();
    p.setStageClock (&clock);
    double whole = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        playStudio (p, midi, b);
        const double start = Bench::cpuSeconds();
        clock.last = start;
        p.processBlock (buffer, midi);
        whole += Bench::cpuSeconds() - start;
    }
    const double rendered = blocks * blockSize / rate;
    const char* const names[] = { "input and settings", "synthesizer", "chorus/phaser", "rhythm box",
                                  "tape, strips, monitor", "spring reverb", "master" };
    const double samples = blocks * blockSize;
    // The whole block's time holds the stages' clock readings too; they are taken off it as well.
    whole -= clock.readingCost * (double) clock.seconds.size() * blocks;
    std::printf ("%-24s %.1fx (whole block, timed by stage; a clock reading costs %.2f us, taken off)\n",
                 "studio-stages", rendered / whole, clock.readingCost * 1e6);
    for (size_t i = 0; i < clock.seconds.size(); ++i)
        std::printf ("  %-22s %8.1fx %7.1f ns per sample\n", names[i], rendered / std::max (clock.seconds[i], 1e-9),
                     clock.seconds[i] / samples * 1e9);
}

const Bench::Register reg { { "studio", setUpStudio, playStudio, {} } };
const Bench::Register stages { { "studio-stages", {}, {}, measureStudio } };
} // namespace

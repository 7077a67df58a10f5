#include "Bench.h"

#include "effects/ChorusPhaser.h"
#include "effects/SpringReverb.h"

#include <cstdio>
#include <random>
#include <vector>

namespace
{
// The whole processor with the chorus on the synthesizer and the reverb fed by an armed track's send
// and the live synthesizer send; a note changes every second and the case is knocked every 4 seconds.
void setUpEffects (StudioProcessor& p)
{
    Bench::setParam (p, "yb_on", 1.0f);
    Bench::setParam (p, "yb_mode", 0.0f);
    Bench::setParam (p, "yb_depth", 0.8f);
    Bench::setParam (p, "yb_rate", 0.5f);
    Bench::setParam (p, "hy_dwell", 0.6f);
    Bench::setParam (p, "hy_mix", 0.8f);
    Bench::setParam (p, "nq_liveQ580Send", 0.6f);
    Bench::setParam (p, "nq2_input", 1.0f); // Q580
    Bench::setParam (p, "nq2_arm", 1.0f);
    Bench::setParam (p, "nq2_send", 0.8f);
}

// The same with the pedal in phaser mode.
void setUpPhaser (StudioProcessor& p)
{
    setUpEffects (p);
    Bench::setParam (p, "yb_mode", 1.0f);
}

void playEffects (StudioProcessor& p, juce::MidiBuffer& midi, int block)
{
    constexpr int blocksPerNote = 94; // about one second at 48 kHz
    if (block % blocksPerNote == 0)
    {
        const int step = block / blocksPerNote;
        const int note = 48 + (step * 7) % 24;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        if (step > 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + ((step - 1) * 7) % 24), 1);
    }
    if (block % (4 * blocksPerNote) == 0)
        p.springReverb.kick.store (0.6f);
}

// The two units alone on noise, 48 kHz in 512-sample blocks, 20 s of audio each.
void measureUnits()
{
    const juce::ScopedNoDenormals noDenormals; // as in processBlock
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocks = (int) (20.0 * rate / blockSize);
    const double audioSeconds = blocks * blockSize / rate;

    std::mt19937 gen (5);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<float> in (blockSize * 16);
    for (auto& s : in)
        s = dist (gen);
    std::vector<float> left (blockSize), right (blockSize);
    auto input = [&] (int b) { return in.data() + (b % 16) * blockSize; };

    // Mode 0 switches between chorus and phaser every 400 blocks, 1 stays chorus, 2 stays phaser.
    const char* const chorusNames[] = { "ChorusPhaser::process", "  chorus only", "  phaser only" };
    double start = 0.0, used = 0.0;
    for (int mode = 0; mode < 3; ++mode)
    {
        Studio::ChorusPhaser chorus;
        chorus.prepare (rate);
        start = Bench::cpuSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            const bool phaser = mode == 0 ? (b / 400) % 2 == 1 : mode == 2;
            chorus.process (input (b), left.data(), right.data(), blockSize, true, phaser, 0.5f, 0.8f);
        }
        used = Bench::cpuSeconds() - start;
        std::printf ("%-24s %.1fx\n", chorusNames[mode], audioSeconds / std::max (used, 1e-9));
    }

    Studio::SpringReverb reverb;
    reverb.prepare (rate);
    start = Bench::cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 375 == 0)
            reverb.kick.store (0.6f);
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        reverb.process (input (b), left.data(), right.data(), blockSize, 0.6f, 0.5f, 0.8f);
    }
    used = Bench::cpuSeconds() - start;
    std::printf ("%-24s %.1fx\n", "SpringReverb::process", audioSeconds / std::max (used, 1e-9));
    std::fflush (stdout);
}

const Bench::Register effects { { "effects", setUpEffects, playEffects, {} } };
const Bench::Register effectsPhaser { { "effects_phaser", setUpPhaser, playEffects, {} } };
const Bench::Register effectUnits { { "effects_units", {}, {}, measureUnits } };
} // namespace

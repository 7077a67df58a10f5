#include "Bench.h"

// One held note on a preset with glide and a second sawtooth, vibrato running from the first sample.
namespace
{
void setUp (StudioProcessor& p)
{
    p.setCurrentProgram (4); // "Detuned Lead": vibrato and portamento on
    Bench::setParam (p, "q580_vibDelay", -1.0f);
}

void perBlock (StudioProcessor&, juce::MidiBuffer& midi, int block)
{
    // Struck again at the start of each run; the voice then holds it.
    if (block == 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
}

const Bench::Register reg { { "synth", setUp, perBlock, {} } };
} // namespace

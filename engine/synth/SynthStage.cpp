#include "synth/SynthStage.h"
#include "dsp/DspMath.h"
#include "synth/Q580Curves.h"

#include <cmath>

namespace
{
// Pieces are short so the events' timing stays close: an event acts from the start of its piece.
constexpr int pieceLength = Q580::ClassicSynth::pieceLength;

// The IDs of the synthesizer's raw values by Q580Row: the panel's table, then the two past it.
std::array<const char*, Studio::Q580Row::rawSize> q580Ids()
{
    std::array<const char*, Studio::Q580Row::rawSize> ids {};
    for (size_t i = 0; i < Studio::q580Params.size(); ++i)
        ids[i] = Studio::q580Params[i].id;
    ids[Studio::Q580Row::squarePulse] = Studio::Q580Id::squarePulse;
    ids[Studio::Q580Row::octave] = Studio::Q580Id::octave;
    return ids;
}
} // namespace

namespace Studio
{
SynthStage::SynthStage (juce::AudioProcessorValueTreeState& tree, juce::MidiKeyboardState& keyboard)
    : keyboardState (keyboard)
{
    raw.bind (tree, q580Ids());
    noteMap.fill (-1);
    keyboardEvents.ensureSize (256);
}

void SynthStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SynthStage::reset()
{
    synth.prepare (sampleRate);
    synthLevel.prepare (sampleRate);
    noteMap.fill (-1);
}

void SynthStage::changeProgram (float trim) noexcept
{
    // The audio thread takes the flag last, so it sees this program's trim.
    presetTrim.store (trim);
    programChanged.store (true);
}

void SynthStage::takeProgramChange()
{
    if (programChanged.exchange (false))
    {
        synth.releaseAll();
        noteMap.fill (-1);
    }
}

void SynthStage::readSettings()
{
    namespace row = Studio::Q580Row;
    const auto& v = raw;
    auto& s = synthSettings;
    s.upper = v (row::upper);
    s.lower = v (row::lower);
    s.attack = v (row::attack);
    s.decay = v (row::decay);
    s.octaveShift = Q580::octaveShift (v (row::scale));
    s.mode = Q580::modePosition (v (row::mode));
    s.pulseOffset = Q580::pulseOffset (v (row::squarePulse));
    s.expand = v (row::expand);
    s.bright = v (row::bright);
    s.sustain = v (row::sustain);
    s.bend = v (row::bend);
    s.repeat = v (row::repeat);
    s.vibrato = v (row::vibrato);
    s.vibDelay = v (row::vibDelay);
    const auto& porta = Studio::q580Params[row::porta];
    s.porta = Q580::switchOn (v (row::porta), porta.minValue, porta.maxValue);
    s.repeatRate = Q580::repeatTicksPerSecond (v (row::repeatRate));
    s.vibSpeed = Q580::vibSpeedHz (v (row::vibSpeed));
    s.vibDepth = v (row::vibDepth);
    s.portaTime = v (row::portaTime);
    s.pitchWheel = pitchWheel;
}

// Controllers 120 and 123 let go of every key the keyboard state shows, on all 16 channels (the
// framework would release only the controller's own channel, and for 123 only).
void SynthStage::releaseKeyboard()
{
    keyboardEvents.clear();
    for (int channel = 1; channel <= 16; ++channel)
        keyboardEvents.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    keyboardState.processNextMidiBuffer (keyboardEvents, 0, 1, false);
}

// The keyboard state heard the block's notes at its start; those after a release are told again.
void SynthStage::retellKeyboard (const juce::MidiMessageMetadata& event)
{
    keyboardEvents.clear();
    keyboardEvents.addEvent (event.data, event.numBytes, 0);
    keyboardState.processNextMidiBuffer (keyboardEvents, 0, 1, false);
}

// One MIDI event, classified from its raw bytes: building a juce::MidiMessage could allocate for long
// messages. keysReleased: whether an all-notes-off came earlier in the block.
void SynthStage::takeEvent (const juce::MidiMessageMetadata& event, bool& keysReleased)
{
    if (event.numBytes < 3)
        return;
    const auto* d = event.data;
    const int status = d[0] & 0xf0;
    const int key = d[1] & 0x7f;

    const bool noteEvent = status == 0x80 || status == 0x90;
    if (noteEvent && keysReleased)
        retellKeyboard (event);

    if (status == 0x90 && d[2] > 0)
    {
        // The same key struck again (say from two keyboards, or after an octave change) first
        // lets go of the note it started, so that note cannot linger among the held ones.
        if (noteMap[(size_t) key] >= 0)
            synth.noteOff (noteMap[(size_t) key], synthSettings);
        const int octave = roundHalfEven (raw (Q580Row::octave));
        const int note = juce::jlimit (0, 127, key + 12 * octave);
        noteMap[(size_t) key] = note;
        synth.noteOn (note, synthSettings);
    }
    else if (status == 0x80 || status == 0x90)
    {
        // Releases the note this key started, whatever the keyboard octave is now.
        const int note = noteMap[(size_t) key];
        noteMap[(size_t) key] = -1;
        if (note >= 0)
            synth.noteOff (note, synthSettings);
    }
    else if (status == 0xb0 && (d[1] == 120 || d[1] == 123))
    {
        synth.reset();
        noteMap.fill (-1);
        releaseKeyboard();
        keysReleased = true;
    }
    else if (status == 0xe0)
    {
        const int value = (d[1] & 0x7f) + 128 * (d[2] & 0x7f);
        pitchWheel = (float) (value - 8192) / 8192.0f;
        synthSettings.pitchWheel = pitchWheel;
    }
}

void SynthStage::process (const BlockContext& block)
{
    const int numSamples = block.numSamples;
    auto& midi = block.midi;
    bool keysReleased = false;

    float* out = block.channel (Scratch::synth);
    auto event = midi.cbegin();
    const auto last = midi.cend();

    // Each event acts from the start of the piece that holds it; the pieces up to the next such
    // piece run in one call, which the voice takes piece by piece.
    for (int pos = 0; pos < numSamples;)
    {
        int end = std::min (pos + pieceLength, numSamples);
        for (; event != last && (*event).samplePosition < end; ++event)
            takeEvent (*event, keysReleased);
        while (end < numSamples && (event == last || (*event).samplePosition >= end + pieceLength))
            end = std::min (end + pieceLength, numSamples);
        synth.render (out + pos, end - pos, synthSettings);
        pos = end;
    }

    // Events of an empty block, or placed past the block's end, still count (a lost note-off would
    // hang a note); they act from the next block on.
    for (; event != last; ++event)
        takeEvent (*event, keysReleased);
    midi.clear();

    float trim = presetTrim.load();
    if (! std::isfinite (trim))
        trim = 1.0f;
    juce::FloatVectorOperations::multiply (out, 0.17f * trim, numSamples);
    synthLevel.process (out, numSamples);
}
} // namespace Studio

/*
 * Runs a five-instrument step sequencer whose patterns are stored per instrument as a 32-bit word,
 * the A half in bits 0..15 and the B half in bits 16..31. pressStart and pressStop either start
 * and stop playback or, in write mode, set or clear the bit at the write position and advance it.
 * process selects the kit, then renders in chunks that end where a step falls, so playStep and
 * barLine fire on fixed samples. The drums pass through a one-pole tone filter and are added to
 * the caller's buffers scaled by volume. The pattern words are atomics accessed with relaxed
 * order.
 */
#include "rhythm/RhythmBox.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
// This is the largest block the drums are rendered in. prepare sizes drumLeft and drumRight to it,
// and step boundaries cut chunks shorter.
constexpr int chunkSize = 256;
// Every hit uses this gain, whether it comes from playback or from writing.
constexpr float hitGain = 0.85f;

struct FactoryPattern
{
    // One string per instrument for each half: 'x' is a hit, any other character a rest, an empty
    // string a silent row.
    const char* a[numInstruments];
    const char* b[numInstruments];
};

// Kick, Snare, Hat 1, Hat 2, Cymbal; patterns 7 and 8 have 12 steps.
const FactoryPattern factoryPatterns[numPatterns] = {
    { { "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "" },
      { "x.......x.x.....", "....x.......x.xx", "x.x.x.x.x.x.x...", "..............x.", "" } },
    { { "x...x...x...x...", "....x.......x...", "x...x...x...x...", "..x...x...x...x.", "" },
      { "x...x...x...x...", "....x.......x.x.", "x...x...x...x...", "..x...x...x...x.", "x..............." } },
    { { "x......xx.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "" },
      { "x......xx.......", "....x.......x..x", "x.x.x.x.x.x.x.x.", "", "" } },
    { { "x.....x.x.......", "....x.......x...", "x..x.xx..x.xx..x", "", "" },
      { "x.....x.x.....x.", "....x.......x.x.", "x..x.xx..x.xx..x", "", "" } },
    { { "x.....x...x.....", "....x.......x...", "xxxxxxxxxxxxxxxx", "", "" },
      { "x.....x...x..x..", "....x.......xxxx", "xxxxxxxxxxxx....", "", "" } },
    { { "", "", "", "", "" },
      { "", "", "", "", "" } },
    { { "x...........", "....x...x...", "x.x.x.x.x.x.", "", "" },
      { "x...........", "....x...x.xx", "x.x.x.x.x.x.", "", "" } },
    { { "x.....x.....", "......x.....", "x.xx.xx.xx.x", "", "" },
      { "x.....x.....", "......x..xxx", "x.xx.xx.xx..", "", "" } },
};

// Steps per half: 16, or 12 for patterns 7 and 8 (and anything past them).
int lengthOf (int pattern) { return pattern < 6 ? 16 : 12; }
// Out-of-range patterns and instruments fall onto the nearest valid one.
int patternIndex (int pattern) { return std::clamp (pattern, 0, numPatterns - 1); }
int instrumentIndex (int instrument) { return std::clamp (instrument, 0, numInstruments - 1); }
bool isB (int variation) { return variation == (int) Variation::B; }
bool isAB (int variation) { return variation == (int) Variation::AB; }
} // namespace

std::uint32_t patternWord (std::string_view a, std::string_view b)
{
    // For example, a = "x...x..." sets bits 0 and 4 (0x11), and an 'x' first in b sets bit 16;
    // characters past the sixteenth are ignored.
    std::uint32_t word = 0;
    for (size_t k = 0; k < a.size() && k <= 15; ++k)
        if (a[k] == 'x')
            word |= 1u << k;
    for (size_t k = 0; k < b.size() && k <= 15; ++k)
        if (b[k] == 'x')
            word |= 1u << (16 + k);
    return word;
}

RhythmBox::RhythmBox() { loadFactoryPatterns(); }

void RhythmBox::loadFactoryPatterns()
{
    // Overwrites every written pattern with the factory ones.
    for (int p = 0; p < numPatterns; ++p)
        for (int i = 0; i < numInstruments; ++i)
            patterns[(size_t) p][(size_t) i].store (patternWord (factoryPatterns[p].a[i], factoryPatterns[p].b[i]),
                                                    std::memory_order_relaxed);
}

void RhythmBox::prepare (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    // The ROMs do not depend on the host rate, so a device restart keeps them (and the player's
    // pointers into them stay valid).
    if (kitRoms.empty())
        kitRoms = Drumkit::renderKits (Drumkit::factoryKits());
    player.prepare (sampleRate);
    // Forces the next process to call setKit, which recomputes the player's filter coefficient for
    // the new rate.
    currentKit = -1;
    // The size of these buffers sets the chunk length that process uses.
    drumLeft.assign (chunkSize, 0.0f);
    drumRight.assign (chunkSize, 0.0f);
    running = false;
    toneState[0] = toneState[1] = 0.0f;
    displayStep.store (-1, std::memory_order_relaxed);
}

void RhythmBox::pressStart (const RhythmSettings& settings) { press (settings, true); }
void RhythmBox::pressStop (const RhythmSettings& settings) { press (settings, false); }

// The write position restarts at step 0 on entering Write mode and whenever the pattern, instrument
// or variation it belongs to changes.
void RhythmBox::followWritePosition (const RhythmSettings& s)
{
    if (! writing || s.pattern != writePattern || s.instrument != writeInstrument || s.variation != writeVariation)
    {
        writeStep = 0;
        writePattern = s.pattern;
        writeInstrument = s.instrument;
        writeVariation = s.variation;
    }
    writing = true;
}

void RhythmBox::press (const RhythmSettings& s, bool hit)
{
    if (! s.write)
    {
        if (hit)
        {
            running = true;
            playPattern = s.pattern;
            step = 0;
            bar = 0;
            variationHalf = isB (s.variation) ? 1 : 0;
            // A countdown under one makes the next process play step 0 at its first sample.
            toNextStep = 0.0;
        }
        else
        {
            running = false;
        }
        return;
    }

    followWritePosition (s);
    // In A+B on a 12-step pattern, writeStep 13 maps to bit 17, the second step of B. In B the
    // position only counts to length, so the bit stays inside the word.
    const int length = lengthOf (s.pattern);
    // In A+B the position runs through the A half and then on through the B half.
    const int bit = isB (s.variation) ? 16 + writeStep : writeStep < length ? writeStep : 16 + writeStep - length;
    auto& word = patterns[(size_t) patternIndex (s.pattern)][(size_t) instrumentIndex (s.instrument)];
    if (hit)
    {
        word.fetch_or (1u << bit, std::memory_order_relaxed);
        // Writing a hit also sounds it at once, on the instrument's kit slot.
        player.trigger (slots[(size_t) instrumentIndex (s.instrument)], hitGain, 0.0f);
    }
    else
    {
        word.fetch_and (~(1u << bit), std::memory_order_relaxed);
    }
    // In A+B the write position runs through both halves, 2 × length steps, before it wraps.
    writeStep = (writeStep + 1) % (isAB (s.variation) ? 2 * length : length);
}

void RhythmBox::playStep (const RhythmSettings& s)
{
    const auto& row = patterns[(size_t) patternIndex (playPattern)];
    // The step's bit within the half being played.
    const int bit = step + 16 * variationHalf;
    for (int i = 0; i < numInstruments; ++i)
        if ((row[(size_t) i].load (std::memory_order_relaxed) >> bit) & 1u)
            player.trigger (slots[(size_t) i], hitGain, 0.0f);
    displayStep.store (step, std::memory_order_relaxed);
    if (++step >= lengthOf (playPattern))
        barLine (s);
}

// A new pattern choice takes effect here; a fill bar plays the other half.
void RhythmBox::barLine (const RhythmSettings& s)
{
    step = 0;
    ++bar;
    // A pattern change waits for this bar line, so the running bar finishes on its own pattern and
    // length.
    playPattern = s.pattern;
    // With fillEvery 4, bars 3, 7, 11 and so on (counted from 0 at start) play the other half: B
    // in A mode, A in B mode, the swapped half in A+B.
    int half = isB (s.variation) ? 1 : isAB (s.variation) ? bar % 2 : 0;
    if (s.fillEvery > 0 && bar % s.fillEvery == s.fillEvery - 1)
        half = 1 - half;
    variationHalf = half;
}

void RhythmBox::skipSilentBlocks (bool skip) noexcept
{
    skipWhenSilent = skip;
    player.skipWhenSilent = skip;
}

bool RhythmBox::toneHolds (float coeff) const noexcept
{
    // The tone filter's input is the player's held output, so the filter must hold on that value
    // for the block to be skipped.
    return skipWhenSilent && player.isIdle() && Drumkit::onePoleHolds (toneState[0], player.heldLeft(), coeff)
           && Drumkit::onePoleHolds (toneState[1], player.heldRight(), coeff);
}

void RhythmBox::process (const RhythmSettings& s, float* left, float* right, int numSamples)
{
    // Before prepare there is nothing to play, and the buffers are left as they are.
    if (kitRoms.empty())
        return;

    if (s.kit != currentKit)
    {
        currentKit = s.kit;
        // Kit choice 0 plays factory kit 3; the index is also held to the ROMs actually rendered.
        const int k = std::min (guKits[(size_t) std::clamp (s.kit, 0, (int) guKits.size() - 1)], (int) kitRoms.size() - 1);
        // Voices already sounding keep reading the previous kit's ROM, which stays alive in
        // kitRoms.
        player.setKit (&kitRoms[(size_t) k], Drumkit::factoryKits()[(size_t) k].playbackFilter);
    }

    if (s.write)
    {
        running = false;
        followWritePosition (s);
        const int length = lengthOf (s.pattern);
        // In A+B the second lap shows its place in the B half: with length 16, writeStep 20 shows
        // step 4.
        displayStep.store (! isB (s.variation) && writeStep >= length ? writeStep - length : writeStep,
                           std::memory_order_relaxed);
    }
    else
    {
        // Leaving write mode makes the next write start again at step 0.
        writing = false;
        if (! running)
            displayStep.store (-1, std::memory_order_relaxed);
    }

    const auto sr = (float) sampleRate;
    // Tone 0 gives 1500 Hz, 0.5 about 5200 Hz, and 1 or more 18 kHz; a negative tone stays at 1500
    // Hz.
    const float toneHz = s.tone < 0.0f ? 1500.0f : 1500.0f * std::pow (12.0f, std::min (s.tone, 1.0f));
    const float c = Studio::onePole (toneHz, sr);

    const double bpm = std::isfinite (s.tempo) ? std::clamp (s.tempo, 30.0, 300.0) : 120.0;
    // Samples per sixteenth note: 48 kHz at 120 bpm gives 6000.
    const double stepLength = sampleRate * 60.0 / bpm * 0.25;

    const int chunk = (int) drumLeft.size();
    for (int offset = 0; offset < numSamples;)
    {
        int m = std::min (numSamples - offset, chunk);
        if (running)
        {
            // The fraction left from earlier steps carries over. At 44.1 kHz and 130 bpm a step is
            // 5088.46 samples, and keeping the 0.46 makes steps average the exact length.
            if (toNextStep < 1.0)
            {
                playStep (s);
                toNextStep += stepLength;
            }
            // The chunk ends on the first sample where the countdown falls below 1, so the next
            // step starts a chunk there: each step lands on the same sample whatever the block size.
            const double whole = std::floor (toNextStep);
            // At least one sample keeps the loop advancing, and at most a chunk keeps the drum
            // buffers from being overrun.
            m = std::min (m, (int) std::clamp (whole, 1.0, (double) chunk));
            toNextStep -= m;
        }

        // A skipped block leaves the player untouched, since an idle player would only repeat its
        // held output.
        if (toneHolds (c))
        {
            // The drums give their held output and the tone filter stays where it is: each sample
            // adds what it adds now.
            const float addLeft = toneState[0] * s.volume, addRight = toneState[1] * s.volume;
            for (int i = 0; i < m; ++i)
            {
                left[offset + i] += addLeft;
                right[offset + i] += addRight;
            }
        }
        else
        {
            // The player adds into its buffers, so they are cleared first.
            std::fill (drumLeft.begin(), drumLeft.begin() + m, 0.0f);
            std::fill (drumRight.begin(), drumRight.begin() + m, 0.0f);
            player.process (drumLeft.data(), drumRight.data(), m);
            for (int i = 0; i < m; ++i)
            {
                // One-pole tone filter per channel, then the volume; the result is added, so the
                // caller's audio stays beneath it.
                toneState[0] += (drumLeft[(size_t) i] - toneState[0]) * c;
                toneState[1] += (drumRight[(size_t) i] - toneState[1]) * c;
                left[offset + i] += toneState[0] * s.volume;
                right[offset + i] += toneState[1] * s.volume;
            }
        }
        offset += m;
    }
}
} // namespace Studio

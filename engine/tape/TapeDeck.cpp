// The deck as a whole: its tape memory (blanking, making it resident, taking it over), a new tape, and
// the preparation that resets every stage. The stages have files of their own: the tape's format
// (TapeFormat.cpp), transport and locate (TapeTransport.cpp), playback (TapePlayback.cpp) and the
// record head (TapeRecordHead.cpp); tape files are in TapeFiles.cpp.

#include "tape/TapeDeck.h"
#include "dsp/Biquad.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Studio
{
TapeDeck::TapeDeck()
{
    blank();
}

void TapeDeck::blank()
{
    // The tracks are zeroed in place: the audio thread may read them as soon as the lock is free
    // again, so a track must never be left without memory. Only a missing track is allocated
    // (fresh memory from calloc is already zero).
    const auto held = (size_t) std::clamp<int64_t> (recordedLength.load(), 0, trackLength);
    for (auto& track : tracks)
    {
        if (track == nullptr)
            track.calloc ((size_t) trackLength);
        else
            std::memset (track.get(), 0, sizeof (int16_t) * held);
    }
    recordedLength.exchange (0);
}

TapeDeck::Tracks TapeDeck::residentMemory (const std::atomic<bool>& cancel)
{
    // Fresh pages from calloc are mapped only when first written: one write to each (of the zero
    // already there, through a volatile pointer so that it is not left out) makes it resident.
    constexpr size_t pageSamples = 2048;               // 4 KB pages; larger ones are written more than once
    constexpr size_t stepSamples = 256 * pageSamples;  // 1 MB between looks at `cancel`
    Tracks memory;
    for (auto& track : memory)
    {
        track.calloc ((size_t) trackLength);
        if (track == nullptr)
            return {};
        volatile int16_t* samples = track.get();
        for (size_t start = 0; start < (size_t) trackLength; start += stepSamples)
        {
            if (cancel.load())
                return {};
            const auto end = std::min ((size_t) trackLength, start + stepSamples);
            for (size_t i = start; i < end; i += pageSamples)
                samples[i] = 0;
        }
    }
    return memory;
}

void TapeDeck::adoptMemory (Tracks& memory)
{
    const juce::SpinLock::ScopedLockType hold (lock);
    const auto held = (size_t) std::clamp<int64_t> (recordedLength.load(), 0, trackLength);
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        if (memory[k] == nullptr)
            continue;
        if (tracks[k] != nullptr)
            std::memcpy (memory[k].get(), tracks[k].get(), sizeof (int16_t) * held);
        tracks[k].swapWith (memory[k]);
    }
}

void TapeDeck::insertBlankTape()
{
    stop();
    blank();
    speed = 0.0;
    recordHead = 0.0;
    position = 0.0;
    counterZero = 0.0;
    std::fill (std::begin (writeFront), std::end (writeFront), (int64_t) -1);
    positionSeconds.exchange (0.0);
    counterSeconds.exchange (0.0);
    savedWrites.store (writes.load()); // what a new tape or a loaded file holds is nothing to lose
}

void TapeDeck::prepare (double newHostRate, int blockSize)
{
    hostRate = newHostRate > 0.0 ? newHostRate : 48000.0;
    tapeStep = tapeRate / hostRate;
    const auto size = (size_t) std::max (blockSize, 512);
    blockPositions.assign (size, 0.0);
    blockSpeeds.assign (size, 0.0);
    designLowPass (10000.0, hostRate, recordCoeffs);
    lastWear = -1.0f;
    speed = 0.0;
    std::fill (std::begin (recordGain), std::end (recordGain), 0.0f);
    std::fill (std::begin (lastWritten), std::end (lastWritten), 0.0f);
    std::fill (std::begin (hissState), std::end (hissState), 0.0f);
    for (int k = 0; k < numTracks; ++k)
        for (int j = 0; j < 4; ++j)
            recordFilterState[k][j] = wearFilterState[k][j] = 0.0f;
    headContact = 0.0f;
    dropoutGain = 1.0f;
    std::fill (std::begin (writeFront), std::end (writeFront), (int64_t) -1);
}
} // namespace Studio

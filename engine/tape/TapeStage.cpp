#include "processor/StudioProcessor.h"
#include "dsp/Smoothing.h"

#include <cmath>

// The tape-and-mix stage: tape deck, the four track strips, recording, live monitor.

namespace TapeParam = Studio::TapeParam;

namespace
{
// A track's bit in a record mask.
bool inMask (unsigned mask, int track) { return ((mask >> track) & 1u) != 0; }
} // namespace

// Which tracks pass their input through (the record mask), and which live sources they take.
struct StudioProcessor::Arming
{
    unsigned mask = 0;
    bool synthTaken = false, drumsTaken = false;
};

float StudioProcessor::tapeValue (int param) const noexcept { return Studio::rawValue (tapeRaw, tapeDefaults, param); }

void StudioProcessor::updateTapeSettings()
{
    tapeSettings.wow = tapeValue (TapeParam::wow);
    tapeSettings.flutter = tapeValue (TapeParam::flutter);
    tapeSettings.hiss = tapeValue (TapeParam::hiss);
    tapeSettings.saturation = tapeValue (TapeParam::saturation);
    tapeSettings.wear = tapeValue (TapeParam::wear);
    tapeSettings.crosstalk = tapeValue (TapeParam::crosstalk);
    tapeSettings.dropouts = tapeValue (TapeParam::dropouts);
    tapeSettings.noiseReduction = tapeValue (TapeParam::nr) >= 0.5f;
    tapeSettings.pitch = tapeValue (TapeParam::pitch);
}

void StudioProcessor::prepareMix()
{
    for (auto& strip : tapeStrips)
        strip.reset();
    liveSynthGain = 1.0f;
    liveDrumGain = 1.0f;
}

void StudioProcessor::mixTape (int numSamples, float* left, float* right, float* send)
{
    // The audio thread only tries the lock: while a save, load or new tape holds it, the tape stays
    // silent and still, the commands wait, and the strips and live monitor run on.
    const juce::SpinLock::ScopedTryLockType tapeLock (tapeDeck.lock);
    const bool locked = tapeLock.isLocked();

    const auto arming = armedTracks();
    if (locked)
    {
        applyTapeCommands();
        playTape (numSamples, arming.mask);
    }
    const auto k = stripCoefficients();
    runStrips (numSamples, arming.mask, k, left, right, send);
    if (locked)
        recordTape (numSamples, arming.mask);
    runLiveMonitor (numSamples, arming, k.gain, left, right, send);
}

Studio::StripCoefficients StudioProcessor::stripCoefficients() const
{
    Studio::StripCoefficients k;
    k.sampleRate = sampleRate;
    k.gain = Studio::easing (0.01, sampleRate);
    k.meter = Studio::easing (0.3, sampleRate);
    return k;
}

void StudioProcessor::applyTapeCommands()
{
    Studio::drainCommands (tapeFifo, tapeCommands, [this] (int command) { tapeDeck.handleCommand (command); });
}

// The transport moves and the four tracks play onto their playback channels; an armed track is
// silent there while the record write touches it.
void StudioProcessor::playTape (int numSamples, unsigned mask)
{
    float* playback[numTracks];
    for (int k = 0; k < numTracks; ++k)
        playback[k] = scratch.getWritePointer (Studio::Scratch::playback + k);
    tapeDeck.process (playback, numSamples, tapeSettings, mask);
}

StudioProcessor::Arming StudioProcessor::armedTracks() const
{
    Arming arming;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& strip = tapeStrips[(size_t) t];
        if (strip.inRecordMask())
        {
            arming.mask |= 1u << t;
            arming.synthTaken = arming.synthTaken || strip.input() == (int) Studio::TrackInput::Synth;
            arming.drumsTaken = arming.drumsTaken || strip.input() == (int) Studio::TrackInput::Drums;
        }
    }
    return arming;
}

// The four strips into the mix and the reverb send, each publishing its meter. Tracks that play
// their tape run first, so their bounce signals are ready for a track that records a bounce.
void StudioProcessor::runStrips (int numSamples, unsigned mask, const Studio::StripCoefficients& k, float* left,
                                 float* right, float* send)
{
    namespace ch = Studio::Scratch;
    juce::FloatVectorOperations::clear (left, numSamples);
    juce::FloatVectorOperations::clear (right, numSamples);
    juce::FloatVectorOperations::clear (send, numSamples);

    const float* signals[numTracks] {};
    for (const bool passThrough : { false, true })
    {
        for (int t = 0; t < numTracks; ++t)
        {
            if (inMask (mask, t) != passThrough)
                continue;
            float* signal = scratch.getWritePointer (ch::recordSource + t);
            juce::FloatVectorOperations::clear (signal, numSamples);
            if (passThrough)
                recordSource (t, mask, numSamples);
            else
                signal = scratch.getWritePointer (ch::playback + t);
            tapeStrips[(size_t) t].process (signal, passThrough, scratch.getWritePointer (ch::bounce + t), left, right, send,
                                            numSamples, k);
            signals[t] = signal;
        }
    }

    Studio::TapeStrip::runMeters (tapeStrips, signals, numSamples, k.meter);
    for (int t = 0; t < numTracks; ++t)
        meterLevels[(size_t) t].store (tapeStrips[(size_t) t].meterLevel());
}

// The untrimmed input of an armed track on its record source channel.
void StudioProcessor::recordSource (int track, unsigned mask, int numSamples)
{
    namespace ch = Studio::Scratch;
    float* signal = scratch.getWritePointer (ch::recordSource + track);
    const auto mono = [&] (int leftChannel, int rightChannel) {
        const float* l = scratch.getReadPointer (leftChannel);
        const float* r = scratch.getReadPointer (rightChannel);
        for (int i = 0; i < numSamples; ++i)
            signal[i] = (l[i] + r[i]) * 0.5f;
    };

    switch ((Studio::TrackInput) tapeStrips[(size_t) track].input())
    {
        case Studio::TrackInput::Synth:
            mono (ch::chorusLeft, ch::chorusRight);
            break;
        case Studio::TrackInput::Drums:
            mono (ch::drumsLeft, ch::drumsRight);
            break;
        case Studio::TrackInput::Bounce:
            // A track never hears itself, nor another track that is recording.
            for (int u = 0; u < numTracks; ++u)
                if (! inMask (mask, u))
                    juce::FloatVectorOperations::add (signal, scratch.getReadPointer (ch::bounce + u), numSamples);
            break;
        case Studio::TrackInput::Off:
        default:
            break;
    }
}

// The armed tracks' trimmed inputs onto the tape.
void StudioProcessor::recordTape (int numSamples, unsigned mask)
{
    const float* sources[numTracks];
    for (int t = 0; t < numTracks; ++t)
        sources[t] = scratch.getReadPointer (Studio::Scratch::recordSource + t);
    tapeDeck.recordBlock (sources, numSamples, mask, tapeSettings);
}

// Live monitor: a source that an armed track takes fades out here and is heard through the strip.
void StudioProcessor::runLiveMonitor (int numSamples, const Arming& arming, float c, float* left, float* right, float* send)
{
    namespace ch = Studio::Scratch;
    const float* synthL = scratch.getReadPointer (ch::chorusLeft);
    const float* synthR = scratch.getReadPointer (ch::chorusRight);
    const float* drumsL = scratch.getReadPointer (ch::drumsLeft);
    const float* drumsR = scratch.getReadPointer (ch::drumsRight);

    const float monitorLevel = tapeValue (TapeParam::monitor);
    const float synthSend = tapeValue (TapeParam::liveQ580Send) * 0.5f;
    const float drumSend = tapeValue (TapeParam::liveDrumSend) * 0.5f;
    const float synthTarget = arming.synthTaken ? 0.0f : 1.0f;
    const float drumTarget = arming.drumsTaken ? 0.0f : 1.0f;

    // Once both live gains have settled (a step no longer moves them) the block needs no smoothing.
    if (Studio::settled (liveSynthGain, synthTarget, c) && Studio::settled (liveDrumGain, drumTarget, c))
    {
        const float synthMonitor = liveSynthGain * monitorLevel;
        const float drumMonitor = liveDrumGain * monitorLevel;
        const float synthGain = liveSynthGain, drumGain = liveDrumGain;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += synthL[i] * synthMonitor + drumsL[i] * drumMonitor;
            right[i] += synthR[i] * synthMonitor + drumsR[i] * drumMonitor;
            send[i] += (synthL[i] + synthR[i]) * synthSend * synthGain + (drumsL[i] + drumsR[i]) * drumSend * drumGain;
        }
    }
    else for (int i = 0; i < numSamples; ++i)
    {
        liveSynthGain += (synthTarget - liveSynthGain) * c;
        liveDrumGain += (drumTarget - liveDrumGain) * c;
        const float synthMonitor = liveSynthGain * monitorLevel;
        const float drumMonitor = liveDrumGain * monitorLevel;
        left[i] += synthL[i] * synthMonitor + drumsL[i] * drumMonitor;
        right[i] += synthR[i] * synthMonitor + drumsR[i] * drumMonitor;
        send[i] += (synthL[i] + synthR[i]) * synthSend * liveSynthGain + (drumsL[i] + drumsR[i]) * drumSend * liveDrumGain;
    }
}

#include "processor/StudioProcessor.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <cmath>
#include <limits>

// The tape-and-mix stage: tape deck, the four track strips, recording, live monitor; and the master.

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
    std::fill (std::begin (outputDc), std::end (outputDc), 0.0f);
    limiterGain = 1.0f;
    limiterRelease = Studio::easing (0.25, sampleRate);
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
    tapeCommands.drain ([this] (Studio::TapeCommand command) { tapeDeck.handleCommand (command); });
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

namespace
{
// One sample pair (left, right) through both channels' output DC blockers, side by side; x1 and y1
// hold each channel's last input and output.
void blockDc (float (&sample)[2], float g, float (&x1)[2], float (&y1)[2])
{
    for (int c = 0; c < 2; ++c)
    {
        const float x = sample[c] * g;
        const float y = x - x1[c] + 0.9995f * y1[c];
        x1[c] = x;
        y1[c] = y;
        sample[c] = y;
    }
}

// One channel's output DC blocker.
void runDcBlocker (float* out, int numSamples, float g, float& x1, float& y1)
{
    float x1Now = x1, y1Now = y1;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = out[i] * g;
        const float y = x - x1Now + 0.9995f * y1Now;
        x1Now = x;
        y1Now = y;
        out[i] = y;
    }
    x1 = x1Now;
    y1 = y1Now;
}

constexpr float outputCeiling = 0.891f;

// The output's hard limit at the ceiling; a sample that is not a number leaves as silence.
float limitOutput (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (-outputCeiling, outputCeiling, v); }

// One sample pair (left, right) through the limiter: the gain recovers with the release, and a peak
// above the ceiling pulls it down at once.
void limitSample (float (&sample)[2], float& gain, float release)
{
    const float peak = std::max (std::abs (sample[0]), std::abs (sample[1]));
    gain += (1.0f - gain) * release;
    // An infinite peak leaves as silence; it would hold the gain at nothing for a second.
    if (gain * peak > outputCeiling && peak <= std::numeric_limits<float>::max())
        gain = outputCeiling / peak;
    for (auto& v : sample)
        v = limitOutput (v * gain);
}

// Whether a gain that holds still would stay below the ceiling on every sample: the limiter would
// then leave it where it is all through the block.
bool peaksUnderCeiling (const float* left, const float* right, int numSamples, float gain)
{
    bool over = false;
    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
        over |= gain * peak > outputCeiling && peak <= std::numeric_limits<float>::max();
    }
    return ! over;
}
} // namespace

void StudioProcessor::applyMaster (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    const float g = std::pow (tapeValue (TapeParam::master) / 0.75f, 2.0f);

    // DC blocker per channel. Silence into a blocker whose output memory is positive zero comes out
    // as positive zero, the input memory taking the last input: such a channel is filled rather than
    // run.
    float* channels[2] = { left, right };
    bool running[2] = { true, true };
    for (int c = 0; c < 2; ++c)
    {
        const float y1 = outputDc[2 + c];
        float* out = channels[c];
        if (masterSkipsSilence && y1 == 0.0f && ! std::signbit (y1) && Studio::isSilent (out, numSamples))
        {
            outputDc[c] = out[numSamples - 1] * g;
            std::fill (out, out + numSamples, 0.0f);
            running[c] = false;
        }
    }
    // Then the peak limiter: instant attack, 250 ms release, then a hard limit at the ceiling; a
    // sample that is not a number leaves as silence rather than reaching the device. While its gain
    // moves and both channels sound, it runs in the blockers' loop, its recurrence beside theirs. A
    // gain that no longer recovers stays where it is while no peak pulls it down: then each sample
    // is only scaled and limited, and positive zeros pass unchanged.
    const bool gainSettled = masterSkipsSilence && Studio::settled (limiterGain, 1.0f, limiterRelease);
    float gain = limiterGain;
    if (running[0] && running[1])
    {
        float x1[2] = { outputDc[0], outputDc[1] }, y1[2] = { outputDc[2], outputDc[3] };
        for (int i = 0; i < numSamples; ++i)
        {
            float sample[2] = { left[i], right[i] };
            blockDc (sample, g, x1, y1);
            if (! gainSettled)
                limitSample (sample, gain, limiterRelease);
            left[i] = sample[0];
            right[i] = sample[1];
        }
        for (int c = 0; c < 2; ++c)
        {
            outputDc[c] = x1[c];
            outputDc[2 + c] = y1[c];
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
            if (running[c])
                runDcBlocker (channels[c], numSamples, g, outputDc[c], outputDc[2 + c]);
    }
    // A NaN or infinity from upstream would otherwise stay in the blocker's memory for good.
    for (int c = 0; c < 2; ++c)
        if (running[c] && (! std::isfinite (outputDc[c]) || ! std::isfinite (outputDc[2 + c])))
            outputDc[c] = outputDc[2 + c] = 0.0f;

    if (running[0] && running[1] && ! gainSettled)
    {
        limiterGain = gain;
        return;
    }
    if (gainSettled && ! (running[0] || running[1]))
        return;
    if (gainSettled && peaksUnderCeiling (left, right, numSamples, gain))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = limitOutput (left[i] * gain);
            right[i] = limitOutput (right[i] * gain);
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float sample[2] = { left[i], right[i] };
        limitSample (sample, gain, limiterRelease);
        left[i] = sample[0];
        right[i] = sample[1];
    }
    limiterGain = gain;
}

#include "processor/StudioProcessor.h"
#include "dsp/Smoothing.h"

#include <cmath>

// The tape-and-mix stage: tape deck, the four track strips, recording, live monitor; and the master.

namespace TapeParam = Studio::TapeParam;

void StudioProcessor::updateTapeSettings()
{
    const auto value = [this] (int i) { return tapeRaw[(size_t) i]->load (std::memory_order_relaxed); };
    tapeSettings.wow = value (TapeParam::wow);
    tapeSettings.flutter = value (TapeParam::flutter);
    tapeSettings.hiss = value (TapeParam::hiss);
    tapeSettings.saturation = value (TapeParam::saturation);
    tapeSettings.wear = value (TapeParam::wear);
    tapeSettings.crosstalk = value (TapeParam::crosstalk);
    tapeSettings.dropouts = value (TapeParam::dropouts);
    tapeSettings.noiseReduction = value (TapeParam::nr) >= 0.5f;
    tapeSettings.pitch = value (TapeParam::pitch);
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
    namespace ch = Studio::Scratch;
    using Studio::TrackInput;

    // The audio thread only tries the lock: while a save, load or new tape holds it, the tape stays
    // silent and still, the commands wait, and the strips and live monitor run on.
    const bool locked = tapeDeck.lock.tryEnter();
    if (locked)
    {
        Studio::drainCommands (tapeFifo, tapeCommands, [this] (int command) { tapeDeck.handleCommand (command); });
        float* playback[4];
        for (int k = 0; k < 4; ++k)
            playback[k] = scratch.getWritePointer (ch::playback + k);
        tapeDeck.process (playback, numSamples, tapeSettings);
    }

    unsigned mask = 0;
    bool synthTaken = false, drumsTaken = false;
    for (int t = 0; t < 4; ++t)
    {
        const auto& strip = tapeStrips[(size_t) t];
        if (strip.inRecordMask())
        {
            mask |= 1u << t;
            synthTaken = synthTaken || strip.input() == (int) TrackInput::Synth;
            drumsTaken = drumsTaken || strip.input() == (int) TrackInput::Drums;
        }
    }
    Studio::StripCoefficients k;
    k.sampleRate = sampleRate;
    k.gain = Studio::easing (0.01, sampleRate);
    k.meter = Studio::easing (0.3, sampleRate);

    juce::FloatVectorOperations::clear (left, numSamples);
    juce::FloatVectorOperations::clear (right, numSamples);
    juce::FloatVectorOperations::clear (send, numSamples);

    const float* synthL = scratch.getReadPointer (ch::chorusLeft);
    const float* synthR = scratch.getReadPointer (ch::chorusRight);
    const float* drumsL = scratch.getReadPointer (ch::drumsLeft);
    const float* drumsR = scratch.getReadPointer (ch::drumsRight);

    // Tracks that play their tape run first, so their bounce signals are ready for a track that
    // records a bounce.
    for (const bool passThrough : { false, true })
    {
        for (int t = 0; t < 4; ++t)
        {
            if (((mask >> t) & 1u) != (passThrough ? 1u : 0u))
                continue;
            auto& strip = tapeStrips[(size_t) t];
            float* signal = scratch.getWritePointer (ch::recordSource + t);
            juce::FloatVectorOperations::clear (signal, numSamples);
            if (passThrough)
            {
                switch ((TrackInput) strip.input())
                {
                    case TrackInput::Synth:
                        for (int i = 0; i < numSamples; ++i)
                            signal[i] = (synthL[i] + synthR[i]) * 0.5f;
                        break;
                    case TrackInput::Drums:
                        for (int i = 0; i < numSamples; ++i)
                            signal[i] = (drumsL[i] + drumsR[i]) * 0.5f;
                        break;
                    case TrackInput::Bounce:
                        // A track never hears itself, nor another track that is recording.
                        for (int u = 0; u < 4; ++u)
                            if (((mask >> u) & 1u) == 0)
                                juce::FloatVectorOperations::add (signal, scratch.getReadPointer (ch::bounce + u), numSamples);
                        break;
                    case TrackInput::Off:
                    default:
                        break;
                }
            }
            else
            {
                signal = scratch.getWritePointer (ch::playback + t);
            }
            const float meter = strip.process (signal, passThrough, scratch.getWritePointer (ch::bounce + t), left, right, send,
                                               numSamples, k);
            meterLevels[(size_t) t].store (meter);
        }
    }

    if (locked)
    {
        const float* sources[4];
        for (int t = 0; t < 4; ++t)
            sources[t] = scratch.getReadPointer (ch::recordSource + t);
        tapeDeck.recordBlock (sources, numSamples, mask, tapeSettings);
    }

    // Live monitor: a source that an armed track takes fades out here and is heard through the strip.
    const auto value = [this] (int i) { return tapeRaw[(size_t) i]->load (std::memory_order_relaxed); };
    const float monitorLevel = value (TapeParam::monitor);
    const float synthSend = value (TapeParam::liveQ580Send) * 0.5f;
    const float drumSend = value (TapeParam::liveDrumSend) * 0.5f;
    const float synthTarget = synthTaken ? 0.0f : 1.0f;
    const float drumTarget = drumsTaken ? 0.0f : 1.0f;
    // Once both live gains have settled (a step no longer moves them) the block needs no smoothing.
    if (Studio::settled (liveSynthGain, synthTarget, k.gain) && Studio::settled (liveDrumGain, drumTarget, k.gain))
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
        liveSynthGain += (synthTarget - liveSynthGain) * k.gain;
        liveDrumGain += (drumTarget - liveDrumGain) * k.gain;
        const float synthMonitor = liveSynthGain * monitorLevel;
        const float drumMonitor = liveDrumGain * monitorLevel;
        left[i] += synthL[i] * synthMonitor + drumsL[i] * drumMonitor;
        right[i] += synthR[i] * synthMonitor + drumsR[i] * drumMonitor;
        send[i] += (synthL[i] + synthR[i]) * synthSend * liveSynthGain + (drumsL[i] + drumsR[i]) * drumSend * liveDrumGain;
    }

    if (locked)
        tapeDeck.lock.exit();
}

void StudioProcessor::applyMaster (float* left, float* right, int numSamples)
{
    if (numSamples <= 0)
        return;

    const float g = std::pow (tapeRaw[TapeParam::master]->load (std::memory_order_relaxed) / 0.75f, 2.0f);

    // DC blocker per channel; outputDc holds last input left, right, then last output left, right.
    float* channels[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float x1 = outputDc[c], y1 = outputDc[2 + c];
        float* out = channels[c];
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = out[i] * g;
            const float y = x - x1 + 0.9995f * y1;
            x1 = x;
            y1 = y;
            out[i] = y;
        }
        // A NaN or infinity from upstream would otherwise stay in the blocker's memory for good.
        if (! std::isfinite (x1) || ! std::isfinite (y1))
            x1 = y1 = 0.0f;
        outputDc[c] = x1;
        outputDc[2 + c] = y1;
    }

    // Peak limiter: instant attack, 250 ms release, then a hard limit at the ceiling. A sample that
    // is not a number leaves as silence rather than reaching the device.
    constexpr float ceiling = 0.891f;
    const auto limit = [] (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (-ceiling, ceiling, v); };
    for (int i = 0; i < numSamples; ++i)
    {
        const float peak = std::max (std::abs (left[i]), std::abs (right[i]));
        limiterGain += (1.0f - limiterGain) * limiterRelease;
        if (limiterGain * peak > ceiling)
            limiterGain = ceiling / peak;
        left[i] = limit (left[i] * limiterGain);
        right[i] = limit (right[i] * limiterGain);
    }
}

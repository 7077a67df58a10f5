#include "tape/TapeMixStage.h"
#include "dsp/Smoothing.h"

namespace Studio
{
namespace
{
// A track's bit in a record mask.
bool inMask (unsigned mask, int track) { return ((mask >> track) & 1u) != 0; }
} // namespace

TapeMixStage::TapeMixStage (juce::AudioProcessorValueTreeState& tree, TapeDeck& deck, MeterLevels& levels,
                            CommandRing<TapeCommand>& tapeCommands)
    : tapeDeck (deck), meterLevels (levels), commands (tapeCommands)
{
    tapeRaw.bind (tree, tapeIds);
    for (int t = 0; t < numTracks; ++t)
    {
        std::array<juce::String, numTrackControls> trackIds;
        std::array<const char*, numTrackControls> ids {};
        for (int c = 0; c < numTrackControls; ++c)
        {
            trackIds[(size_t) c] = trackId (t, (TrackControl) c);
            ids[(size_t) c] = trackIds[(size_t) c].toRawUTF8();
        }
        auto& strip = tapeStrips[(size_t) t];
        bindRaw (tree, ids, strip.raw, strip.defaults);
    }
}

void TapeMixStage::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    tapeDeck.prepare (sampleRate, maxBlock);
    reset();
}

void TapeMixStage::reset()
{
    for (auto& strip : tapeStrips)
        strip.reset();
    liveSynthGain = 1.0f;
    liveDrumGain = 1.0f;
}

void TapeMixStage::readSettings()
{
    tapeSettings.wow = tapeRaw (TapeParam::wow);
    tapeSettings.flutter = tapeRaw (TapeParam::flutter);
    tapeSettings.hiss = tapeRaw (TapeParam::hiss);
    tapeSettings.saturation = tapeRaw (TapeParam::saturation);
    tapeSettings.wear = tapeRaw (TapeParam::wear);
    tapeSettings.crosstalk = tapeRaw (TapeParam::crosstalk);
    tapeSettings.dropouts = tapeRaw (TapeParam::dropouts);
    tapeSettings.noiseReduction = tapeRaw (TapeParam::nr) >= 0.5f;
    tapeSettings.pitch = tapeRaw (TapeParam::pitch);
}

void TapeMixStage::process (const BlockContext& block) { mixTape (block, block.channel (Scratch::send)); }

void TapeMixStage::mixTape (const BlockContext& block, float* send)
{
    // The audio thread only tries the lock: while a save, load or new tape holds it, the tape stays
    // silent and still, the commands wait, and the strips and live monitor run on.
    const juce::SpinLock::ScopedTryLockType tapeLock (tapeDeck.lock);
    const bool locked = tapeLock.isLocked();

    const auto arming = armedTracks();
    if (locked)
    {
        applyTapeCommands();
        playTape (block, arming.mask);
    }
    const auto k = stripCoefficients();
    runStrips (block, arming.mask, k, send);
    if (locked)
        recordTape (block, arming.mask);
    runLiveMonitor (block, arming, k.gain, send);
}

StripCoefficients TapeMixStage::stripCoefficients() const
{
    StripCoefficients k;
    k.sampleRate = sampleRate;
    k.gain = easing (0.01, sampleRate);
    k.meter = easing (0.3, sampleRate);
    return k;
}

void TapeMixStage::applyTapeCommands()
{
    commands.drain ([this] (TapeCommand command) { tapeDeck.handleCommand (command); });
}

// The transport moves and the four tracks play onto their playback channels; an armed track is
// silent there while the record write touches it.
void TapeMixStage::playTape (const BlockContext& block, unsigned mask)
{
    float* playback[numTracks];
    for (int k = 0; k < numTracks; ++k)
        playback[k] = block.channel (Scratch::playback + k);
    tapeDeck.process (playback, block.numSamples, tapeSettings, mask);
}

TapeMixStage::Arming TapeMixStage::armedTracks() const
{
    Arming arming;
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& strip = tapeStrips[(size_t) t];
        if (strip.inRecordMask())
        {
            arming.mask |= 1u << t;
            arming.synthTaken = arming.synthTaken || strip.input() == (int) TrackInput::Synth;
            arming.drumsTaken = arming.drumsTaken || strip.input() == (int) TrackInput::Drums;
        }
    }
    return arming;
}

// The four strips into the mix and the reverb send, each publishing its meter. Tracks that play
// their tape run first, so their bounce signals are ready for a track that records a bounce.
void TapeMixStage::runStrips (const BlockContext& block, unsigned mask, const StripCoefficients& k, float* send)
{
    namespace ch = Scratch;
    const int numSamples = block.numSamples;
    juce::FloatVectorOperations::clear (block.left, numSamples);
    juce::FloatVectorOperations::clear (block.right, numSamples);
    juce::FloatVectorOperations::clear (send, numSamples);

    const float* signals[numTracks] {};
    for (const bool passThrough : { false, true })
    {
        for (int t = 0; t < numTracks; ++t)
        {
            if (inMask (mask, t) != passThrough)
                continue;
            float* signal = block.channel (ch::recordSource + t);
            juce::FloatVectorOperations::clear (signal, numSamples);
            if (passThrough)
                recordSource (block, t, mask);
            else
                signal = block.channel (ch::playback + t);
            tapeStrips[(size_t) t].process (signal, passThrough, block.channel (ch::bounce + t), block.left, block.right,
                                            send, numSamples, k);
            signals[t] = signal;
        }
    }

    TapeStrip::runMeters (tapeStrips, signals, numSamples, k.meter);
    for (int t = 0; t < numTracks; ++t)
        meterLevels[(size_t) t].store (tapeStrips[(size_t) t].meterLevel());
}

// The untrimmed input of an armed track on its record source channel.
void TapeMixStage::recordSource (const BlockContext& block, int track, unsigned mask)
{
    namespace ch = Scratch;
    const int numSamples = block.numSamples;
    float* signal = block.channel (ch::recordSource + track);
    const auto mono = [&] (int leftChannel, int rightChannel) {
        const float* l = block.readChannel (leftChannel);
        const float* r = block.readChannel (rightChannel);
        for (int i = 0; i < numSamples; ++i)
            signal[i] = (l[i] + r[i]) * 0.5f;
    };

    switch ((TrackInput) tapeStrips[(size_t) track].input())
    {
        case TrackInput::Synth:
            mono (ch::chorusLeft, ch::chorusRight);
            break;
        case TrackInput::Drums:
            mono (ch::drumsLeft, ch::drumsRight);
            break;
        case TrackInput::Bounce:
            // A track never hears itself, nor another track that is recording.
            for (int u = 0; u < numTracks; ++u)
                if (! inMask (mask, u))
                    juce::FloatVectorOperations::add (signal, block.readChannel (ch::bounce + u), numSamples);
            break;
        case TrackInput::Off:
        default:
            break;
    }
}

// The armed tracks' trimmed inputs onto the tape.
void TapeMixStage::recordTape (const BlockContext& block, unsigned mask)
{
    const float* sources[numTracks];
    for (int t = 0; t < numTracks; ++t)
        sources[t] = block.readChannel (Scratch::recordSource + t);
    tapeDeck.recordBlock (sources, block.numSamples, mask, tapeSettings);
}

// Live monitor: a source that an armed track takes fades out here and is heard through the strip.
void TapeMixStage::runLiveMonitor (const BlockContext& block, const Arming& arming, float c, float* send)
{
    namespace ch = Scratch;
    const int numSamples = block.numSamples;
    float* left = block.left;
    float* right = block.right;
    const float* synthL = block.readChannel (ch::chorusLeft);
    const float* synthR = block.readChannel (ch::chorusRight);
    const float* drumsL = block.readChannel (ch::drumsLeft);
    const float* drumsR = block.readChannel (ch::drumsRight);

    const float monitorLevel = tapeRaw (TapeParam::monitor);
    const float synthSend = tapeRaw (TapeParam::liveQ580Send) * 0.5f;
    const float drumSend = tapeRaw (TapeParam::liveDrumSend) * 0.5f;
    const float synthTarget = arming.synthTaken ? 0.0f : 1.0f;
    const float drumTarget = arming.drumsTaken ? 0.0f : 1.0f;

    // Once both live gains have settled (a step no longer moves them) the block needs no smoothing.
    if (settled (liveSynthGain, synthTarget, c) && settled (liveDrumGain, drumTarget, c))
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
} // namespace Studio

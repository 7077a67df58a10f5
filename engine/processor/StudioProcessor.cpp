#include "processor/StudioProcessor.h"

namespace
{
std::atomic<float>* raw (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}
} // namespace

StudioProcessor::StudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Q580Studio", Studio::createLayout())
{
    for (size_t i = 0; i < Studio::q580Params.size(); ++i)
        q580Raw[i] = raw (parameters, Studio::q580Params[i].id);
    q580Raw[18] = raw (parameters, "q580_squarePulse");
    q580Raw[19] = raw (parameters, "q580_octave");

    const char* const rhythmIds[] = { "gu_mode", "gu_instrument", "gu_pattern", "gu_kit", "gu_variation",
                                      "gu_fillIn", "gu_tempo", "gu_volume", "gu_tone" };
    for (size_t i = 0; i < rhythmRaw.size(); ++i)
        rhythmRaw[i] = raw (parameters, rhythmIds[i]);

    const char* const chorusIds[] = { "yb_on", "yb_mode", "yb_rate", "yb_depth" };
    for (size_t i = 0; i < chorusRaw.size(); ++i)
        chorusRaw[i] = raw (parameters, chorusIds[i]);

    const char* const reverbIds[] = { "hy_dwell", "hy_tone", "hy_mix" };
    for (size_t i = 0; i < reverbRaw.size(); ++i)
        reverbRaw[i] = raw (parameters, reverbIds[i]);

    const char* const tapeIds[] = { "nq_master", "nq_monitor", "nq_liveQ580Send", "nq_liveDrumSend", "nq_nr",
                                    "nq_pitch", "nq_wow", "nq_flutter", "nq_hiss", "nq_saturation",
                                    "nq_wear", "nq_crosstalk", "nq_dropouts" };
    for (size_t i = 0; i < tapeRaw.size(); ++i)
        tapeRaw[i] = raw (parameters, tapeIds[i]);

    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < Studio::numTrackControls; ++c)
            tapeStrips[(size_t) t].raw[(size_t) c] = raw (parameters, Studio::trackId (t, (Studio::TrackControl) c));

    noteMap.fill (-1);
    setCurrentProgram (0);
}

StudioProcessor::~StudioProcessor() = default;

const juce::String StudioProcessor::getName() const { return "Q580 Studio"; }

void StudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    synth.prepare (sampleRate);
    rhythmBox.prepare (sampleRate);
    chorus.prepare (sampleRate);
    springReverb.prepare (sampleRate);

    const int maxBlock = std::max (512, samplesPerBlock);
    tapeDeck.prepare (sampleRate, maxBlock);
    if (scratch.getNumChannels() != Studio::Scratch::numChannels || scratch.getNumSamples() != maxBlock)
        scratch.setSize (Studio::Scratch::numChannels, maxBlock);

    prepareMix();
    prepareSynthLevel();
    noteMap.fill (-1);
}

void StudioProcessor::releaseResources() {}

void StudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (n > scratch.getNumSamples())
        scratch.setSize (Studio::Scratch::numChannels, n, false, false, true);
    scratch.clear();

    keyboardState.processNextMidiBuffer (midi, 0, n, true);

    updateSynthSettings();
    updateRhythmSettings();
    updateTapeSettings();

    if (programChanged.exchange (false))
    {
        synth.releaseAll();
        noteMap.fill (-1);
    }

    applyRhythmCommands();

    markStage (Studio::Stage::Input);
    renderSynth (midi, n);
    midi.clear();
    markStage (Studio::Stage::Synth);

    namespace ch = Studio::Scratch;
    chorus.process (scratch.getReadPointer (ch::synth),
                    scratch.getWritePointer (ch::chorusLeft),
                    scratch.getWritePointer (ch::chorusRight),
                    n,
                    chorusRaw[0]->load (std::memory_order_relaxed) >= 0.5f,
                    chorusRaw[1]->load (std::memory_order_relaxed) >= 0.5f,
                    chorusRaw[2]->load (std::memory_order_relaxed),
                    chorusRaw[3]->load (std::memory_order_relaxed));
    markStage (Studio::Stage::Chorus);

    rhythmBox.process (rhythmSettings, scratch.getWritePointer (ch::drumsLeft), scratch.getWritePointer (ch::drumsRight), n);
    markStage (Studio::Stage::Rhythm);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    mixTape (n, left, right, scratch.getWritePointer (ch::send));
    markStage (Studio::Stage::TapeMix);

    springReverb.process (scratch.getReadPointer (ch::send),
                          left,
                          right,
                          n,
                          reverbRaw[0]->load (std::memory_order_relaxed),
                          reverbRaw[1]->load (std::memory_order_relaxed),
                          reverbRaw[2]->load (std::memory_order_relaxed));
    markStage (Studio::Stage::Reverb);

    applyMaster (left, right, n);
    markStage (Studio::Stage::Master);

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);
}

void StudioProcessor::pushTapeCommand (int command) { Studio::pushCommand (tapeFifo, tapeCommands, command); }

void StudioProcessor::pushRhythmCommand (int command) { Studio::pushCommand (rhythmFifo, rhythmCommands, command); }

double StudioProcessor::getTailLengthSeconds() const { return 4.0; }
bool StudioProcessor::acceptsMidi() const { return true; }
bool StudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* StudioProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
bool StudioProcessor::hasEditor() const { return true; }

bool StudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// The processor is created by the stand-alone wrapper through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new StudioProcessor(); }

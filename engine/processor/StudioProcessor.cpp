#include "processor/StudioProcessor.h"

StudioProcessor::StudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, Studio::createLayout())
{
    std::array<const char*, Studio::Q580Row::rawSize> q580Ids {};
    for (size_t i = 0; i < Studio::q580Params.size(); ++i)
        q580Ids[i] = Studio::q580Params[i].id;
    q580Ids[Studio::Q580Row::squarePulse] = Studio::Q580Id::squarePulse;
    q580Ids[Studio::Q580Row::octave] = Studio::Q580Id::octave;

    Studio::bindRaw (parameters, q580Ids, q580Raw, q580Defaults);
    Studio::bindRaw (parameters, Studio::rhythmIds, rhythmRaw, rhythmDefaults);
    Studio::bindRaw (parameters, Studio::chorusIds, chorusRaw, chorusDefaults);
    Studio::bindRaw (parameters, Studio::reverbIds, reverbRaw, reverbDefaults);

    noteMap.fill (-1);
    keyboardEvents.ensureSize (256);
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
    tapeMixStage.prepare (sampleRate, maxBlock);
    if (scratch.getNumChannels() != Studio::Scratch::numChannels || scratch.getNumSamples() != maxBlock)
        scratch.setSize (Studio::Scratch::numChannels, maxBlock);

    masterStage.prepare (sampleRate, maxBlock);
    prepareSynthLevel();
    noteMap.fill (-1);
}

void StudioProcessor::releaseResources() {}

void StudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    startBlock (n);
    keyboardState.processNextMidiBuffer (midi, 0, n, true);
    readSettings();
    takeProgramChange();
    applyRhythmCommands();
    markStage (Studio::Stage::Input);

    const Studio::BlockContext block { n, scratch, midi, left, right };
    renderSynth (midi, n);
    markStage (Studio::Stage::Synth);
    runChorus (n);
    markStage (Studio::Stage::Chorus);
    runRhythmBox (n);
    markStage (Studio::Stage::Rhythm);
    tapeMixStage.process (block);
    markStage (Studio::Stage::TapeMix);
    runReverb (n, left, right);
    markStage (Studio::Stage::Reverb);
    masterStage.process (block);
    markStage (Studio::Stage::Master);

    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);
}

// Clears the working channels, growing them only for a block larger than any before.
void StudioProcessor::startBlock (int numSamples)
{
    if (numSamples > scratch.getNumSamples())
        scratch.setSize (Studio::Scratch::numChannels, numSamples, false, false, true);
    scratch.clear();
}

// Every unit's parameters, read once for the block.
void StudioProcessor::readSettings()
{
    updateSynthSettings();
    updateRhythmSettings();
    tapeMixStage.readSettings();
}

// A program change lets go of every note.
void StudioProcessor::takeProgramChange()
{
    if (programChanged.exchange (false))
    {
        synth.releaseAll();
        noteMap.fill (-1);
    }
}

void StudioProcessor::markStage (Studio::Stage stage)
{
    if (stageClock != nullptr)
        stageClock->stageDone (stage);
}

void StudioProcessor::pushTapeCommand (Studio::TapeCommand command) { tapeCommands.push (command); }

void StudioProcessor::pushRhythmCommand (Studio::RhythmCommand command) { rhythmCommands.push (command); }

double StudioProcessor::getTailLengthSeconds() const { return 4.0; }
bool StudioProcessor::acceptsMidi() const { return true; }
bool StudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* StudioProcessor::createEditor() { return Studio::makeStudioEditor (*this); }
bool StudioProcessor::hasEditor() const { return true; }

bool StudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// The processor is created by the stand-alone wrapper through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new StudioProcessor(); }

/*
 * Runs the studio's audio path. The constructor declares one stereo output and builds the
 * parameter tree, and prepareToPlay sizes every stage and the shared scratch buffer. Each
 * processBlock clears the scratch channels, merges on-screen keyboard notes into the incoming MIDI
 * and reads every stage's settings once. It then lets the synth stage take a program change and
 * applies queued rhythm commands. Finally it runs synth, chorus, rhythm, tape mix, reverb and
 * master in that order on one shared BlockContext, reporting each finished stage to an optional
 * clock.
 */
#include "processor/StudioProcessor.h"

StudioProcessor::StudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, Studio::createLayout())
{
    // Selects the first factory program once the parameter tree exists, since setting a program
    // also writes the synthesizer's parameters.
    setCurrentProgram (0);
}

StudioProcessor::~StudioProcessor() = default;

const juce::String StudioProcessor::getName() const { return "Q580 Studio"; }

void StudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    // Stages are prepared for at least 512 samples: a host announcing 128 still gets 512, one
    // announcing 2048 gets 2048, and a larger block later only grows the scratch buffer in
    // startBlock.
    const int maxBlock = std::max (512, samplesPerBlock);
    synthStage.prepare (sampleRate, maxBlock);
    rhythmStage.prepare (sampleRate, maxBlock);
    chorusStage.prepare (sampleRate, maxBlock);
    reverbStage.prepare (sampleRate, maxBlock);
    tapeMixStage.prepare (sampleRate, maxBlock);
    masterStage.prepare (sampleRate, maxBlock);

    // Reallocates only when the channel count or length differs, so a repeated prepare at the same
    // size keeps the buffer.
    if (scratch.getNumChannels() != Studio::Scratch::numChannels || scratch.getNumSamples() != maxBlock)
        scratch.setSize (Studio::Scratch::numChannels, maxBlock);
}

void StudioProcessor::releaseResources() {}

void StudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // Channels 0 and 1 exist because isBusesLayoutSupported accepts only a stereo main output.
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    startBlock (n);
    // Injects the on-screen keyboard's events into midi, which the synth stage reads through the
    // block context, so this must come before synthStage.process.
    keyboardState.processNextMidiBuffer (midi, 0, n, true);
    readSettings();
    synthStage.takeProgramChange();
    applyRhythmCommands();
    markStage (Studio::Stage::Input);

    const Studio::BlockContext block { n, scratch, midi, left, right };
    synthStage.process (block);
    markStage (Studio::Stage::Synth);
    chorusStage.process (block);
    markStage (Studio::Stage::Chorus);
    rhythmStage.process (block);
    markStage (Studio::Stage::Rhythm);
    tapeMixStage.process (block);
    markStage (Studio::Stage::TapeMix);
    reverbStage.process (block);
    markStage (Studio::Stage::Reverb);
    masterStage.process (block);
    markStage (Studio::Stage::Master);

    // Channels past the stereo pair are cleared, since the stages are handed only the left and
    // right pointers.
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
    synthStage.readSettings();
    rhythmStage.readSettings();
    tapeMixStage.readSettings();
}

// The rhythm ring's commands to the rhythm box's keys, oldest first.
void StudioProcessor::applyRhythmCommands()
{
    rhythmCommands.drain ([this] (Studio::RhythmCommand command) { rhythmStage.press (command); });
}

void StudioProcessor::markStage (Studio::Stage stage)
{
    // Null unless the benchmark set a clock, so in normal use each mark costs one comparison.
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

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

#include "processor/CommandRing.h"
#include "processor/Params.h"
#include "synth/ClassicSynth.h"
#include "synth/SynthLevel.h"
#include "rhythm/RhythmBox.h"
#include "effects/ChorusPhaser.h"
#include "effects/SpringReverb.h"
#include "tape/TapeDeck.h"
#include "tape/TapeStrip.h"

namespace Studio
{
// The processor's working channels of one block.
namespace Scratch
{
    enum : int
    {
        synth = 0,         // synthesizer, mono
        chorusLeft = 1,    // synthesizer after the chorus/phaser
        chorusRight = 2,
        drumsLeft = 3,
        drumsRight = 4,
        playback = 5,      // tape playback of tracks 1 to 4: 5..8
        recordSource = 9,  // record source of tracks 1 to 4: 9..12
        bounce = 13,       // post-fader bounce signal of tracks 1 to 4: 13..16
        send = 17,         // reverb send bus
        numChannels = 18
    };
}
}

namespace Studio
{
// The stages of one block, in their order, for the benchmark's per-stage clock.
enum class Stage : int { Input, Synth, Chorus, Rhythm, TapeMix, Reverb, Master, count };

// Told when each stage of a block has finished; only the benchmark sets one.
struct StageClock
{
    virtual ~StageClock() = default;
    virtual void stageDone (Stage stage) = 0;
};
}

// The one audio processor: owns every engine unit and runs them in a fixed order each block.
// Public members are the engine's interface to the desk (and to the tests).
class StudioProcessor : public juce::AudioProcessor
{
public:
    StudioProcessor();
    ~StudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message thread only: queue a command for the audio thread. A full ring drops it.
    void pushTapeCommand (int command);
    void pushRhythmCommand (int command);

    // Sheet texts (State.cpp): properties of the parameter tree's state, so they travel with it.
    // Message thread only.
    static inline const juce::String defaultSheetTitle { "Demo 1" }; // what an empty or unset title reads
    juce::String sheetTitle() const;
    void setSheetTitle (const juce::String& text);
    juce::String trackName (int track) const;
    void setTrackName (int track, const juce::String& text);

    // Tape files (TapeFiles.cpp): message thread only; each stops the tape first.
    bool saveTape (const juce::File& file);
    bool loadTape (const juce::File& file);
    void newTape();

    // Block stages that live beside their units (SynthStage.cpp, RhythmStage.cpp, TapeStage.cpp).
    void updateSynthSettings();
    void renderSynth (juce::MidiBuffer& midi, int numSamples);
    void prepareSynthLevel();
    void updateRhythmSettings();
    void applyRhythmCommands();
    void updateTapeSettings();
    void prepareMix();
    void mixTape (int numSamples, float* left, float* right, float* send);
    void applyMaster (float* left, float* right, int numSamples);

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    std::array<std::atomic<float>*, Studio::Q580Row::rawSize> q580Raw {};
    std::array<std::atomic<float>*, Studio::RhythmParam::count> rhythmRaw {};
    std::array<std::atomic<float>*, Studio::ChorusParam::count> chorusRaw {};
    std::array<std::atomic<float>*, Studio::ReverbParam::count> reverbRaw {};
    std::array<std::atomic<float>*, Studio::TapeParam::count> tapeRaw {};
    std::array<Studio::TapeStrip, 4> tapeStrips;
    float liveSynthGain = 0.0f;
    float liveDrumGain = 0.0f;

    Q580::ClassicSynth synth;
    Q580::ClassicSettings synthSettings;
    Studio::RhythmBox rhythmBox;
    Studio::RhythmSettings rhythmSettings;
    Studio::ChorusPhaser chorus;
    Studio::SpringReverb springReverb;
    Studio::TapeDeck tapeDeck;
    Studio::TapeSettings tapeSettings;
    std::array<std::atomic<float>, 4> meterLevels {};

    Studio::CommandSlots tapeCommands {};
    juce::AbstractFifo tapeFifo { Studio::commandRingSize };
    std::atomic<int> currentProgram { 0 };
    std::atomic<float> presetTrim { 1.0f };
    std::atomic<bool> programChanged { false };
    Studio::CommandSlots rhythmCommands {};
    juce::AbstractFifo rhythmFifo { Studio::commandRingSize };
    std::array<int, 128> noteMap {};
    float pitchWheel = 0.0f;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> scratch;
    float outputDc[4] = {};
    Studio::SynthLevel synthLevel;
    float limiterGain = 1.0f;
    float limiterRelease = 0.0f;

    Studio::StageClock* stageClock = nullptr;
    void markStage (Studio::Stage stage)
    {
        if (stageClock != nullptr)
            stageClock->stageDone (stage);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioProcessor)
};

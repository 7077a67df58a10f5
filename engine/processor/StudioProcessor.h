#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

#include "processor/BlockContext.h"
#include "processor/CommandRing.h"
#include "processor/Params.h"
#include "synth/SynthStage.h"
#include "rhythm/RhythmBox.h"
#include "rhythm/RhythmStage.h"
#include "effects/ChorusStage.h"
#include "effects/ReverbStage.h"
#include "effects/SpringReverb.h"
#include "master/MasterStage.h"
#include "tape/TapeDeck.h"
#include "tape/TapeMemory.h"
#include "tape/TapeMixStage.h"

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
} // namespace Studio

// The one audio processor: a stage per unit (synthesizer, chorus/phaser, rhythm box, tape mix,
// reverb, master), run in that fixed order each block on one shared Studio::BlockContext; each stage
// binds its own parameters and owns its unit's working state.
//
// What the desk may use is public, grouped below by thread: the message thread reads the published
// atomics and the raw parameter values, calls the command rings, the sheet texts and the tape files,
// and changes parameters through the parameter tree. It never touches a stage's working state: that
// is private, and the tests reach it through StudioProcessorProbe and TapeDeckProbe.
// The desk itself sees only a Studio::DeskLink (DeskLink.h), built from these.
class StudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numTracks = Studio::TapeDeck::numTracks;

    StudioProcessor();
    ~StudioProcessor() override;

    // ---- The framework's processor interface ---------------------------------------------------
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
    // Programs are the factory presets (Programs.cpp); setting one also sets the synthesizer's
    // parameters, so it belongs to the message thread.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    // Saved state (State.cpp).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // The parameter tree's state type: the saved state's root tag.
    static inline const juce::String stateType { "Q580Studio" };
    // Whether bytes from outside hold a state setStateInformation takes: the checks it makes first,
    // for the stand-alone app to look at its settings before anything is restored.
    static bool isRestorableState (const void* data, size_t sizeInBytes);
    // The size of the largest state it takes, as the framework writes one: the XML's limit and the
    // wrapper around it (a magic number, the length, and a zero byte after the text).
    static const size_t maxStateBytes;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- Message thread: parameters and notes --------------------------------------------------
    // Every control of the desk is a parameter here; the desk binds to them by ID, and reads their
    // raw values in its tick.
    juce::AudioProcessorValueTreeState parameters;
    // The on-screen keyboard's notes; the audio thread merges them into each block.
    juce::MidiKeyboardState keyboardState;

private:
    // Before q580Raw, which refers into it.
    Studio::SynthStage synthStage { parameters, keyboardState };

public:
    // The synthesizer's raw values by Studio::Q580Row: the panel and the program display read them.
    const Studio::SynthStage::RawValues& q580Raw { synthStage.rawValues() };

    // ---- Message thread: commands to the audio thread ------------------------------------------
    // Queue a tape or rhythm command; a full ring drops it.
    void pushTapeCommand (Studio::TapeCommand command);
    void pushRhythmCommand (Studio::RhythmCommand command);

    // The rings behind them: the audio thread drains each once per block.
    Studio::CommandRing<Studio::TapeCommand> tapeCommands;
    Studio::CommandRing<Studio::RhythmCommand> rhythmCommands;

    // ---- Message thread: sheet texts (State.cpp) -----------------------------------------------
    // Properties of the parameter tree's state, so they travel with it. The setters make the text
    // valid (invalid UTF-8 and lone surrogates become U+FFFD, control characters go), trim it and
    // keep at most 24 characters, so that whatever they store saves and reads back.
    static inline const juce::String defaultSheetTitle { "Demo 1" }; // what an empty or unset title reads
    juce::String sheetTitle() const;
    void setSheetTitle (const juce::String& text);
    juce::String trackName (int track) const;
    void setTrackName (int track, const juce::String& text);

    // ---- Message thread: tape files (TapeFiles.cpp) --------------------------------------------
    // Each holds the tape lock for its whole run and stops the tape first.
    bool saveTape (const juce::File& file, Studio::SaveProblem* problem = nullptr);
    // A save under a name the studio chose itself, never over anything (Studio::SavePlace::freeName):
    // returns the file written, or no file.
    juce::File saveTapeAsNew (const juce::File& wanted, Studio::SaveProblem* problem = nullptr);
    bool loadTape (const juce::File& file);
    void newTape();
    // The tape memory is made resident by a thread of its own from construction on; this waits until
    // it is. A load waits for it first, so that it never takes the tracks' page faults under the lock.
    void waitForTapeMemory() const;

    // ---- Published by the audio thread, read by the desk ---------------------------------------
    // The units whose published values the desk reads: the tape deck's atomics (position, counter,
    // transport, pause, recorded length) and its `lock` for the file operations, the rhythm box's
    // displayStep, and the reverb's kick, which the desk also writes.
    Studio::TapeDeck tapeDeck;
    Studio::RhythmBox rhythmBox;
    Studio::SpringReverb springReverb;
    // Per track the VU level of the signal entering its strip, stored every block.
    std::array<std::atomic<float>, numTracks> meterLevels {};

    // ---- Audio thread ---------------------------------------------------------------------------
    // The working channels of the current block (Studio::Scratch), for the tests to look into.
    juce::AudioBuffer<float> scratch;

    // ---- The benchmark --------------------------------------------------------------------------
    // Told as each stage of a block finishes; null (the default) for none.
    void setStageClock (Studio::StageClock* clock) noexcept { stageClock = clock; }

private:
    // The tests' window on the working state below.
    friend struct StudioProcessorProbe;

    // The processor's own steps of a block; the stages' steps live in their classes below.
    void startBlock (int numSamples);
    void readSettings();
    void applyRhythmCommands();
    void markStage (Studio::Stage stage);

    // The program last set or restored; the synthesizer stage takes its trim and the change.
    std::atomic<int> currentProgram { 0 };

    // The stages of a block, each beside its unit (the synthesizer's stands before q580Raw); they
    // refer to the units above that the desk reads.
    Studio::RhythmStage rhythmStage { parameters, rhythmBox };
    Studio::ChorusStage chorusStage { parameters };
    Studio::ReverbStage reverbStage { parameters, springReverb };

    // Tape mix and master; declared after the deck, the meters and the ring that the mix holds.
    Studio::TapeMixStage tapeMixStage { parameters, tapeDeck, meterLevels, tapeCommands };
    Studio::MasterStage masterStage { parameters };

    double sampleRate = 48000.0;
    Studio::StageClock* stageClock = nullptr;

    // Last, so that its thread starts once everything else stands and stops before the tape goes.
    Studio::TapeMemory tapeMemory { tapeDeck };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioProcessor)
};

namespace Studio
{
// The desk's window for a processor; the desk defines it, so the engine includes nothing of the desk.
juce::AudioProcessorEditor* makeStudioEditor (StudioProcessor& studio);
} // namespace Studio

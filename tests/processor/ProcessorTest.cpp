#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Testing::makePrepared;

TEST (Processor, IdentityAndBuses)
{
    StudioProcessor p;
    EXPECT_EQ (p.getName(), "Q580 Studio");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (Processor, AcceptsExactlyAStereoOutput)
{
    StudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool accepted;
    };
    const Case cases[] = {
        { {}, { Set::stereo() }, true },
        { { Set::mono() }, { Set::stereo() }, true },
        { { Set::create5point1() }, { Set::stereo() }, true },
        { {}, { Set::mono() }, false },
        { {}, { Set::create5point1() }, false },
        { {}, { Set::disabled() }, false },
        { {}, {}, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (Processor, BlocksOfAnySizeRenderAndTheScratchOnlyGrows)
{
    auto p = makePrepared (48000.0, 512);
    EXPECT_EQ (p->scratch.getNumChannels(), 18);
    EXPECT_EQ (p->scratch.getNumSamples(), 512);

    juce::MidiBuffer midi;
    for (int n : { 0, 1, 4096, 100, 0 })
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        p->processBlock (buffer, midi);
        EXPECT_TRUE (Testing::allFinite (buffer));
        EXPECT_GE (p->scratch.getNumSamples(), std::max (512, n));
    }
    EXPECT_EQ (p->scratch.getNumSamples(), 4096);

    // Preparing again for a smaller block sizes the scratch to max(512, block).
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (p->scratch.getNumSamples(), 512);
}

TEST (Processor, ChannelsFromTwoUpAreSilenced)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 256);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int ch = 2; ch < 4; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f) << "channel " << ch;
}

TEST (Processor, KeyboardStateSeesDeviceNotesAndTheMidiBufferIsEmptiedAfterwards)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 10);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->keyboardState.isNoteOn (1, 64));
    EXPECT_TRUE (midi.isEmpty());

    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    p->processBlock (buffer, midi);
    EXPECT_FALSE (p->keyboardState.isNoteOn (1, 64));
}

// Sixty-three commands wait; the sixty-fourth is the one dropped, and the waiting ones act in the
// order pushed: the last command kept decides the state.
TEST (Processor, RingsKeepTheFirstSixtyThreeCommandsInOrder)
{
    auto p = makePrepared();
    for (int i = 0; i < 62; ++i)
    {
        p->pushTapeCommand (Studio::TapeCommand::FastForward);
        p->pushRhythmCommand (Studio::RhythmCommand::Stop);
    }
    p->pushTapeCommand (Studio::TapeCommand::Play);         // 63rd: kept
    p->pushRhythmCommand (Studio::RhythmCommand::Start);
    p->pushTapeCommand (Studio::TapeCommand::Stop);         // 64th: dropped
    p->pushRhythmCommand (Studio::RhythmCommand::Stop);
    EXPECT_EQ (p->tapeCommands.numWaiting(), 63);
    EXPECT_EQ (p->rhythmCommands.numWaiting(), 63);
    Testing::render (*p, 64, 64);
    EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Playing);
    EXPECT_TRUE (Studio::RhythmBoxProbe::running (p->rhythmBox));

    // Two commands whose order matters: Play then Pause leaves the deck paused, the reverse does not.
    for (const bool pauseLast : { true, false })
    {
        auto q = makePrepared();
        q->pushTapeCommand (pauseLast ? Studio::TapeCommand::Play : Studio::TapeCommand::Pause);
        q->pushTapeCommand (pauseLast ? Studio::TapeCommand::Pause : Studio::TapeCommand::Play);
        Testing::render (*q, 64, 64);
        EXPECT_EQ (q->tapeDeck.displayPaused.load(), pauseLast);
        EXPECT_EQ (q->tapeDeck.displayTransport.load(), Studio::TransportState::Playing);
    }
}

TEST (Processor, TapeCommandsWaitWhileTheTapeIsLockedElsewhere)
{
    auto p = makePrepared();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    ASSERT_TRUE (p->tapeDeck.lock.tryEnter());
    p->pushTapeCommand (Studio::TapeCommand::Play);
    p->pushRhythmCommand (Studio::RhythmCommand::Start);
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->tapeCommands.numWaiting(), 1);
    EXPECT_EQ (p->rhythmCommands.numWaiting(), 0);
    EXPECT_TRUE (Testing::allFinite (buffer));

    p->tapeDeck.lock.exit();
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->tapeCommands.numWaiting(), 0);
    // The audio thread releases the lock at the end of its tape section.
    EXPECT_TRUE (p->tapeDeck.lock.tryEnter());
    p->tapeDeck.lock.exit();
}

// The whole studio (a held note through the chorus, the rhythm box, the tape playing with its
// artefacts, a knock on the reverb) renders the same samples, bit for bit, whatever the block size,
// also past the prepared size.
TEST (Processor, OutputIsBitIdenticalAcrossBlockSizes)
{
    auto renderWith = [] (int blockSize) {
        auto p = makePrepared (48000.0, 512);
        Testing::setParam (*p, "yb_on", 1.0f);
        Testing::setParam (*p, "gu_pattern", 4.0f);
        p->pushRhythmCommand (Studio::RhythmCommand::Start);
        p->pushTapeCommand (Studio::TapeCommand::Play);
        p->springReverb.kick.store (0.5f);
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
        return Testing::render (*p, 24000, blockSize, notes);
    };
    const auto reference = renderWith (512);
    ASSERT_GT (reference.getRMSLevel (0, 0, 24000), 0.01f);
    for (int blockSize : { 1, 37, 100, 4096 })
    {
        const auto other = renderWith (blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 24000; ++i)
                ASSERT_EQ (other.getSample (ch, i), reference.getSample (ch, i)) << "block " << blockSize << ", channel " << ch << ", sample " << i;
    }
}

// Denormals are flushed for the whole block and the caller's floating-point mode comes back after
// it: a denormal drum volume scales the drums to exactly 0 inside the block, a tiny normal one
// does not.
TEST (Processor, FlushesDenormalsDuringTheBlockOnly)
{
    auto drumsAtVolume = [] (float volume) {
        auto p = makePrepared();
        p->parameters.getRawParameterValue ("gu_volume")->store (volume);
        p->pushRhythmCommand (Studio::RhythmCommand::Start);
        float peak = 0.0f;
        Testing::render (*p, 2048, 512, {}, [&] (int n) { peak = std::max (peak, p->scratch.getMagnitude (Studio::Scratch::drumsLeft, 0, n)); });
        return peak;
    };
    const bool before = juce::FloatVectorOperations::areDenormalsDisabled();
    EXPECT_EQ (drumsAtVolume (1.0e-39f), 0.0f);
    EXPECT_GT (drumsAtVolume (1.0e-30f), 0.0f);
    EXPECT_EQ (juce::FloatVectorOperations::areDenormalsDisabled(), before);
}

TEST (Processor, ProcessBlockAllocatesNothingUpToThePreparedSize)
{
    auto p = makePrepared (44100.0, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::AudioBuffer<float> buffer (2, 512);

    // A first block of the largest size settles any first-use memory.
    p->processBlock (buffer, midi);

    Testing::AllocationScope scope;
    for (int n : { 512, 1, 0, 37, 256, 512 })
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        p->keyboardState.noteOn (1, 60, 1.0f);
        p->pushTapeCommand (Studio::TapeCommand::Play);
        p->pushRhythmCommand (Studio::RhythmCommand::Start);
        p->processBlock (view, midi);
        p->keyboardState.noteOff (1, 60, 0.0f);
    }
    EXPECT_EQ (scope.count(), 0u);
}
} // namespace

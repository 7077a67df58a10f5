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

TEST (Processor, RingsHoldSixtyThreeCommandsAndDropTheRest)
{
    StudioProcessor p;
    for (int i = 0; i < 64; ++i)
    {
        p.pushTapeCommand (Studio::TapeCommand::Play);
        p.pushRhythmCommand (Studio::RhythmCommand::Start);
    }
    EXPECT_EQ (p.tapeFifo.getNumReady(), 63);
    EXPECT_EQ (p.rhythmFifo.getNumReady(), 63);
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
    EXPECT_EQ (p->tapeFifo.getNumReady(), 1);
    EXPECT_EQ (p->rhythmFifo.getNumReady(), 0);
    EXPECT_TRUE (Testing::allFinite (buffer));

    p->tapeDeck.lock.exit();
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->tapeFifo.getNumReady(), 0);
    // The audio thread releases the lock at the end of its tape section.
    EXPECT_TRUE (p->tapeDeck.lock.tryEnter());
    p->tapeDeck.lock.exit();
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

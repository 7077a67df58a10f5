// The engine's two cross-thread paths, run for real on two threads: the command rings (message thread
// pushing, audio thread draining) and the tape lock (message thread holding it, audio thread trying
// it). scripts/sanitize also runs this suite under ThreadSanitizer.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace
{
// The tape lock as the message thread's tape file operations take it: waiting until it is free.
void holdTapeLock (StudioProcessor& p) { p.tapeDeck.lock.enter(); }
void releaseTapeLock (StudioProcessor& p) { p.tapeDeck.lock.exit(); }

// Plays the message thread: runs its body over and over on a thread of its own until destroyed, so a
// failed assertion on the audio side still ends and joins it.
class MessageThread
{
public:
    explicit MessageThread (std::function<void()> body)
        : thread ([this, body = std::move (body)] {
              while (! finished.load())
                  body();
          })
    {
    }

    ~MessageThread()
    {
        finished = true;
        thread.join();
    }

private:
    std::atomic<bool> finished { false };
    std::thread thread;
};

juce::AudioBuffer<float> renderBlocks (StudioProcessor& p, int count, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        midi.clear();
        p.processBlock (buffer, midi);
    }
    return buffer;
}
} // namespace

TEST (Concurrency, CommandRingsTakePushesFromAnotherThread)
{
    auto p = Testing::makePrepared (48000.0, 256);
    {
        int pushed = 0;
        const MessageThread pushes ([&] {
            for (int k = 0; k < 8; ++k, ++pushed)
            {
                p->pushTapeCommand ((Studio::TapeCommand) (1 + pushed % 8));
                p->pushRhythmCommand (pushed % 2 == 0 ? Studio::RhythmCommand::Start : Studio::RhythmCommand::Stop);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        });

        for (int block = 0; block < 300; ++block)
            ASSERT_TRUE (Testing::allFinite (renderBlocks (*p, 1, 256)));
    }

    renderBlocks (*p, 1, 256);
    EXPECT_EQ (p->tapeCommands.numWaiting(), 0);
    EXPECT_EQ (p->rhythmCommands.numWaiting(), 0);
}

TEST (Concurrency, TapeCommandsWaitWhileAnotherThreadHoldsTheTapeLock)
{
    auto p = Testing::makePrepared();
    std::promise<void> locked, release;

    std::thread messageThread ([&] {
        holdTapeLock (*p);
        locked.set_value();
        release.get_future().wait();
        releaseTapeLock (*p);
    });
    locked.get_future().wait();

    p->pushTapeCommand (Studio::TapeCommand::Play);
    const auto whileHeld = renderBlocks (*p, 4, 512);
    EXPECT_TRUE (Testing::allFinite (whileHeld));
    EXPECT_EQ (p->tapeCommands.numWaiting(), 1);
    EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Stopped);

    release.set_value();
    messageThread.join();

    renderBlocks (*p, 8, 512);
    EXPECT_EQ (p->tapeCommands.numWaiting(), 0);
    EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Playing);
    EXPECT_GT (p->tapeDeck.positionSeconds.load(), 0.0);
}

TEST (Concurrency, TapeFileOperationsWhileTheTapeRecords)
{
    auto p = Testing::makePrepared (48000.0, 256);
    Testing::setParam (*p, Studio::trackId (0, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (*p, Studio::trackId (0, Studio::TrackControl::Arm), 1.0f);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    Testing::render (*p, 256, 256, note);

    const juce::TemporaryFile file (".wav");
    int step = 0;
    std::atomic<int> operations { 0 };
    {
        // The desk: transport keys, the displays it polls, and the tape buttons, which each hold the
        // tape lock for a whole save, load or new tape.
        const MessageThread desk ([&] {
            p->pushTapeCommand (step % 2 == 0 ? Studio::TapeCommand::Record : Studio::TapeCommand::Play);
            juce::ignoreUnused (p->tapeDeck.recordedLength.load(), p->tapeDeck.positionSeconds.load(),
                                p->tapeDeck.counterSeconds.load(), p->meterLevels[0].load());
            if (step % 3 == 0)
                p->saveTape (file.getFile());
            else if (step % 3 == 1)
                p->loadTape (file.getFile());
            else
                p->newTape();
            ++step;
            ++operations;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        });

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (operations.load() < 6 && juce::Time::getMillisecondCounter() < deadline)
            ASSERT_TRUE (Testing::allFinite (renderBlocks (*p, 1, 256)));
    }
    EXPECT_GE (operations.load(), 6);
}

namespace
{
// Records the synthesizer on track 1 for a second, from the first block after construction; returns
// the output and leaves the recording on the tape.
juce::AudioBuffer<float> recordFromStart (StudioProcessor& p)
{
    p.prepareToPlay (48000.0, 256);
    Testing::setParam (p, "q580_sustain", 9.0f);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Arm), 1.0f);
    p.pushTapeCommand (Studio::TapeCommand::Record);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    return Testing::render (p, 48000, 256, events);
}
} // namespace

// The tape memory is handed over by its own thread while the audio thread records from the very
// first block: the recording and the sound are those of a processor whose memory had settled.
TEST (Concurrency, ARecordingWhileTheTapeMemorySettlesLosesNothing)
{
    StudioProcessor settled;
    settled.waitForTapeMemory();
    const auto expected = recordFromStart (settled);

    StudioProcessor fresh;
    const auto got = recordFromStart (fresh);
    fresh.waitForTapeMemory();
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (got.getReadPointer (c), got.getReadPointer (c) + 48000, expected.getReadPointer (c)));
    const auto length = settled.tapeDeck.recordedLength.load();
    ASSERT_GT (length, 20000);
    EXPECT_EQ (fresh.tapeDeck.recordedLength.load(), length);
    EXPECT_TRUE (std::equal (fresh.tapeDeck.tracks[0].get(), fresh.tapeDeck.tracks[0].get() + length + 1000,
                             settled.tapeDeck.tracks[0].get()));

    // Processors destroyed at once stop their memory threads on the way.
    for (int i = 0; i < 5; ++i)
        StudioProcessor passing;
}

// The tape memory is made resident by a thread of its own soon after start, so that the audio
// thread never takes a page fault on the tape.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <sys/resource.h>

 #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  #define Q580_SANITIZED 1
 #elif defined(__has_feature)
  #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
   #define Q580_SANITIZED 1
  #endif
 #endif

namespace
{
// Page faults this thread has taken so far.
long pageFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace

// Once start-up has settled, a minute of tape played on four tracks while one records costs the
// audio thread not a single page fault (the tape's pages would cost some 2,900 a minute).
TEST (TapeMemory, PlayingAndRecordingTakeNoPageFaultAfterStartUp)
{
 #ifdef Q580_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory is faulted in as the tape is first touched";
 #endif
    auto p = Testing::makePrepared (48000.0, 512);
    Testing::setParam (*p, Studio::trackId (1, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (*p, Studio::trackId (1, Studio::TrackControl::Arm), 1.0f);
    p->pushRhythmCommand (Studio::RhythmCommand::Start);
    p->pushTapeCommand (Studio::TapeCommand::Record);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b % 200 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, (juce::uint8) 100), 0);
            p->processBlock (block, midi);
        }
    };
    play (100); // the working buffers' first touches
    const long before = pageFaultsOfThisThread();
    play (60 * 48000 / 512);
    EXPECT_EQ (pageFaultsOfThisThread() - before, 0);
    EXPECT_GT (p->tapeDeck.recordedLength.load(), 59 * 24000);
}
#endif

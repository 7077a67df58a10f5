// The desk's view of the engine: each value it reads is the one the engine published for it, and each
// thing it does reaches the engine's own member for it.

#include "processor/DeskLink.h"
#include "processor/StudioProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each test builds its own processor and link, so values stored in one test cannot leak into the
// next.
struct DeskLinkTest : ::testing::Test
{
    StudioProcessor proc;
    // Declared after proc, so the processor already exists when the link is built from it.
    Studio::DeskLink link { proc };
};
} // namespace

// Every published value is set apart from the others, so that a read of the wrong one shows.
TEST_F (DeskLinkTest, ReadsEachPublishedValueFromItsOwnPlace)
{
    auto& deck = proc.tapeDeck;
    deck.positionSeconds.store (12.5);
    deck.counterSeconds.store (-3.25);
    deck.recordedLength.store (48000);
    deck.displayTransport.store (Studio::TransportState::Rewinding);
    deck.displayPaused.store (true);
    proc.rhythmBox.displayStep.store (11);
    // Track t reads 0.1 × (t + 1), so track 0 holds the 0.1 expected of meterLevel (-1) and track
    // 3 the 0.4 expected of meterLevel (9).
    for (int t = 0; t < StudioProcessor::numTracks; ++t)
        proc.meterLevels[(size_t) t].store (0.1f * (float) (t + 1));

    EXPECT_EQ (link.positionSeconds(), 12.5);
    EXPECT_EQ (link.counterSeconds(), -3.25);
    EXPECT_EQ (link.recordedLength(), 48000);
    EXPECT_EQ (link.displayTransport(), Studio::TransportState::Rewinding);
    EXPECT_TRUE (link.displayPaused());
    EXPECT_EQ (link.displayStep(), 11);
    for (int t = 0; t < StudioProcessor::numTracks; ++t)
        EXPECT_EQ (link.meterLevel (t), 0.1f * (float) (t + 1)) << "track " << t;
    // A track outside 0..3 reads the nearest.
    EXPECT_EQ (link.meterLevel (-1), 0.1f);
    EXPECT_EQ (link.meterLevel (9), 0.4f);

    // recordedLength is already 48000 here, yet nothing is unsaved: the flag follows markRecorded,
    // not the length.
    EXPECT_FALSE (link.holdsUnsavedRecording());
    Studio::TapeDeckProbe::markRecorded (deck);
    EXPECT_TRUE (link.holdsUnsavedRecording());

    // Comparing addresses shows the link hands out the processor's own objects, not copies of
    // them.
    EXPECT_EQ (&link.parameters, &proc.parameters);
    EXPECT_EQ (&link.keyboardState, &proc.keyboardState);
    EXPECT_EQ (&link.q580Raw, &proc.q580Raw);
}

TEST_F (DeskLinkTest, CommandsAndTheKickReachTheEngine)
{
    // Two tape commands pushed in turn must drain in the same order.
    link.pushTapeCommand (Studio::TapeCommand::ReturnToZero);
    link.pushTapeCommand (Studio::TapeCommand::Pause);
    link.pushRhythmCommand (Studio::RhythmCommand::Stop);
    std::vector<Studio::TapeCommand> tape;
    proc.tapeCommands.drain ([&] (Studio::TapeCommand c) { tape.push_back (c); });
    EXPECT_EQ (tape, (std::vector<Studio::TapeCommand> { Studio::TapeCommand::ReturnToZero, Studio::TapeCommand::Pause }));
    std::vector<Studio::RhythmCommand> rhythm;
    proc.rhythmCommands.drain ([&] (Studio::RhythmCommand c) { rhythm.push_back (c); });
    EXPECT_EQ (rhythm, (std::vector<Studio::RhythmCommand> { Studio::RhythmCommand::Stop }));

    // An exact float compare: the kick strength reaches the reverb unchanged.
    link.kickReverb (0.6f);
    EXPECT_EQ (proc.springReverb.kick.load(), 0.6f);
}

TEST_F (DeskLinkTest, ProgramsAndSheetTextsAreTheProcessors)
{
    EXPECT_EQ (link.getNumPrograms(), proc.getNumPrograms());
    // The program is set through the link and read from both sides, so the program number lives in
    // the processor alone.
    link.setCurrentProgram (3);
    EXPECT_EQ (proc.getCurrentProgram(), 3);
    EXPECT_EQ (link.getCurrentProgram(), 3);
    EXPECT_EQ (link.getProgramName (3), proc.getProgramName (3));

    // Each text is read back from both the processor and the link, showing the link reads what the
    // processor holds.
    link.setSheetTitle ("Night drive");
    EXPECT_EQ (proc.sheetTitle(), "Night drive");
    link.setTrackName (2, "Bass");
    EXPECT_EQ (proc.trackName (2), "Bass");
    EXPECT_EQ (link.trackName (2), "Bass");
    EXPECT_EQ (link.sheetTitle(), "Night drive");
}

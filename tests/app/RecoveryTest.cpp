#include "Recovery.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// A studio whose tape holds a second of recorded, unsaved material on every track, with a title and
// names on its sheet.
std::unique_ptr<StudioProcessor> studioWithATake()
{
    auto p = Testing::makePrepared();
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
    {
        Testing::setParam (*p, Studio::trackId (track, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
        Testing::setParam (*p, Studio::trackId (track, Studio::TrackControl::Arm), 1.0f);
        p->setTrackName (track, "Part " + juce::String (track + 1));
    }
    p->setSheetTitle ("Night take");
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p->pushTapeCommand (Studio::TapeCommand::Record);
    Testing::render (*p, 48000, 512, notes);
    p->pushTapeCommand (Studio::TapeCommand::Stop);
    Testing::render (*p, 512, 512);
    return p;
}

const juce::Time when (2026, 11, 17, 21, 5, 9); // 17 December 2026, 21:05:09 local time
} // namespace

TEST (Recovery, TheFileIsNamedForTheMomentAndNeverOneThatIsThere)
{
    const Testing::TempFolder folder ("q580-recovery-");
    const auto first = Studio::recoveryFileIn (folder.dir, when);
    EXPECT_EQ (first.getParentDirectory(), folder.dir);
    EXPECT_EQ (first.getFileName(), "Q580 Studio recovered 2026-12-17 21-05-09.wav");

    first.replaceWithText ("an earlier recovery");
    const auto second = Studio::recoveryFileIn (folder.dir, when);
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (second.getFileName().startsWith ("Q580 Studio recovered 2026-12-17 21-05-09")) << second.getFileName();
    EXPECT_TRUE (second.hasFileExtension ("wav"));
}

// What the recovery writes loads back as the tape it was: every sample, the title and the names. It
// writes beside an earlier recovery of the same second without touching it, and only when there is
// something unsaved.
TEST (Recovery, AnUnsavedTakeIsSavedWholeAndLoadsBackTheSame)
{
    const Testing::TempFolder folder ("q580-recovery-");
    auto p = studioWithATake();
    const auto frames = p->tapeDeck.recordedLength.load();
    ASSERT_GT (frames, 20000);
    const auto earlier = Studio::recoveryFileIn (folder.dir, when);
    earlier.replaceWithText ("an earlier recovery");

    const auto kept = Studio::saveUnsavedRecording (*p, { folder.dir }, when);
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_NE (kept, earlier);
    EXPECT_EQ (earlier.loadFileAsString(), "an earlier recovery");
    EXPECT_FALSE (p->tapeDeck.holdsUnsavedRecording());

    auto back = Testing::makePrepared();
    ASSERT_TRUE (back->loadTape (kept));
    EXPECT_EQ (back->tapeDeck.recordedLength.load(), frames);
    EXPECT_EQ (back->sheetTitle(), "Night take");
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
    {
        EXPECT_EQ (back->trackName (track), "Part " + juce::String (track + 1));
        int differing = 0;
        bool heard = false;
        for (int64_t i = 0; i < frames; ++i)
        {
            differing += back->tapeDeck.tracks[(size_t) track][(size_t) i] != p->tapeDeck.tracks[(size_t) track][(size_t) i];
            heard = heard || std::abs (p->tapeDeck.tracks[(size_t) track][(size_t) i]) > 1000;
        }
        EXPECT_EQ (differing, 0) << "track " << track + 1;
        EXPECT_TRUE (heard) << "track " << track + 1;
    }

    // Saved now: a second end keeps nothing more.
    EXPECT_EQ (Studio::saveUnsavedRecording (*p, { folder.dir }, when), juce::File());
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (Recovery, AFolderThatTakesNothingHandsOnToTheNext)
{
    const Testing::TempFolder folder ("q580-recovery-");
    // A file where the folder should be: nothing can be written under it.
    const auto blocked = folder.dir.getChildFile ("Music");
    const auto open = folder.dir.getChildFile ("home");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder") && open.createDirectory());
    auto p = studioWithATake();

    const auto kept = Studio::saveUnsavedRecording (*p, { blocked, open }, when);
    EXPECT_EQ (kept.getParentDirectory(), open);
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");

    // Nowhere to write: nothing kept, the take still unsaved.
    p->pushTapeCommand (Studio::TapeCommand::Record);
    Testing::render (*p, 4800, 512);
    EXPECT_EQ (Studio::saveUnsavedRecording (*p, { blocked }, when), juce::File());
    EXPECT_TRUE (p->tapeDeck.holdsUnsavedRecording());
}

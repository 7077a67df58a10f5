#include "Recovery.h"
#include "TestHelpers.h"
#include "tape/TapeFileTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using Testing::TapeFiles::entries;

namespace
{
// A studio whose tape holds a second of recorded, unsaved material on every track, with a title and
// names on its sheet.
std::unique_ptr<StudioProcessor> studioWithATake (const juce::String& title = "Night take")
{
    auto p = Testing::makePrepared();
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
    {
        Testing::setParam (*p, Studio::trackId (track, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
        Testing::setParam (*p, Studio::trackId (track, Studio::TrackControl::Arm), 1.0f);
        p->setTrackName (track, "Part " + juce::String (track + 1));
    }
    p->setSheetTitle (title);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p->pushTapeCommand (Studio::TapeCommand::Record);
    Testing::render (*p, 48000, 512, notes);
    p->pushTapeCommand (Studio::TapeCommand::Stop);
    Testing::render (*p, 512, 512);
    return p;
}

// A tenth of a second more on the tape: unsaved again.
void recordMore (StudioProcessor& p)
{
    p.pushTapeCommand (Studio::TapeCommand::Record);
    Testing::render (p, 4800, 512);
    p.pushTapeCommand (Studio::TapeCommand::Stop);
    Testing::render (p, 512, 512);
    ASSERT_TRUE (p.tapeDeck.holdsUnsavedRecording());
}

// The title a tape file carries, or nothing when it is no tape.
juce::String titleOf (const juce::File& tape)
{
    auto back = Testing::makePrepared();
    return back->loadTape (tape) ? back->sheetTitle() : juce::String();
}

const juce::Time when (2026, 11, 17, 21, 5, 9); // 17 December 2026, 21:05:09 local time
const juce::String moment { "Q580 Studio recovered 2026-12-17 21-05-09" };
} // namespace

TEST (Recovery, TheFileIsNamedForTheMoment)
{
    const Testing::TempFolder folder ("q580-recovery-");
    const auto file = Studio::recoveryFileIn (folder.dir, when);
    EXPECT_EQ (file.getParentDirectory(), folder.dir);
    EXPECT_EQ (file.getFileName(), moment + ".wav");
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
    EXPECT_EQ (kept.getFileName(), moment + " (2).wav");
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

#if JUCE_LINUX || JUCE_MAC
// Whatever is at the moment's name (a file, a folder, a link to a file, a link to nothing, a pipe),
// the recovery takes the next free name and leaves it as it was.
TEST (Recovery, WhatIsAtTheNameStaysAndTheTakeGoesBesideIt)
{
    const Testing::TempFolder folder ("q580-recovery-");
    auto p = studioWithATake();
    const auto wanted = Studio::recoveryFileIn (folder.dir, when);
    const auto other = folder.dir.getChildFile ("Other.wav");
    other.replaceWithText ("the user's own");
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "a file", [&] { wanted.replaceWithText ("the user's own"); } },
        { "a folder", [&] { wanted.createDirectory(); } },
        { "a link to a file", [&] { ASSERT_TRUE (other.createSymbolicLink (wanted, true)); } },
        { "a link to nothing", [&] { ASSERT_TRUE (folder.dir.getChildFile ("gone").createSymbolicLink (wanted, true)); } },
        { "a pipe", [&] { ASSERT_EQ (mkfifo (wanted.getFullPathName().toRawUTF8(), 0600), 0); } },
    };
    for (const auto& [what, plant] : cases)
    {
        SCOPED_TRACE (what);
        plant();
        const auto before = entries (folder.dir);
        recordMore (*p);
        const auto kept = Studio::saveUnsavedRecording (*p, { folder.dir }, when);
        EXPECT_EQ (kept.getFileName(), moment + " (2).wav");
        EXPECT_EQ (titleOf (kept), "Night take");
        auto after = before;
        after.addIfNotAlreadyThere (kept.getFileName());
        after.sort (false);
        EXPECT_EQ (entries (folder.dir), after);
        EXPECT_EQ (other.loadFileAsString(), "the user's own");
        EXPECT_TRUE (wanted.exists() || wanted.isSymbolicLink());
        if (wanted.isDirectory() && ! wanted.isSymbolicLink())
            wanted.deleteRecursively();
        else
            wanted.deleteFile();
        kept.deleteFile();
    }
}
#endif

// Copies of the studio ending at the same instant, in the same second, into the same folder: each
// take gets a file of its own, none replacing another.
TEST (Recovery, CopiesEndingTogetherKeepEveryTake)
{
    const Testing::TempFolder folder ("q580-recovery-");
    std::unique_ptr<StudioProcessor> copies[] = { studioWithATake ("Copy A"), studioWithATake ("Copy B") };
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        for (auto& copy : copies)
            recordMore (*copy);
        std::atomic<int> ready { 0 };
        juce::File kept[2];
        std::vector<std::thread> ending;
        for (int c = 0; c < 2; ++c)
            ending.emplace_back ([&, c] {
                ++ready;
                while (ready.load() < 2)
                {
                }
                kept[c] = Studio::saveUnsavedRecording (*copies[c], { folder.dir }, when);
            });
        for (auto& t : ending)
            t.join();
        EXPECT_NE (kept[0], kept[1]);
        EXPECT_EQ (titleOf (kept[0]), "Copy A");
        EXPECT_EQ (titleOf (kept[1]), "Copy B");
        EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 2 * (round + 1));
    }
}

#if JUCE_LINUX || JUCE_MAC
// A note for each recovered tape, wherever it could be left: the next start takes every one, once.
// Files of a note's kind of name that are no note of the studio's stay as they are and are not told
// of: the user's own file of such a name, a folder, a link, a note with a second name.
TEST (Recovery, EveryNoteIsToldOnceAndNothingElse)
{
    const Testing::TempFolder folder ("q580-recovery-");
    const auto config = folder.dir.getChildFile ("config");
    const auto spare = folder.dir.getChildFile ("spare");
    const auto elsewhere = folder.dir.getChildFile ("elsewhere");
    for (const auto& f : { config, spare, elsewhere })
        ASSERT_TRUE (f.createDirectory());
    const juce::File tapes[] = { juce::File ("/music/A.wav"), juce::File ("/music/A (2).wav"), juce::File ("/tmp/B.wav") };
    ASSERT_TRUE (Studio::leaveRecoveryNote (tapes[0], { config, spare }));
    ASSERT_TRUE (Studio::leaveRecoveryNote (tapes[1], { config }));
    ASSERT_TRUE (Studio::leaveRecoveryNote (tapes[2], { config.getChildFile ("missing"), spare }));
    EXPECT_EQ (config.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    EXPECT_EQ (spare.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    // The look-alikes.
    const auto named = [] (const juce::File& in, char digit) {
        return in.getChildFile (".q580studio-recovered-" + juce::String::repeatedString (juce::String::charToString (digit), 16) + ".note");
    };
    named (config, '1').replaceWithText ("the user's own");
    named (config, '2').createDirectory();
    ASSERT_TRUE (Studio::leaveRecoveryNote (juce::File ("/linked.wav"), { elsewhere }));
    ASSERT_TRUE (elsewhere.findChildFiles (juce::File::findFiles, false)[0].createSymbolicLink (named (config, '3'), true));
    ASSERT_TRUE (Studio::leaveRecoveryNote (juce::File ("/twice.wav"), { elsewhere }));
    for (const auto& note : elsewhere.findChildFiles (juce::File::findFiles, false))
        if (note.loadFileAsString().contains ("twice"))
            ASSERT_EQ (link (note.getFullPathName().toRawUTF8(), named (config, '4').getFullPathName().toRawUTF8()), 0);

    const auto told = Studio::takeRecoveryNotes ({ config, spare });
    EXPECT_EQ (told, juce::Array<juce::File> ({ tapes[1], tapes[0], tapes[2] })); // by path
    EXPECT_EQ (entries (spare), juce::StringArray());
    EXPECT_EQ (entries (config).size(), 4) << entries (config).joinIntoString (" ");
    EXPECT_EQ (named (config, '1').loadFileAsString(), "the user's own");
    EXPECT_TRUE (named (config, '2').isDirectory());
    EXPECT_TRUE (named (config, '3').isSymbolicLink());
    EXPECT_TRUE (named (config, '4').existsAsFile());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    EXPECT_EQ (Studio::takeRecoveryNotes ({ config, spare }), juce::Array<juce::File>());

    // Starts racing for the same notes: each note is told by one of them.
    constexpr int notes = 40, starts = 4;
    for (int i = 0; i < notes; ++i)
        ASSERT_TRUE (Studio::leaveRecoveryNote (juce::File ("/music/" + juce::String (i) + ".wav"), { spare }));
    juce::Array<juce::File> takenBy[starts];
    std::atomic<int> ready { 0 };
    std::vector<std::thread> starting;
    for (int s = 0; s < starts; ++s)
        starting.emplace_back ([&, s] {
            ++ready;
            while (ready.load() < starts)
            {
            }
            takenBy[s] = Studio::takeRecoveryNotes ({ spare });
        });
    for (auto& t : starting)
        t.join();
    juce::StringArray all;
    for (const auto& taken : takenBy)
        for (const auto& tape : taken)
            all.add (tape.getFileName());
    EXPECT_EQ (all.size(), notes);
    all.removeDuplicates (false);
    EXPECT_EQ (all.size(), notes);
    EXPECT_EQ (entries (spare), juce::StringArray());
}
#endif

#if JUCE_LINUX
// The home's disk full as the studio is ended: the take goes to the first place on another disk that
// takes it, its note too (where the next start looks), and what is said names where it went. With
// every place full, it says the take could not be kept.
TEST (Recovery, AFullHomeKeepsTheTakeElsewhereAndSaysWhere)
{
    using namespace Testing::TapeFiles;
    const Testing::TempFolder folder ("q580-recovery-");
    const auto home = folder.dir.getChildFile ("home");
    const auto other = folder.dir.getChildFile ("other");
    ASSERT_TRUE (home.createDirectory() && other.createDirectory());
    auto p = studioWithATake();

    // The small disk exists only in the child, which checks what is on it and gives what it found as
    // its exit code.
    const auto result = onSmallDisk (home, 1 << 20, [&] {
        const auto music = home.getChildFile ("Music");
        const auto config = home.getChildFile (".config");
        if (! music.createDirectory() || ! config.createDirectory())
            return 80;
        // Filled to the last block.
        juce::FileOutputStream filler (home.getChildFile ("filler"));
        const std::vector<char> block (4096, 'x');
        while (filler.write (block.data(), block.size()))
        {
        }
        filler.flush();

        const Studio::RecoveryPlaces places { { music, home, other }, { config, other } };
        const auto said = Studio::keepForNextStart (*p, places, when);
        const auto kept = other.getChildFile (moment + ".wav");
        if (! said.contains (kept.getFullPathName()) || ! said.contains (music.getFullPathName() + " could not take it"))
            return 81;
        if (titleOf (kept) != "Night take")
            return 82;
        if (Studio::takeRecoveryNotes ({ config, other }) != juce::Array<juce::File> ({ kept }))
            return 83;
        if (entries (music).size() + entries (config).size() != 0 || entries (home) != juce::StringArray (".config", "Music", "filler"))
            return 84;

        // Nowhere at all: said so, the take still in the studio.
        recordMore (*p);
        const Studio::RecoveryPlaces full { { music, home }, { config } };
        if (! Studio::keepForNextStart (*p, full, when).contains ("could not be kept") || ! p->tapeDeck.holdsUnsavedRecording())
            return 85;
        // Kept once there is room again; then there is nothing unsaved, and nothing to say.
        if (Studio::keepForNextStart (*p, places, when).isEmpty())
            return 86;
        return Studio::keepForNextStart (*p, places, when).isEmpty() ? 0 : 87;
    });
    if (result == childCannotSetUp)
        GTEST_SKIP() << "no user namespaces here, so no small disk to fill";
    EXPECT_EQ (result, 0) << "81: what was said, 82: the kept tape, 83: its note, 84: what was left on the full disk, 85: "
                             "nowhere to keep it, 86: kept once there was room, 87: nothing unsaved";
}
#endif

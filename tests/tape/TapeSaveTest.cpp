#include "TestHelpers.h"
#include "tape/TapeFileTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

using namespace Testing::TapeFiles;
using Studio::SaveProblem;

// What a failed save says: what failed and, when there was a tape to save, that it is still in the
// studio.
TEST (TapeSave, EachProblemHasItsOwnMessage)
{
    const juce::File file ("/somewhere/Tape.wav");
    const std::pair<SaveProblem, const char*> cases[] = {
        { SaveProblem::nothingRecorded, "Nothing has been recorded yet, so there is nothing to save." },
        { SaveProblem::noSpace, "\"Tape.wav\" couldn't be written: the disk is full. The tape is still in the studio: make some "
                                "room, or save it somewhere else." },
        { SaveProblem::notAllowed, "\"Tape.wav\" couldn't be written: writing there isn't allowed. The tape is still in the "
                                   "studio: save it somewhere else." },
        { SaveProblem::folderGone, "\"Tape.wav\" couldn't be written: its folder isn't there any more. The tape is still in the "
                                   "studio: save it somewhere else." },
        { SaveProblem::isAFolder, "\"Tape.wav\" couldn't be written: it is a folder. The tape is still in the studio: save it "
                                  "somewhere else." },
        { SaveProblem::notWritten, "\"Tape.wav\" couldn't be written. The tape is still in the studio: try again, or save it "
                                   "somewhere else." },
    };
    for (const auto& [problem, message] : cases)
        EXPECT_EQ (Studio::saveProblemMessage (problem, file), message) << (int) problem;
}

#if JUCE_LINUX
// A save onto a disk that fills up part-way says the disk is full, keeps the file that was there byte
// for byte and leaves nothing else behind.
TEST (TapeSave, AFullDiskSaysSoAndKeepsTheOldFile)
{
    Folder folder;
    StudioProcessor p;
    const auto disk = folder / "Disk";
    disk.createDirectory();
    p.waitForTapeMemory();

    // The disk exists only in the child's own mount namespace, so the child checks what is on it.
    const auto result = onSmallDisk (disk, 256 * 1024, [&p, &disk] {
        const auto old = disk.getChildFile ("Tape.wav");
        const auto oldBytes = saveOldTape (p, old);
        recordPattern (p, 240000, 5); // about 2.9 MB
        auto problem = SaveProblem::none;
        const bool saved = p.saveTape (old, &problem);
        if (saved || bytesOf (old) != oldBytes || disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 1)
            return 90;
        return (int) problem;
    });
    if (result == childCannotSetUp)
        GTEST_SKIP() << "no user namespaces here, so no small disk to fill";
    EXPECT_EQ (result, (int) SaveProblem::noSpace) << "90: the old file or the folder changed";
}
#endif

#if JUCE_LINUX || JUCE_MAC
namespace
{
// A symbolic link at `link` whose text is `target` as given (relative or not).
void makeLink (const juce::File& link, const juce::String& target)
{
    ASSERT_EQ (symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

// The frames of a tape file, or -1 when it is none.
int64_t lengthOf (const juce::File& file)
{
    const auto reader = readerFor (file);
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

// A save onto a symbolic link writes the file the link leads to (through a chain of links, relative or
// not, and to a file not yet there) and keeps the link as it was. Links that go round in a loop save
// nothing and stay as they were.
TEST (TapeSave, ASaveOntoALinkWritesItsTargetAndKeepsTheLink)
{
    Folder folder;
    StudioProcessor p;
    const auto real = folder / "Real";
    real.createDirectory();
    const auto take = real.getChildFile ("Take.wav");
    saveOldTape (p, take);
    makeLink (folder / "Link.wav", "Real/Take.wav");
    makeLink (folder / "Chain.wav", "Link.wav");
    makeLink (folder / "Absolute.wav", take.getFullPathName());
    makeLink (folder / "Dangling.wav", "Real/New.wav");
    makeLink (folder / "LoopA.wav", "LoopB.wav");
    makeLink (folder / "LoopB.wav", "LoopA.wav");
    const auto before = entries (folder.dir);

    int64_t frames = 1000;
    for (const char* name : { "Link.wav", "Chain.wav", "Absolute.wav" })
    {
        SCOPED_TRACE (name);
        ++frames;
        recordPattern (p, frames, (uint32_t) frames);
        const auto link = folder / name;
        const auto linkText = link.getNativeLinkedTarget();
        auto problem = SaveProblem::notWritten;
        ASSERT_TRUE (p.saveTape (link, &problem));
        EXPECT_EQ (problem, SaveProblem::none);
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.getNativeLinkedTarget(), linkText);
        EXPECT_EQ (lengthOf (take), frames);
        EXPECT_EQ (entries (folder.dir), before);
        EXPECT_EQ (entries (real), juce::StringArray ("Take.wav"));
    }

    // Loading through a link reads the file it leads to.
    p.newTape();
    ASSERT_TRUE (p.loadTape (folder / "Chain.wav"));
    EXPECT_EQ (p.tapeDeck.recordedLength.load(), frames);

    // A link to a file not there yet: the file is made, the link now leads to it.
    ASSERT_TRUE (p.saveTape (folder / "Dangling.wav"));
    EXPECT_TRUE ((folder / "Dangling.wav").isSymbolicLink());
    EXPECT_EQ (lengthOf (real.getChildFile ("New.wav")), frames);
    EXPECT_EQ (entries (real), juce::StringArray ("New.wav", "Take.wav"));

    auto problem = SaveProblem::none;
    EXPECT_FALSE (p.saveTape (folder / "LoopA.wav", &problem));
    EXPECT_EQ (problem, SaveProblem::notWritten);
    EXPECT_EQ (entries (folder.dir), before);
    EXPECT_EQ ((folder / "LoopA.wav").getNativeLinkedTarget(), "LoopB.wav");
}

namespace
{
// Names a user might give their own files that look like the studio's save files but are not.
const char* const lookAlikes[] = {
    ".q580studio-save-notes.part",
    "q580studio-save-0123456789abcdef.part",
    ".q580studio-save-0123456789ABCDEF.part",
    ".q580studio-save-0123456789abcde.part",
    ".q580studio-save-0123456789abcdef0.part",
    ".q580studio-save-0123456789abcdef.part.wav",
    ".q580studio-save-0123456789abcdef.parts",
    "Tape_temp1a2b3c4d.wav",
};

// The studio's save files in `folder`.
juce::Array<juce::File> saveFiles (const juce::File& folder)
{
    juce::Array<juce::File> found;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (Studio::isSaveInProgressName (f.getFileName()))
            found.add (f);
    return found;
}

void setWritten (const juce::File& file, juce::RelativeTime ago)
{
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - ago));
}

// Saves the tape onto `target` in a child process and kills the child (SIGKILL) once a new save file
// beside the target has passed a megabyte. True when the child was killed part-way.
bool killASaveMidway (StudioProcessor& p, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto before = saveFiles (folder);
    p.waitForTapeMemory();
    const pid_t pid = fork();
    if (pid == 0)
        _exit (p.saveTape (target) ? 0 : 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        for (const auto& f : saveFiles (folder))
            if (! before.contains (f) && f.getSize() > (1 << 20))
                kill (pid, SIGKILL);
        if (juce::Time::getMillisecondCounterHiRes() - start > 60000.0)
            kill (pid, SIGKILL);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
}

// A file holding the mark a save's file starts with until its tape is complete, for the digits of
// `name` (".q580studio-save-<digits>.part"), then some of a tape's bytes.
void writeMarked (const juce::File& file, const juce::String& name)
{
    file.replaceWithText ("Q580 Studio save in progress " + name.fromFirstOccurrenceOf ("save-", false, false).upToFirstOccurrenceOf (".", false, false)
                          + juce::String::repeatedString ("\1", 200));
}

void makeHardLink (const juce::File& existing, const juce::File& name)
{
    ASSERT_EQ (link (existing.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()), 0);
}
} // namespace

// A save killed part-way leaves its file under the studio's own hidden name, which the Load dialog's
// "*.wav" does not show, starting with the mark of that name. The next save into that folder removes
// such files once no save can be writing them any more, and nothing else: not the user's files that
// look like them, by name or of that very name; not a copy of one under another such name, a file
// with a second name (a hard link), a folder or a link of such a name.
TEST (TapeSave, ASaveKilledPartWayLeavesAFileTheNextSaveRemoves)
{
    Folder folder;
    StudioProcessor p;
    const auto old = folder / "Tape.wav";
    saveOldTape (p, old);
    for (const char* name : lookAlikes)
        (folder / name).replaceWithText ("the user's own");
    (folder / ".q580studio-save-1111111111111111.part").createDirectory();
    (folder / "Keep.txt").replaceWithText ("the user's own");
    makeLink (folder / ".q580studio-save-2222222222222222.part", "Keep.txt");
    (folder / ".q580studio-save-3333333333333333.part").replaceWithText ("the user's own, of that very name");
    makeHardLink (folder / "Keep.txt", folder / ".q580studio-save-4444444444444444.part");

    // Three saves of a full tape, each killed once its file has passed a megabyte.
    const auto planted = saveFiles (folder.dir);
    recordPattern (p, 14'400'000, 5);
    for (int kill = 0; kill < 3; ++kill)
        ASSERT_TRUE (killASaveMidway (p, old));
    juce::Array<juce::File> killed;
    for (const auto& f : saveFiles (folder.dir))
        if (! planted.contains (f))
            killed.add (f);
    ASSERT_EQ (killed.size(), 3);
    for (const auto& f : killed)
    {
        EXPECT_TRUE (f.getFileName().startsWith ("."));
        EXPECT_GE (f.getSize(), 1 << 19);
        EXPECT_TRUE (f.loadFileAsString().startsWith ("Q580 Studio save in progress " + f.getFileName().substring (17, 33)));
    }
    for (const auto& shown : folder.dir.findChildFiles (juce::File::findFiles, false, "*.wav"))
        EXPECT_FALSE (killed.contains (shown)) << shown.getFileName();

    // What a user may make of them: a copy of one under another such name (the mark is not that
    // name's), a second name for another, and a link of such a name to a file elsewhere holding the
    // mark of that name.
    ASSERT_TRUE (killed[0].copyFileTo (folder / ".q580studio-save-5555555555555555.part"));
    makeHardLink (killed[1], folder / "Take backup.part");
    const auto elsewhere = folder / "Elsewhere";
    elsewhere.createDirectory();
    const juce::String linked { ".q580studio-save-6666666666666666.part" };
    writeMarked (elsewhere.getChildFile (linked), linked);
    makeLink (folder / linked, "Elsewhere/" + linked);
    for (const auto& f : folder.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (f != old && ! killed.contains (f))
            setWritten (f, juce::RelativeTime::hours (1.0));
    const auto before = entries (folder.dir);

    // Just written, they could be another studio's saves in progress: a save leaves them.
    recordPattern (p, 1000, 6);
    ASSERT_TRUE (p.saveTape (old));
    EXPECT_EQ (entries (folder.dir), before);

    // A minute on, the next save removes them, and only them: the one with a second name stays.
    for (const auto& f : killed)
        setWritten (f, juce::RelativeTime::minutes (1.0));
    recordPattern (p, 1234, 6);
    ASSERT_TRUE (p.saveTape (old));
    auto left = before;
    left.removeString (killed[0].getFileName());
    left.removeString (killed[2].getFileName());
    EXPECT_EQ (entries (folder.dir), left);
    EXPECT_EQ ((folder / "Keep.txt").loadFileAsString(), "the user's own");
    for (const char* name : lookAlikes)
        EXPECT_EQ ((folder / name).loadFileAsString(), "the user's own") << name;
    EXPECT_EQ ((folder / ".q580studio-save-3333333333333333.part").loadFileAsString(), "the user's own, of that very name");
    EXPECT_TRUE ((folder / linked).isSymbolicLink());
    EXPECT_TRUE (elsewhere.getChildFile (linked).existsAsFile());
    EXPECT_EQ (lengthOf (old), 1234);

    // A save with nothing to save touches no file at all, old save files included.
    const juce::String staleName { ".q580studio-save-abcdefabcdef0123.part" };
    const auto stale = folder / staleName;
    writeMarked (stale, staleName);
    setWritten (stale, juce::RelativeTime::hours (1.0));
    p.newTape();
    EXPECT_FALSE (p.saveTape (old));
    EXPECT_TRUE (stale.existsAsFile());
    // One with something to save removes it.
    recordPattern (p, 1000, 8);
    ASSERT_TRUE (p.saveTape (old));
    EXPECT_FALSE (stale.existsAsFile());
}

// A save onto a folder, empty or not, or onto a link to one, is refused as such, and leaves the folder
// with all it holds and the link as they were: a save never removes a folder.
TEST (TapeSave, ASaveOntoAFolderIsRefusedAndTheFolderKept)
{
    Folder folder;
    StudioProcessor p;
    recordPattern (p, 5000, 7);
    const auto empty = folder / "Empty.wav";
    const auto full = folder / "Full.wav";
    ASSERT_TRUE (empty.createDirectory() && full.createDirectory());
    full.getChildFile ("inside.txt").replaceWithText ("the user's own");
    makeLink (folder / "To empty.wav", "Empty.wav");
    makeLink (folder / "To full.wav", "Full.wav");
    const auto before = entries (folder.dir);

    for (const char* name : { "Empty.wav", "Full.wav", "To empty.wav", "To full.wav" })
    {
        SCOPED_TRACE (name);
        auto problem = SaveProblem::none;
        EXPECT_FALSE (p.saveTape (folder / name, &problem));
        EXPECT_EQ (problem, SaveProblem::isAFolder);
        EXPECT_EQ (entries (folder.dir), before);
        EXPECT_TRUE (empty.isDirectory() && ! empty.isSymbolicLink());
        EXPECT_EQ (entries (empty), juce::StringArray());
        EXPECT_EQ (entries (full), juce::StringArray ("inside.txt"));
        EXPECT_EQ (full.getChildFile ("inside.txt").loadFileAsString(), "the user's own");
    }
    EXPECT_EQ ((folder / "To empty.wav").getNativeLinkedTarget(), "Empty.wav");

    // The tape is still there to be saved somewhere else.
    ASSERT_TRUE (p.saveTape (folder / "Tape.wav"));
    EXPECT_EQ (lengthOf (folder / "Tape.wav"), 5000);
}

// Loading a pipe, a device or a link to one is refused at once, without opening it: opening a pipe to
// read waits for a writer. (If it ever waits, the guard opens the pipe's other end so the test ends.)
TEST (TapeSave, LoadRefusesPipesAndDevicesWithoutOpeningThem)
{
    Folder folder;
    StudioProcessor p;
    recordPattern (p, 5000);
    p.setSheetTitle ("Before");
    const auto pipe = folder / "x.wav";
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    makeLink (folder / "link.wav", "x.wav");

    for (const auto& file : { pipe, folder / "link.wav", juce::File ("/dev/null"), juce::File ("/dev/zero") })
    {
        SCOPED_TRACE (file.getFullPathName());
        auto loading = std::async (std::launch::async, [&p, file] { return p.loadTape (file); });
        if (loading.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load opened the pipe and waited";
            const int writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            close (writer);
        }
        EXPECT_FALSE (loading.get());
        EXPECT_EQ (p.tapeDeck.recordedLength.load(), 5000);
        EXPECT_EQ (p.sheetTitle(), "Before");
    }
}
#endif

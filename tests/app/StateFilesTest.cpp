#include "StateFiles.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using Studio::StateFileProblem;
using Testing::savedState;

namespace
{
juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

// A state as the framework writes one, around `xmlBytes` of XML: the root with two long attributes.
juce::MemoryBlock stateWithXmlOf (size_t xmlBytes)
{
    const auto fill = (int) (xmlBytes - std::strlen ("<Q580Studio a=\"\" b=\"\"/>"));
    return Testing::wrapState ("<Q580Studio a=\"" + juce::String::repeatedString ("x", fill / 2) + "\" b=\""
                               + juce::String::repeatedString ("x", fill - fill / 2) + "\"/>");
}
} // namespace

#if JUCE_LINUX || JUCE_MAC
// "Load a saved state…" takes a state from a plain file (or a link to one) up to the largest size a
// state can have, and refuses everything else at once, leaving what it was given to read into as it was.
TEST (StateFiles, ReadsOnlyWhatAStateCanBe)
{
    const Testing::TempFolder temp ("state-files-");
    const auto state = savedState ("Loaded");
    const auto plain = writeBytes (temp.dir.getChildFile ("plain.state"), state);
    const auto link = temp.dir.getChildFile ("link.state");
    ASSERT_TRUE (plain.createSymbolicLink (link, true));
    const auto fifo = temp.dir.getChildFile ("fifo.state");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sparse = writeBytes (temp.dir.getChildFile ("sparse.state"), state);
    ASSERT_EQ (truncate (sparse.getFullPathName().toRawUTF8(), 2LL << 30), 0); // 2 GB, no blocks
    // The largest XML a restore takes, and one byte more after it.
    const auto largest = stateWithXmlOf (Studio::stateXmlLimits.maxBytes);
    auto larger = largest;
    larger.append ("", 1);

    const struct
    {
        const char* name;
        juce::File file;
        StateFileProblem expected;
    } cases[] = {
        { "a state", plain, StateFileProblem::none },
        { "a link to a state", link, StateFileProblem::none },
        { "the largest state", writeBytes (temp.dir.getChildFile ("largest.state"), largest), StateFileProblem::none },
        { "a byte more", writeBytes (temp.dir.getChildFile ("larger.state"), larger), StateFileProblem::tooLarge },
        { "2 GB", sparse, StateFileProblem::tooLarge },
        { "a FIFO", fifo, StateFileProblem::notAState },
        { "/dev/zero", juce::File ("/dev/zero"), StateFileProblem::notAState },
        { "a folder", temp.dir, StateFileProblem::notAState },
        { "not a state", writeBytes (temp.dir.getChildFile ("text.state"), juce::MemoryBlock ("<Q580Studio/>", 13)), StateFileProblem::notAState },
        { "nothing there", temp.dir.getChildFile ("nothing.state"), StateFileProblem::missing },
    };
    for (const auto& c : cases)
    {
        const juce::MemoryBlock untouched ("untouched", 9);
        auto read = untouched;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (Studio::readStateFile (c.file, read), c.expected) << c.name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.name;
        juce::MemoryBlock whole;
        EXPECT_EQ (read, c.expected == StateFileProblem::none && c.file.loadFileAsData (whole) ? whole : untouched) << c.name;
    }
}

// "Save current state…" writes the whole state or nothing: through a link to where it leads, never
// onto a folder (which stays, empty or not), and never into a folder that is not there.
TEST (StateFiles, WritesAStateWholeAndNeverOverAFolder)
{
    const Testing::TempFolder temp ("state-files-");
    const auto state = savedState ("Saved");
    const auto old = writeBytes (temp.dir.getChildFile ("old.state"), savedState ("Old"));
    const auto emptyFolder = temp.dir.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto fullFolder = temp.dir.getChildFile ("full");
    ASSERT_TRUE (fullFolder.getChildFile ("inside").create());
    const auto folderLink = temp.dir.getChildFile ("folder link");
    ASSERT_TRUE (emptyFolder.createSymbolicLink (folderLink, true));
    const auto linked = temp.dir.getChildFile ("linked.state");
    const auto link = temp.dir.getChildFile ("link.state");
    ASSERT_TRUE (linked.createSymbolicLink (link, true)); // dangling until the save

    const struct
    {
        const char* name;
        juce::File file;
        StateFileProblem expected;
        juce::File holdsState; // where the state is read back from
    } cases[] = {
        { "a new file", temp.dir.getChildFile ("new.state"), StateFileProblem::none, temp.dir.getChildFile ("new.state") },
        { "over an old state", old, StateFileProblem::none, old },
        { "through a link", link, StateFileProblem::none, linked },
        { "onto an empty folder", emptyFolder, StateFileProblem::isFolder, {} },
        { "onto a folder with a file", fullFolder, StateFileProblem::isFolder, {} },
        { "onto a link to a folder", folderLink, StateFileProblem::isFolder, {} },
        { "into a folder that is not there", temp.dir.getChildFile ("gone/new.state"), StateFileProblem::notWritten, {} },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Studio::writeStateFile (c.file, state), c.expected) << c.name;
        if (c.holdsState != juce::File())
        {
            juce::MemoryBlock read;
            EXPECT_EQ (Studio::readStateFile (c.holdsState, read), StateFileProblem::none) << c.name;
            EXPECT_EQ (read, state) << c.name;
        }
    }
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_TRUE (fullFolder.getChildFile ("inside").existsAsFile());
    EXPECT_TRUE (folderLink.isSymbolicLink());
    EXPECT_FALSE (temp.dir.getChildFile ("gone").exists());
    // Nothing left beside them: no file half written, no temporary file.
    EXPECT_EQ (temp.dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 7);
    EXPECT_EQ (emptyFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
#endif

// The boxes name the file and say why, in whole sentences.
TEST (StateFiles, SaysWhyAFileWasRefused)
{
    const juce::File file ("/home/someone/x.state");
    EXPECT_EQ (Studio::stateFileMessage (StateFileProblem::notAState, file), "\"x.state\" isn't a saved state of this studio.");
    EXPECT_EQ (Studio::stateFileMessage (StateFileProblem::tooLarge, file), "\"x.state\" is too large to be a saved state.");
    for (const auto problem : { StateFileProblem::missing, StateFileProblem::unreadable, StateFileProblem::isFolder, StateFileProblem::notWritten })
    {
        const auto message = Studio::stateFileMessage (problem, file);
        EXPECT_TRUE (message.startsWith ("\"x.state\" ") && message.endsWith (".")) << message;
    }
}

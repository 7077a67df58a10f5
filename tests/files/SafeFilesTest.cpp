#include "TestHelpers.h"
#include "files/SafeFiles.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using Studio::MoveResult;
using Studio::ReadResult;

namespace
{
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return file;
}
} // namespace

#if JUCE_LINUX || JUCE_MAC
// Whatever the path holds, a read takes only a plain file, and never more than the limit, at once.
TEST (SafeFiles, ReadsOnlyAPlainFileUpToItsLimit)
{
    const Testing::TempFolder temp ("safe-files-");
    const auto plain = writeFile (temp.dir.getChildFile ("plain"), "twelve bytes");
    const auto fifo = temp.dir.getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = temp.dir.getChildFile ("link");
    ASSERT_TRUE (plain.createSymbolicLink (link, true));
    const auto sparse = temp.dir.getChildFile ("sparse");
    ASSERT_EQ (truncate (writeFile (sparse, {}).getFullPathName().toRawUTF8(), 2LL << 30), 0); // 2 GB, no blocks

    const struct
    {
        juce::File file;
        size_t limit;
        ReadResult expected;
        size_t bytes;
    } cases[] = {
        { plain, 12, ReadResult::read, 12 },
        { plain, 11, ReadResult::tooLarge, 0 },
        { link, 100, ReadResult::read, 12 },
        { fifo, 100, ReadResult::notAFile, 0 },
        { juce::File ("/dev/zero"), 100, ReadResult::notAFile, 0 },
        { temp.dir, 100, ReadResult::notAFile, 0 },
        { sparse, 1 << 20, ReadResult::tooLarge, 0 },
        { temp.dir.getChildFile ("nothing"), 100, ReadResult::missing, 0 },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (Studio::readRegularFile (c.file, c.limit, bytes), c.expected) << c.file.getFileName();
        EXPECT_EQ (bytes.getSize(), c.bytes) << c.file.getFileName();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.file.getFileName();
    }
}

// A move to a name of its own never replaces anything: a file, a folder (empty or not) or a link
// there keeps its place, and the file to move stays where it was.
TEST (SafeFiles, MovesNeverReplaceWhatIsThere)
{
    const Testing::TempFolder temp ("safe-files-");
    const auto emptyFolder = temp.dir.getChildFile ("empty");
    emptyFolder.createDirectory();
    const auto fullFolder = temp.dir.getChildFile ("full");
    fullFolder.createDirectory();
    writeFile (fullFolder.getChildFile ("inside"), "kept");
    const auto other = writeFile (temp.dir.getChildFile ("other"), "kept");
    const auto danglingLink = temp.dir.getChildFile ("dangling");
    ASSERT_TRUE (temp.dir.getChildFile ("gone").createSymbolicLink (danglingLink, true));

    for (const auto& there : { emptyFolder, fullFolder, other, danglingLink })
    {
        const auto from = writeFile (temp.dir.getChildFile ("new"), "new");
        EXPECT_EQ (Studio::moveWithoutReplacing (from, there), MoveResult::nameTaken) << there.getFileName();
        EXPECT_EQ (from.loadFileAsString(), "new");
    }
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (fullFolder.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (other.loadFileAsString(), "kept");
    EXPECT_TRUE (danglingLink.isSymbolicLink());

    // A rename over a file replaces it; over a folder it fails and leaves the folder.
    const auto from = writeFile (temp.dir.getChildFile ("new"), "new");
    EXPECT_FALSE (Studio::replaceByRename (from, emptyFolder));
    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_TRUE (Studio::replaceByRename (from, other));
    EXPECT_EQ (other.loadFileAsString(), "new");
}

// A new file is made only where nothing is: a file, a folder, a link (even one leading nowhere, whose
// target is not made) keep their place. What the studio reads back of a file it may have left is the
// entry itself, a plain file only, with the number of its names; a file is taken away once.
TEST (SafeFiles, NewFilesNeverTakeAPlaceAndFileStartsAreThePlainFileItself)
{
    const Testing::TempFolder temp ("safe-files-");
    const auto folder = temp.dir.getChildFile ("folder");
    folder.createDirectory();
    const auto other = writeFile (temp.dir.getChildFile ("other"), "kept");
    const auto toOther = temp.dir.getChildFile ("link");
    ASSERT_TRUE (other.createSymbolicLink (toOther, true));
    const auto dangling = temp.dir.getChildFile ("dangling");
    ASSERT_TRUE (temp.dir.getChildFile ("gone").createSymbolicLink (dangling, true));
    const auto fifo = temp.dir.getChildFile ("fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::MemoryBlock bytes ("new", 3);
    for (const auto& there : { folder, other, toOther, dangling, fifo })
        EXPECT_EQ (Studio::createNewFile (there, bytes), Studio::CreateResult::nameTaken) << there.getFileName();
    EXPECT_EQ (other.loadFileAsString(), "kept");
    EXPECT_FALSE (temp.dir.getChildFile ("gone").exists());
    EXPECT_EQ (Studio::createNewFile (temp.dir.getChildFile ("none").getChildFile ("new"), bytes), Studio::CreateResult::failed);
    const auto made = temp.dir.getChildFile ("new");
    ASSERT_EQ (Studio::createNewFile (made, bytes), Studio::CreateResult::created);
    EXPECT_EQ (made.loadFileAsString(), "new");

    const auto start = Studio::readFileStart (other, 2);
    ASSERT_TRUE (start.has_value());
    EXPECT_EQ (start->bytes, juce::MemoryBlock ("ke", 2));
    EXPECT_EQ (start->names, 1);
    EXPECT_TRUE (start->ownedByUser);
    for (const auto& notPlain : { folder, toOther, dangling, fifo, temp.dir.getChildFile ("gone") })
        EXPECT_FALSE (Studio::readFileStart (notPlain, 2).has_value()) << notPlain.getFileName();
    ASSERT_EQ (link (made.getFullPathName().toRawUTF8(), temp.dir.getChildFile ("second").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (Studio::readFileStart (made, 100)->names, 2);

    EXPECT_TRUE (Studio::removeFile (made));
    EXPECT_FALSE (Studio::removeFile (made));
    EXPECT_FALSE (Studio::removeFile (folder));
    EXPECT_TRUE (folder.isDirectory());
}

// Many movers racing for one name each end up with a file of their own: none is lost.
TEST (SafeFiles, RacingMovesEachKeepTheirFile)
{
    const Testing::TempFolder temp ("safe-files-");
    constexpr int movers = 8;
    const auto wanted = temp.dir.getChildFile ("Take.wav");
    std::vector<juce::File> placed (movers);
    std::vector<std::thread> threads;
    for (int i = 0; i < movers; ++i)
    {
        const auto from = writeFile (temp.dir.getChildFile ("part" + juce::String (i)), juce::String (i));
        threads.emplace_back ([&placed, i, from, wanted] { placed[(size_t) i] = Studio::moveToFreeName (from, wanted); });
    }
    for (auto& t : threads)
        t.join();

    juce::StringArray contents;
    for (int i = 0; i < movers; ++i)
    {
        ASSERT_NE (placed[(size_t) i], juce::File());
        EXPECT_EQ (placed[(size_t) i].loadFileAsString(), juce::String (i));
        contents.addIfNotAlreadyThere (placed[(size_t) i].getFullPathName());
    }
    EXPECT_EQ (contents.size(), movers);
    EXPECT_TRUE (temp.dir.getChildFile ("Take (2).wav").existsAsFile());
}
#endif

// A link is written through: the write goes to the file it leads to, even one that does not exist yet.
TEST (SafeFiles, LinksLeadToTheFileWritten)
{
    const Testing::TempFolder temp ("safe-files-");
    const auto real = temp.dir.getChildFile ("real");
    const auto first = temp.dir.getChildFile ("first");
    const auto second = temp.dir.getChildFile ("second");
    ASSERT_TRUE (real.createSymbolicLink (second, true));
    ASSERT_TRUE (second.createSymbolicLink (first, true));
    EXPECT_EQ (Studio::linkTarget (first), std::optional (real));

    const auto loopA = temp.dir.getChildFile ("a"), loopB = temp.dir.getChildFile ("b");
    ASSERT_TRUE (loopB.createSymbolicLink (loopA, true));
    ASSERT_TRUE (loopA.createSymbolicLink (loopB, true));
    EXPECT_EQ (Studio::linkTarget (loopA), std::nullopt);
}

#include "files/SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

std::filesystem::path Studio::nativePath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toRawUTF8());
   #endif
}

bool Studio::isRegularFile (const juce::File& file, bool followLinks)
{
    std::error_code error;
    const auto path = nativePath (file);
    const auto status = followLinks ? std::filesystem::status (path, error) : std::filesystem::symlink_status (path, error);
    return ! error && status.type() == std::filesystem::file_type::regular;
}

std::optional<juce::File> Studio::linkTarget (const juce::File& chosen)
{
    constexpr int maxHops = 40; // as the system itself follows
    auto target = chosen;
    for (int hops = 0; target.isSymbolicLink(); ++hops)
    {
        if (hops == maxHops)
            return std::nullopt;
        target = target.getLinkedTarget();
    }
    return target;
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD

Studio::ReadResult Studio::readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& into)
{
    // Opened without waiting: a pipe opened to read would otherwise wait for a writer. What was opened
    // is then asked what it is.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    const auto result = [fd, limit, &into]
    {
        struct stat info {};
        if (fstat (fd, &info) != 0)
            return ReadResult::unreadable;
        if (! S_ISREG (info.st_mode))
            return ReadResult::notAFile;
        if ((unsigned long long) info.st_size > limit)
            return ReadResult::tooLarge;

        // One byte beyond the limit tells a file that grew since it was looked at.
        juce::MemoryBlock bytes (std::min ((size_t) info.st_size, limit) + 1);
        size_t got = 0;
        while (got < bytes.getSize())
        {
            const auto n = read (fd, static_cast<char*> (bytes.getData()) + got, bytes.getSize() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return ReadResult::unreadable;
            if (n == 0)
                break;
            got += (size_t) n;
        }
        if (got > limit)
            return ReadResult::tooLarge;
        bytes.setSize (got);
        into = std::move (bytes);
        return ReadResult::read;
    }();
    close (fd);
    return result;
}

bool Studio::replaceByRename (const juce::File& from, const juce::File& target)
{
    return rename (from.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

Studio::MoveResult Studio::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* destination = to.getFullPathName().toRawUTF8();
   #if JUCE_LINUX
    if (renameat2 (AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::nameTaken;
    // A file system without that kind of rename: a second name made for the file, which fails where
    // anything is there, then the old name taken away.
    if (errno != EINVAL && errno != ENOSYS)
        return MoveResult::failed;
   #endif
    if (link (source, destination) != 0)
        return errno == EEXIST ? MoveResult::nameTaken : MoveResult::failed;
    unlink (source);
    return MoveResult::moved;
}

#else

// Elsewhere through the framework: a check before the move, which another program could still race.
Studio::ReadResult Studio::readRegularFile (const juce::File& file, size_t limit, juce::MemoryBlock& into)
{
    if (! file.exists())
        return ReadResult::missing;
    if (! isRegularFile (file, true))
        return ReadResult::notAFile;
    if ((juce::uint64) file.getSize() > limit)
        return ReadResult::tooLarge;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return ReadResult::unreadable;
    if (bytes.getSize() > limit)
        return ReadResult::tooLarge;
    into = std::move (bytes);
    return ReadResult::read;
}

bool Studio::replaceByRename (const juce::File& from, const juce::File& target)
{
    std::error_code error;
    std::filesystem::rename (nativePath (from), nativePath (target), error);
    return ! error;
}

Studio::MoveResult Studio::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    std::error_code error;
    if (std::filesystem::exists (std::filesystem::symlink_status (nativePath (to), error)))
        return MoveResult::nameTaken;
    std::filesystem::rename (nativePath (from), nativePath (to), error);
    return error ? MoveResult::failed : MoveResult::moved;
}

#endif

juce::File Studio::moveToFreeName (const juce::File& from, const juce::File& wanted)
{
    // Enough for every copy of the studio that could end in one second; the count keeps a folder that
    // refuses every name from holding the loop.
    constexpr int maxNumber = 1000;
    for (int number = 1; number <= maxNumber; ++number)
    {
        const auto to = number == 1 ? wanted
                                    : wanted.getSiblingFile (wanted.getFileNameWithoutExtension() + " (" + juce::String (number)
                                                             + ")" + wanted.getFileExtension());
        switch (moveWithoutReplacing (from, to))
        {
            case MoveResult::moved: return to;
            case MoveResult::failed: return {};
            case MoveResult::nameTaken: break;
        }
    }
    return {};
}

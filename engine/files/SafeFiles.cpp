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

juce::Result Studio::writeWhole (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return out.getStatus();
    const bool wrote = write (out);
    out.flush();
    if (! wrote && out.getStatus().wasOk())
        return juce::Result::fail ("a write fell short");
    return out.getStatus();
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD

namespace
{
// Reads from `fd` until `into` is full or the file ends; how many bytes it read, or nothing when a
// read failed.
std::optional<size_t> readUpTo (int fd, juce::MemoryBlock& into)
{
    size_t got = 0;
    while (got < into.getSize())
    {
        const auto n = read (fd, static_cast<char*> (into.getData()) + got, into.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += (size_t) n;
    }
    return got;
}
} // namespace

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
        const auto got = readUpTo (fd, bytes);
        if (! got.has_value())
            return ReadResult::unreadable;
        if (*got > limit)
            return ReadResult::tooLarge;
        bytes.setSize (*got);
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

Studio::CreateResult Studio::createNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    // O_EXCL: made here, or refused; never a file, or the file a link leads to, that was there.
    const int fd = open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::nameTaken : CreateResult::failed;
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t written = 0;
    while (written < bytes.getSize())
    {
        const auto n = write (fd, data + written, bytes.getSize() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t) n;
    }
    // Some file systems report a failed write only as the file is closed.
    const bool closed = close (fd) == 0;
    if (written == bytes.getSize() && closed)
        return CreateResult::created;
    unlink (path);
    return CreateResult::failed;
}

std::optional<Studio::FileStart> Studio::readFileStart (const juce::File& file, size_t count)
{
    // Looked at before it is opened (a device is never opened), and opened without following a link
    // or waiting; what was opened must be what was looked at.
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat seen {};
    if (lstat (path, &seen) != 0 || ! S_ISREG (seen.st_mode))
        return std::nullopt;
    const int fd = open (path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<FileStart> start;
    struct stat info {};
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_dev == seen.st_dev && info.st_ino == seen.st_ino)
    {
        FileStart found;
        found.bytes.setSize (count);
        found.bytes.setSize (readUpTo (fd, found.bytes).value_or (0));
        found.names = (int) info.st_nlink;
        found.ownedByUser = info.st_uid == geteuid();
        found.modified = juce::Time ((juce::int64) info.st_mtime * 1000); // whole seconds, as the framework reads them
        start = std::move (found);
    }
    close (fd);
    return start;
}

bool Studio::removeFile (const juce::File& file)
{
    return unlink (file.getFullPathName().toRawUTF8()) == 0;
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

Studio::CreateResult Studio::createNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (file.exists() || file.isSymbolicLink())
        return CreateResult::nameTaken;
    if (file.replaceWithData (bytes.getData(), bytes.getSize()) && file.getSize() == (juce::int64) bytes.getSize())
        return CreateResult::created;
    file.deleteFile();
    return CreateResult::failed;
}

std::optional<Studio::FileStart> Studio::readFileStart (const juce::File& file, size_t count)
{
    if (! isRegularFile (file, false))
        return std::nullopt;
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return std::nullopt;
    FileStart found;
    found.bytes.setSize (count);
    found.bytes.setSize ((size_t) std::max (0, stream.read (found.bytes.getData(), (int) count)));
    found.names = 1;
    found.ownedByUser = true;
    found.modified = file.getLastModificationTime();
    return found;
}

bool Studio::removeFile (const juce::File& file)
{
    return file.existsAsFile() && file.deleteFile();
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

juce::File Studio::createFileOfItsOwn (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                                       const std::function<juce::MemoryBlock (const juce::String& digits)>& contents)
{
    // Another program taking the same name at the same moment (two copies of the studio seeded alike)
    // only makes the next draw.
    juce::Random random;
    for (;;)
    {
        const auto digits = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', ownNameDigits).substring (0, ownNameDigits);
        const auto file = folder.getChildFile (prefix + digits + suffix);
        switch (createNewFile (file, contents (digits)))
        {
            case CreateResult::created: return file;
            case CreateResult::failed: return {};
            case CreateResult::nameTaken: break;
        }
    }
}

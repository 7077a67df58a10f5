#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif
#if JUCE_LINUX
 #include <sched.h>
 #include <sys/mount.h>
#endif

// What the tape file tests share: a folder of their own, a recorded pattern, and saves run in a child
// process whose limits the test sets.
namespace Testing::TapeFiles
{
// A fresh folder under the temp folder, removed with everything in it.
struct Folder
{
    // A name of its own: tests run in parallel processes, and two that picked the same free name
    // would share (and delete, or lock) each other's folder.
    Folder()
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("q580-tapefile-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~Folder()
    {
        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }
    juce::File operator/ (const juce::String& name) const { return dir.getChildFile (name); }
    juce::File dir;
};

// Records a deterministic pattern onto the first n tape samples of every track.
inline void recordPattern (StudioProcessor& p, int64_t n, uint32_t seed = 1)
{
    p.waitForTapeMemory();
    uint32_t x = seed;
    for (int c = 0; c < 4; ++c)
        for (int64_t i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            p.tapeDeck.tracks[(size_t) c][(size_t) i] = (int16_t) ((int) (x >> 16) % 65535 - 32767);
        }
    p.tapeDeck.recordedLength.store (n);
}

inline int16_t sampleAt (StudioProcessor& p, int track, int64_t i)
{
    p.waitForTapeMemory();
    return p.tapeDeck.tracks[(size_t) track][(size_t) i];
}

inline std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The entries of `folder` (files, folders, links, anything), by name.
inline juce::StringArray entries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// The file an earlier save left: a short tape saved as `old`; its bytes.
inline juce::MemoryBlock saveOldTape (StudioProcessor& p, const juce::File& old)
{
    recordPattern (p, 100, 3);
    EXPECT_TRUE (p.saveTape (old));
    return bytesOf (old);
}

#if JUCE_LINUX || JUCE_MAC
// The exit code of a child that could not set up what the test needs (the test then skips).
constexpr int childCannotSetUp = 77;

// Runs a save in a child process whose limits `setUpChild` sets; returns the save's problem as an
// int (SaveProblem::none when it saved), 99 when its result and problem disagree, or -1 when the child
// did not end normally. A load waits for the thread that makes the tape memory resident, which a
// forked child does not have: it is let finish here first.
inline int saveInChild (StudioProcessor& p, const juce::File& file, const std::function<void()>& setUpChild)
{
    p.waitForTapeMemory();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setUpChild();
        auto problem = Studio::SaveProblem::notWritten;
        const bool saved = p.saveTape (file, &problem);
        _exit (saved == (problem == Studio::SaveProblem::none) ? (int) problem : 99);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
#endif

#if JUCE_LINUX
// Writes `text` to a file of /proc, as the namespace set-up needs.
inline bool writeProc (const char* path, const std::string& text)
{
    const int fd = open (path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = write (fd, text.data(), text.size()) == (ssize_t) text.size();
    close (fd);
    return written;
}

// Makes this forked (so single-threaded) child the owner of user and mount namespaces of its own and
// mounts a memory disk of `bytes` on `folder`: a disk that fills up, without any privilege. False
// where the system allows no such namespaces.
inline bool mountSmallDisk (const juce::File& folder, size_t bytes)
{
    const auto uid = getuid();
    const auto gid = getgid();
    if (unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeProc ("/proc/self/setgroups", "deny"); // required before gid_map on newer systems, missing on older ones
    return writeProc ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
           && writeProc ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1")
           && mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
           && mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, ("size=" + std::to_string (bytes)).c_str()) == 0;
}

// Runs `inChild` in a child process on a small disk of `bytes` mounted on `folder`, seen only by the
// child; returns the child's exit code (which `inChild` gives), childCannotSetUp where there are no
// such disks, or -1 when the child did not end normally.
inline int onSmallDisk (const juce::File& folder, size_t bytes, const std::function<int()>& inChild)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit (mountSmallDisk (folder, bytes) ? inChild() : childCannotSetUp);
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
#endif
} // namespace Testing::TapeFiles

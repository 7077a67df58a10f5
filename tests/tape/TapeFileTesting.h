#pragma once

#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/wait.h>
 #include <unistd.h>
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
} // namespace Testing::TapeFiles

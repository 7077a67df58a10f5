#include "Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

// Saving and loading a full 600 s tape: how long the desk (and the tape, which waits under the lock)
// is held up. Wall-clock time, as the user waits it; the file goes to the temp folder.
namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// A fresh process's first New tape and first load of the full tape in `file`, as the bench's own
// executable runs them in a child ("at-start": right after the processor is made; "settled": once
// its tape memory is resident, as when the user first reaches the Load button); one line of result.
juce::String firstInAProcess (const juce::File& file, const juce::String& mode)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    if (! child.start (juce::StringArray { self, "--first-tape", file.getFullPathName(), mode }))
        return "failed to start";
    const auto output = child.readAllProcessOutput().trim();
    return output.fromLastOccurrenceOf ("\n", false, false);
}

void measureTapeFiles()
{
    constexpr int64_t frames = 14'400'000;
    StudioProcessor p;
    p.waitForTapeMemory();
    uint32_t x = 1;
    for (auto& track : p.tapeDeck.tracks)
        for (int64_t i = 0; i < frames; ++i)
        {
            x = x * 1664525u + 1013904223u;
            track[(size_t) i] = (int16_t) ((int) (x >> 16) % 65535 - 32767);
        }
    p.tapeDeck.recordedLength.store (frames);

    const juce::TemporaryFile temp (".wav");
    constexpr int rounds = 3;
    double save = 1e9, load = 1e9;
    for (int r = 0; r < rounds; ++r)
    {
        auto start = std::chrono::steady_clock::now();
        const bool saved = p.saveTape (temp.getFile());
        save = std::min (save, secondsSince (start));

        start = std::chrono::steady_clock::now();
        const bool loaded = p.loadTape (temp.getFile());
        load = std::min (load, secondsSince (start));
        if (! saved || ! loaded)
        {
            std::printf ("%-24s failed (saved %d, loaded %d)\n", "tapeFiles", (int) saved, (int) loaded);
            return;
        }
    }
    std::printf ("%-24s save %.2f s, load %.2f s for a full 600 s tape (%.0f MB, best of %d)\n", "tapeFiles", save, load,
                 (double) temp.getFile().getSize() / 1.0e6, rounds);
    for (const char* mode : { "settled", "at-start" })
        std::printf ("%-24s %s: %s\n", "tapeFiles-first", mode, firstInAProcess (temp.getFile(), mode).toRawUTF8());
    std::fflush (stdout);
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// What the file walks cost: a load whose samples come after a million empty chunks (every header is
// read), one with a million chunks after the samples and no title (the walk stops at its bound), and a
// short save into a folder of 10,000 files (the save looks there for files of killed saves).
void measureTapeFileWalks()
{
    StudioProcessor p;
    p.waitForTapeMemory();
    const std::string header ("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\1\0\1\0\xc0\x5d\0\0\x80\xbb\0\0\2\0\x10\0", 36);
    const std::string data ("data\2\0\0\0\1\0", 10);
    std::string junk;
    for (int i = 0; i < 1'000'000; ++i)
        junk.append ("JUNK\0\0\0\0", 8);

    const juce::TemporaryFile tape (".wav");
    auto loadOf = [&] (const std::string& bytes) {
        tape.getFile().replaceWithData (bytes.data(), bytes.size());
        const double ms = millisecondsOf ([&] { p.loadTape (tape.getFile()); });
        return p.tapeDeck.recordedLength.load() == 1 ? ms : -1.0; // -1: the file did not load
    };
    const double before = loadOf (header + junk + data);
    const double after = loadOf (header + data + junk);

    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    auto saveInto = [&] (const juce::File& dir) {
        p.tapeDeck.recordedLength.store (2400);
        double best = 1e9;
        for (int round = 0; round < 3; ++round)
            best = std::min (best, millisecondsOf ([&] { p.saveTape (dir.getChildFile ("Tape.wav")); }));
        return best;
    };
    const auto empty = folder.getFile().getChildFile ("empty");
    const auto crowded = folder.getFile().getChildFile ("crowded");
    empty.createDirectory();
    crowded.createDirectory();
    for (int i = 0; i < 10000; ++i)
        crowded.getChildFile ("take " + juce::String (i) + ".wav").create();
    const double emptySave = saveInto (empty), crowdedSave = saveInto (crowded);
    folder.getFile().deleteRecursively();

    std::printf ("%-24s load behind 1,000,000 chunks %.0f ms, before 1,000,000 chunks %.1f ms; "
                 "short save into an empty folder %.1f ms, into one of 10,000 files %.1f ms (best of 3)\n",
                 "tapeFileWalks", before, after, emptySave, crowdedSave);
    std::fflush (stdout);
}

const Bench::Register reg { { "tapeFiles", {}, {}, measureTapeFiles } };
const Bench::Register walks { { "tapeFileWalks", {}, {}, measureTapeFileWalks } };
} // namespace

int Bench::firstTapeOperations (const juce::String& file, const juce::String& mode)
{
    const auto made = std::chrono::steady_clock::now();
    StudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    double resident = 0.0;
    if (mode == "settled")
    {
        p.waitForTapeMemory();
        resident = secondsSince (made);
    }

    auto start = std::chrono::steady_clock::now();
    p.newTape();
    const double blank = secondsSince (start);
    start = std::chrono::steady_clock::now();
    const bool loaded = p.loadTape (juce::File (file));
    const double load = secondsSince (start);
    std::printf ("first New tape %.1f ms, first load %.2f s%s", blank * 1000.0, loaded ? load : -1.0,
                 mode == "settled" ? juce::String::formatted (" (tape memory resident %.2f s after start)", resident).toRawUTF8() : "");
    std::printf ("\n");
    return loaded ? 0 : 1;
}

#include "Bench.h"

#include <chrono>
#include <cstdio>

// Saving and loading a full 600 s tape: how long the desk (and the tape, which waits under the lock)
// is held up. Wall-clock time, as the user waits it; the file goes to the temp folder.
namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void measureTapeFiles()
{
    constexpr int64_t frames = 14'400'000;
    StudioProcessor p;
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
    std::fflush (stdout);
}

const Bench::Register reg { { "tapeFiles", {}, {}, measureTapeFiles } };
} // namespace

/*
 * Runs the registered benchmark scenarios. Each Register object adds a scenario to the registry
 * during static initialisation, and main picks scenarios by name. A scenario with its own measure
 * runs that; any other is either timed as a real-time factor or, with --wav, rendered to a file.
 * Every render uses a fresh processor prepared at 48 kHz with 512-sample blocks, and perBlock may
 * fill each block's MIDI. "--first-tape FILE MODE" is handled before any other argument.
 */
#include "Bench.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>

namespace Bench
{
std::vector<Scenario>& registry()
{
    // A function-local static, so that Register objects in other files, built in any order at
    // static initialisation, find the vector already made.
    static std::vector<Scenario> scenarios;
    return scenarios;
}

double cpuSeconds()
{
    timespec t {};
    // Only the calling thread's CPU time: work done on other threads is not counted.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
double secondsPerCall (const std::function<void()>& work, double minSeconds)
{
    // A warm-up call outside the timing. The loop below makes at least one call, so `calls` is
    // never zero.
    work();
    int calls = 0;
    const double start = cpuSeconds();
    double used = 0.0;
    do
    {
        work();
        ++calls;
        used = cpuSeconds() - start;
    } while (used < minSeconds);
    return used / calls;
}
} // namespace Bench

namespace
{
// No setUp and no perBlock: the processor's bare cost.
const Bench::Register idle { { "idle", [] (StudioProcessor&) {}, {}, {} } };

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void prepare (StudioProcessor& p, const Bench::Scenario& s)
{
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    s.setUp (p);
}

// Renders a scenario into a stereo WAV file (24-bit, or 32-bit float to compare renders exactly).
void writeWav (const Bench::Scenario& s, double seconds, const juce::File& file, int bits)
{
    StudioProcessor p;
    prepare (p, s);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    if (writer == nullptr)
        return;
    // On success the writer owns the stream; it is released only then, so on failure the
    // unique_ptr still deletes it.
    stream.release();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The block count is truncated: 60 s gives exactly 5625 blocks, while 1 s gives 93.75 and
    // therefore 93.
    for (int b = 0; b < (int) (seconds * rate / blockSize); ++b)
    {
        midi.clear();
        if (s.perBlock)
            s.perBlock (p, midi, b);
        p.processBlock (buffer, midi);
        writer->writeFromAudioSampleBuffer (buffer, 0, blockSize);
    }
}

double realTimeFactor (const Bench::Scenario& s, double seconds)
{
    StudioProcessor p;
    prepare (p, s);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * rate / blockSize);
    // A short warm-up settles caches and first-block work.
    for (int b = 0; b < 20; ++b)
    {
        midi.clear();
        if (s.perBlock)
            s.perBlock (p, midi, b);
        p.processBlock (buffer, midi);
    }
    const double start = Bench::cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (s.perBlock)
            s.perBlock (p, midi, b);
        p.processBlock (buffer, midi);
    }
    const double used = Bench::cpuSeconds() - start;
    // Seconds of audio over CPU seconds: 5625 blocks (60 s) in 0.5 s of CPU give 120x. The max
    // keeps a zero reading from dividing by zero.
    return (blocks * blockSize / rate) / std::max (used, 1e-9);
}
} // namespace

// Usage: q580_bench [SECONDS] [--wav FOLDER] [--float] [SCENARIO ...]
// With --wav, each scenario's audio is written to FOLDER/NAME.wav instead of being timed; --float
// writes it as 32-bit float, every bit of the output kept.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 4 && std::string (argv[1]) == "--first-tape")
        return Bench::firstTapeOperations (argv[2], argv[3]);
    double seconds = 60.0;
    std::vector<std::string> only;
    juce::File wavFolder;
    int wavBits = 24;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--wav" && i + 1 < argc)
            wavFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--float")
            wavBits = 32;
        else if (i == 1 && std::atof (arg.c_str()) > 0.0)
            seconds = std::atof (arg.c_str());
        else
            only.push_back (arg);
    }
    std::printf ("%-24s %s\n", "scenario", "real-time factor (48 kHz, 512-sample blocks)");
    for (const auto& s : Bench::registry())
    {
        if (! only.empty() && std::find (only.begin(), only.end(), s.name) == only.end())
            continue;
        if (wavFolder != juce::File())
        {
            // With --wav, scenarios that have their own measure are skipped entirely, and nothing
            // is timed.
            if (! s.measure)
            {
                wavFolder.createDirectory();
                writeWav (s, seconds, wavFolder.getChildFile (s.name + ".wav"), wavBits);
            }
            continue;
        }
        if (s.measure)
        {
            s.measure();
            continue;
        }
        std::printf ("%-24s %.1fx\n", s.name.c_str(), realTimeFactor (s, seconds));
        std::fflush (stdout);
    }
    return 0;
}

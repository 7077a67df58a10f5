#include "Bench.h"

#include "StudioEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// The whole desk on the software renderer: a full repaint of the editor (the window uncovered) at 1
// and 1.5 pixels per unit, and one tick of the editor's timer with nothing changing and with the tape
// and the rhythm box running (33 ms of audio rendered between ticks, outside the clock). The tick only
// marks what changed; what that repaint costs shows in the running app's figures (bench/app_cpu.sh).
namespace
{
constexpr int rounds = 30;
constexpr int ticks = 300;

double milliseconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<StudioProcessor> preparedStudio()
{
    auto p = std::make_unique<StudioProcessor>();
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    return p;
}

// Median milliseconds of painting the editor, or one child of its desk alone, as the window paints it
// at the editor's scale; the first rounds draw the cached pictures anew and are not counted.
double paintTime (StudioEditor& editor, juce::Component* part = nullptr)
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    std::vector<double> times;
    for (int r = 0; r < rounds + 2; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        juce::Graphics g (image);
        if (part == nullptr)
            editor.paintEntireComponent (g, false);
        else if (part == &editor.desk)
        {
            g.addTransform (editor.desk.getTransform());
            editor.desk.paint (g); // the wood only
        }
        else
        {
            g.addTransform (part->getTransform().translated (part->getPosition()).followedBy (editor.desk.getTransform()));
            part->paintEntireComponent (g, false);
        }
        if (r >= 2)
            times.push_back (milliseconds (start));
    }
    return median (times);
}

void measureEditorPaint()
{
    auto processor = preparedStudio();
    StudioEditor editor (*processor);
    for (float scale : { 1.0f, 1.5f })
    {
        editor.setSize (juce::roundToInt (1440.0f * scale), juce::roundToInt (1000.0f * scale));
        std::printf ("%-24s %.1f px/unit: full repaint %.2f ms (median of %d); alone:", "editor-paint", (double) scale,
                     paintTime (editor), rounds);
        const std::pair<const char*, juce::Component*> parts[] = {
            { "desk", &editor.desk }, { "nq4", &editor.nq4 },     { "gu16", &editor.gu16 }, { "yb1", &editor.yb1 },
            { "hy2", &editor.hy2 },   { "sheet", &editor.sheet }, { "panel", &editor.panel }, { "keys", &editor.keys }
        };
        for (const auto& [name, part] : parts)
            std::printf (" %s %.2f", name, paintTime (editor, part));
        std::printf (" ms\n");
    }
    std::fflush (stdout);
}

// Median milliseconds of one tick, with `between` run before each one outside the clock.
double tickTime (StudioEditor& editor, const std::function<void()>& between)
{
    std::vector<double> times;
    for (int t = 0; t < ticks; ++t)
    {
        between();
        const auto start = std::chrono::steady_clock::now();
        editor.timerCallback();
        times.push_back (milliseconds (start));
    }
    return median (times);
}

void measureEditorTick()
{
    auto processor = preparedStudio();
    StudioEditor editor (*processor);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto render33ms = [&]
    {
        for (int n = 0; n < 3; ++n) // 1536 samples, 32 ms at 48 kHz
        {
            block.clear();
            processor->processBlock (block, midi);
        }
    };

    const double idle = tickTime (editor, [] {});
    processor->pushRhythmCommand (Studio::RhythmCommand::Start);
    processor->pushTapeCommand (Studio::TapeCommand::Record);
    processor->keyboardState.noteOn (1, 60, 1.0f);
    const double running = tickTime (editor, render33ms);
    std::printf ("%-24s idle %.4f ms, tape recording and rhythm box playing %.4f ms (median of %d)\n", "editor-tick",
                 idle, running, ticks);
    std::fflush (stdout);
}

const Bench::Register paintReg { { "editor-paint", {}, {}, measureEditorPaint } };
const Bench::Register tickReg { { "editor-tick", {}, {}, measureEditorTick } };
} // namespace

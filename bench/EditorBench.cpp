#include "Bench.h"

#include "StudioEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// The whole desk on the software renderer, at 1 and 1.5 pixels per unit: the first paint at a scale
// (every face drawn into the desk's picture), a full repaint after it (the window uncovered), and
// the parts' own paints for comparison. Then one tick of the editor's timer followed by the repaint
// it asks for, with nothing changing and with the tape recording and the rhythm box playing (33 ms of
// audio rendered between ticks, outside the clock).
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

// Milliseconds of one paint of the editor, or of one child of its desk alone, as the window paints it
// at the editor's scale.
double paintOnce (StudioEditor& editor, juce::Image& image, juce::Component* part = nullptr)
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
    return milliseconds (start);
}

// The median of later paints; the first ones draw the cached pictures anew and are not counted.
double paintTime (StudioEditor& editor, juce::Component* part = nullptr)
{
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    std::vector<double> times;
    for (int r = 0; r < rounds + 2; ++r)
    {
        const double t = paintOnce (editor, image, part);
        if (r >= 2)
            times.push_back (t);
    }
    return median (times);
}

void measureEditorPaint()
{
    auto processor = preparedStudio();
    StudioEditor editor (*processor, Studio::DeskLink (*processor));
    for (float scale : { 1.0f, 1.5f })
    {
        editor.setSize (juce::roundToInt (1440.0f * scale), juce::roundToInt (1000.0f * scale));
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        const double first = paintOnce (editor, image);
        std::printf ("%-24s %.1f px/unit: first paint %.2f ms, full repaint %.2f ms (median of %d); parts alone:",
                     "editor-paint", (double) scale, first, paintTime (editor), rounds);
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

// Median milliseconds of one tick and the repaint it asks for, with `between` run before each one
// outside the clock. The repaint renders what the tick marked into the desk's picture and copies the
// picture to the window.
double tickTime (StudioEditor& editor, juce::Image& window, const std::function<void()>& between)
{
    std::vector<double> times;
    for (int t = 0; t < ticks; ++t)
    {
        between();
        const auto start = std::chrono::steady_clock::now();
        editor.tick();
        juce::Graphics g (window);
        editor.paintEntireComponent (g, false);
        times.push_back (milliseconds (start));
    }
    return median (times);
}

void measureEditorTick()
{
    auto processor = preparedStudio();
    StudioEditor editor (*processor, Studio::DeskLink (*processor));
    editor.setSize (2160, 1500);
    juce::Image window (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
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

    const double idle = tickTime (editor, window, [] {});
    processor->parameters.getParameter ("nq1_input")->setValueNotifyingHost (1.0f / 3.0f);
    processor->parameters.getParameter ("nq1_arm")->setValueNotifyingHost (1.0f);
    processor->pushRhythmCommand (Studio::RhythmCommand::Start);
    processor->pushTapeCommand (Studio::TapeCommand::Record);
    processor->keyboardState.noteOn (1, 60, 1.0f);
    const double running = tickTime (editor, window, render33ms);
    std::printf ("%-24s 1.5 px/unit, tick and repaint: idle %.3f ms, tape recording and rhythm box playing %.3f ms "
                 "(median of %d)\n", "editor-tick", idle, running, ticks);
    std::fflush (stdout);
}

const Bench::Register paintReg { { "editor-paint", {}, {}, measureEditorPaint } };
const Bench::Register tickReg { { "editor-tick", {}, {}, measureEditorTick } };
} // namespace

#include "Bench.h"

#include "Q580Panel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// How long the Q580 front panel takes to paint on the software renderer, at the desk's usual scales
// (1 and 1.5 pixels per unit, and 3 for a large window on a 2x display): a full repaint (the window
// uncovered) and the repaint after one control moved, painting only what the panel's timer asks for,
// as the window does.
namespace
{
constexpr int rounds = 40;

double milliseconds (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Paints the panel into `image` at `scale` pixels per unit, clipped to the dirty panel areas as a
// window's peer clips to what was repainted; returns the milliseconds it took.
double paint (Q580PanelComponent& panel, juce::Image& image, float scale, const juce::RectangleList<int>& dirty)
{
    const auto start = std::chrono::steady_clock::now();
    juce::Graphics g (image);
    juce::RectangleList<int> pixels;
    for (const auto& r : dirty)
        pixels.add ((r.toFloat() * scale).getSmallestIntegerContainer());
    g.reduceClipRegion (pixels);
    g.addTransform (juce::AffineTransform::scale (scale));
    panel.paintEntireComponent (g, false);
    return milliseconds (start);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

void measurePanelPaint()
{
    StudioProcessor processor;
    Q580PanelComponent panel (processor.parameters);
    panel.stopTimer();
    auto* attack = processor.parameters.getParameter ("q580_attack");

    for (float scale : { 1.0f, 1.5f, 3.0f })
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (1400.0f * scale), juce::roundToInt (170.0f * scale), true);
        const juce::RectangleList<int> whole (panel.getLocalBounds());
        const double first = paint (panel, image, scale, whole); // a new scale: the face is drawn anew

        std::vector<double> full, change;
        for (int r = 0; r < rounds; ++r)
        {
            full.push_back (paint (panel, image, scale, whole));

            attack->setValueNotifyingHost ((r % 2 == 0) ? 0.3f : 0.7f);
            change.push_back (paint (panel, image, scale, panel.pollChanges()));
        }
        std::printf ("%-24s %.1f px/unit: face at a new scale %.2f ms, full repaint %.2f ms, one control %.2f ms (median of %d)\n",
                     "panel-paint", (double) scale, first, median (full), median (change), rounds);
    }
    std::fflush (stdout);
}

const Bench::Register reg { { "panel-paint", {}, {}, measurePanelPaint } };
} // namespace

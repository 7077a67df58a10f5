#include "Bench.h"

#include "Q580Panel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

// How long the Q580 front panel takes to paint on the software renderer, at the desk's usual scales
// (1 and 1.5 pixels per unit, and 3 for a large window on a 2x display): a full repaint (the window
// uncovered), the repaint after one control moved (only what the panel's timer asks for, as the
// window paints), the first paint at a scale (which draws the face) and a paint while the window is
// resized (the face stretched).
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
    auto* attack = processor.parameters.getParameter ("q580_attack");

    for (float scale : { 1.0f, 1.5f, 3.0f })
    {
        Q580PanelComponent panel (processor.parameters);
        panel.stopTimer();
        juce::Image image (juce::Image::RGB, juce::roundToInt (1400.0f * scale), juce::roundToInt (170.0f * scale), true);
        const juce::RectangleList<int> whole (panel.getLocalBounds());
        const double first = paint (panel, image, scale, whole); // draws the face for this scale

        std::vector<double> full, change, resizing;
        for (int r = 0; r < rounds; ++r)
        {
            full.push_back (paint (panel, image, scale, whole));

            attack->setValueNotifyingHost ((r % 2 == 0) ? 0.3f : 0.7f);
            change.push_back (paint (panel, image, scale, panel.pollChanges()));
        }

        // While the window is being resized the face is stretched from the last scale.
        juce::Image larger (juce::Image::RGB, juce::roundToInt (1400.0f * scale * 1.1f), juce::roundToInt (170.0f * scale * 1.1f), true);
        for (int r = 0; r < rounds / 4; ++r)
            resizing.push_back (paint (panel, larger, scale * 1.1f, whole));

        std::printf ("%-24s %.1f px/unit: full repaint %.2f ms, one control %.2f ms, first paint %.1f ms, "
                     "resize step %.2f ms (medians of %d)\n",
                     "panel-paint", (double) scale, median (full), median (change), first, median (resizing), rounds);
    }
    std::fflush (stdout);
}

const Bench::Register reg { { "panel-paint", {}, {}, measurePanelPaint } };
} // namespace

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Testing
{
// Stands in for a window on the top component of a tree: collects the areas that the tree asks to
// repaint and paints them the way a window would, clipped to what was asked for. Tests and the bench
// see with it what a face repaints, without opening a window.
class RepaintLog : public juce::CachedComponentImage
{
public:
    // Installs a log on `root`, which owns it from then on (it must be visible to be told anything).
    static RepaintLog& attach (juce::Component& root)
    {
        auto* log = new RepaintLog (root);
        root.setCachedComponentImage (log);
        return *log;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return true;
    }

    bool invalidateAll() override { return invalidate (root.getLocalBounds()); }
    void paint (juce::Graphics&) override {}
    void releaseResources() override {}

    // Paints the areas asked for since the last call into `image` (the root at `scale` pixels per
    // unit), then forgets them. Nothing asked for, nothing painted.
    void paintDirty (juce::Image& image, float scale)
    {
        if (dirty.isEmpty())
            return;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (dirty);
        dirty.clear();
        root.paintEntireComponent (g, false);
    }

    juce::RectangleList<int> dirty;

private:
    explicit RepaintLog (juce::Component& c) : root (c) {}
    juce::Component& root;
};
} // namespace Testing

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The gallery paints every control, face and view of the desk into PNG files, so anyone can look at
// them without running the app. Each area of the desk has a file of its own that registers its
// pictures; the program paints them all into the folder it is given.
namespace Gallery
{
struct Page
{
    juce::String area;                 // "kit", "panel", ...: also the file-name prefix
    std::function<void()> paintAll;    // calls save() for each of its pictures
};

std::vector<Page>& pages();

struct Register
{
    explicit Register (Page p) { pages().push_back (std::move (p)); }
};

// Paints `component` (at its current size) at `scale` pixels per unit, over an opaque background.
juce::Image render (juce::Component& component, float scale, juce::Colour background = juce::Colour (0xff202020));

// Paints a picture of `width` x `height` units at `scale` pixels per unit with `draw`.
juce::Image draw (int width, int height, float scale, const std::function<void (juce::Graphics&)>& draw,
                  juce::Colour background = juce::Colour (0xff202020));

// Writes `image` as "<name>.png" into the gallery folder; `name` says area, subject and scale
// ("kit-knobs@2").
void save (const juce::Image& image, const juce::String& name);
} // namespace Gallery

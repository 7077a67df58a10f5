#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's own message pump (in its Linux and Windows event loops): dispatches what is waiting on the
// message queue, or returns false when nothing is.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Helpers for tests of writing on the desk without a window: posted messages, typed keys, and the
// ink found in painted images.
namespace Testing
{
// Handles every message posted so far, and those they post in turn.
inline void dispatchMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

inline void type (juce::Component& c, const juce::String& text)
{
    for (auto ch : text)
        c.keyPressed (juce::KeyPress ((int) ch, {}, ch));
}

inline void press (juce::Component& c, int keyCode)
{
    c.keyPressed (juce::KeyPress (keyCode));
}

// The darkest pixel inside `area` (image pixels): where a stroke of ink is densest.
inline juce::Colour darkestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour darkest = juce::Colours::white;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = c;
    return darkest;
}
} // namespace Testing

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <functional>
#include <string>

namespace Testing
{
// Paints `draw` into an image of `width` x `height` units at `scale` pixels per unit, over an
// opaque background, as the desk would paint it; no window needed.
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                               float scale = 1.0f, juce::Colour background = juce::Colours::white)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

inline juce::Image paintComponent (juce::Component& c, float scale = 1.0f,
                                   juce::Colour background = juce::Colours::white)
{
    return paintImage (c.getWidth(), c.getHeight(), [&c] (juce::Graphics& g) { c.paintEntireComponent (g, false); },
                       scale, background);
}

// The pixel that covers the point (x, y) in units of an image painted at `scale`.
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

// Largest difference of one channel between two colours.
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// A table case's description as a test name: its letters and digits.
inline std::string caseName (const char* what)
{
    std::string name;
    for (const char* c = what; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
// Mouse events built by hand, delivered straight to a component's handlers: no window needed.
struct Mouse
{
    juce::Point<float> downAt;
    juce::Time downTime { juce::Time::getCurrentTime() };
    int clicks = 1;

    juce::MouseEvent event (juce::Component& c, juce::Point<float> at,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), downAt, downTime, clicks, at != downAt);
    }

    void press (juce::Component& c, juce::Point<float> at,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downAt = at;
        downTime = juce::Time::getCurrentTime();
        c.mouseDown (event (c, at, mods));
    }

    void drag (juce::Component& c, juce::Point<float> to) { c.mouseDrag (event (c, to)); }
    void release (juce::Component& c, juce::Point<float> at) { c.mouseUp (event (c, at, {})); }

    void click (juce::Component& c, juce::Point<float> at)
    {
        press (c, at);
        release (c, at);
    }

    // Two clicks and the double-click, in the order the framework delivers them.
    void doubleClick (juce::Component& c, juce::Point<float> at)
    {
        click (c, at);
        clicks = 2;
        click (c, at);
        c.mouseDoubleClick (event (c, at, {}));
        clicks = 1;
    }

    // One wheel event; each gets a time of its own, as the framework drops repeats.
    void wheel (juce::Component& c, juce::Point<float> at, float deltaX, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        wheelTime = wheelTime + juce::RelativeTime::milliseconds (50);
        c.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                            wheelTime, at, wheelTime, 0, false),
                          details);
    }

    juce::Time wheelTime { juce::Time::getCurrentTime() };
};
} // namespace Testing

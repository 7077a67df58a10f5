#pragma once

#include "Palette.h"

namespace Hardware
{
// The desk's look-and-feel: the framework's knobs, faders, buttons, toggles and value pop-ups drawn
// as studio hardware. Each widget picks its appearance by the string in its "style" property:
// knobs "black" (default), "silver", "cream"; faders "fader" (default), "master"; push buttons
// "key" (default), "start", "stop", "round", "flat"; toggles "led" (default), "switch". A missing,
// empty or unknown value draws the kind's default; values are compared exactly, case included.
// Every other widget keeps the framework's look. Keeps no state.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
};

// The look of the studio's boxes and dialogs (its message boxes, the file choosers, the audio
// settings): the framework's own, with the desk's focus ring drawn round the button that holds the
// keyboard, so that the button Return and Space would press is always in sight. Only buttons in a
// modal window are ringed: the studio's own window looks as it did. Keeps no state.
class BoxLook : public juce::LookAndFeel_V4
{
public:
    // Whether `component` is in a box or dialog: inside a modal component.
    static bool isInBox (const juce::Component& component);

    // Whether `button` is drawn with the ring: it holds the keyboard, in a box or dialog.
    static bool showsFocus (const juce::Button& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
};
} // namespace Hardware

#pragma once

#include "Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The controls with which the desk operates the processor's parameters, each bound to one
// parameter by ID. Values exchanged with the parameters are in their own ranges (a choice's index,
// a switch's 0 or 1). Every change the user makes is one change gesture. Message thread only.
namespace Hardware
{
// A framework knob or fader bound to one parameter and drawn by the look-and-feel.
struct Control
{
    Control() = default;

    juce::Slider slider;
    // Holds no binding when the parameter ID is not in the tree.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String title; // also the slider's title; the owning face draws it as a legend

    JUCE_DECLARE_NON_COPYABLE (Control)
};

// A knob (`juce::Slider::RotaryVerticalDrag`) or fader (`juce::Slider::LinearVertical`) on the
// parameter `paramID`, drawn in `styleName` ("black", "silver", "cream", "fader", "master"). It turns
// over 270 degrees from 7:30 to 4:30, shows its value text in a pop-up inside `popupParent` while
// dragged, and returns to the parameter's default on a double-click or an Alt-click. An unknown ID
// gives a working slider with no binding. The caller adds the slider to a parent, sets its bounds and
// makes it visible, and keeps the control while the slider is shown.
std::unique_ptr<Control> makeControl (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID,
                                      juce::String title, juce::Slider::SliderStyle sliderStyle,
                                      const juce::String& styleName, juce::Component& popupParent);

// The components below need their parameter to exist in the tree.

// A multi-position slide switch with its title and one legend per position; pressing or dragging
// moves the thumb segment by segment, each step its own gesture.
class SlideSwitch : public juce::Component
{
public:
    // An empty `options` takes the parameter's choice texts.
    SlideSwitch (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID, juce::String title,
                 juce::StringArray options);
    ~SlideSwitch() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Colour captionColour = colours::red;          // title and unselected legends
    juce::Colour selectedColour = juce::Colours::white; // the selected position's legend
    juce::String title;
    juce::StringArray options;
    int selected = 0;
    juce::ParameterAttachment attachment;
};

// A row of push segments of which one is pressed in.
class Segmented : public juce::Component
{
public:
    Segmented (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID, juce::StringArray options);
    ~Segmented() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Called after every update of the selection; the first one, in the constructor, comes before
    // the owner can set it.
    std::function<void()> onChange;
    juce::StringArray options;
    int selected = 0;
    juce::ParameterAttachment attachment;
};

// A numbered rotary selector: a press on a numeral selects it, a vertical drag steps one position
// per 18 units, the wheel one position per event.
class MarkedDial : public juce::Component
{
public:
    MarkedDial (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID, juce::String title,
                juce::String caption);
    ~MarkedDial() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // Where the numeral of `position` sits, in the dial's coordinates.
    juce::Point<float> numeralCentre (int position) const;

    juce::String title;
    juce::String caption;
    int positions = 2; // the parameter's number of choices
    int selected = 0;
    int dragStartIndex = 0;
    float dragStartY = 0.0f;
    juce::ParameterAttachment attachment;

private:
    void setAsPartOfGesture (int position);

    bool gestureOpen = false; // a change gesture begun here and not yet ended
};

// A stomp switch that toggles its parameter on press; its drawing does not show the state.
class Footswitch : public juce::Component
{
public:
    Footswitch (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID);
    ~Footswitch() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool on = false;      // the parameter is at least 0.5
    bool pressed = false; // the mouse button is held on the switch
    juce::ParameterAttachment attachment;
};
} // namespace Hardware

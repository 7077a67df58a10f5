/*
 * Draws the desk's framework widgets in the hardware look by reading each component's "style"
 * property and passing it, with the framework's down, highlighted and toggle states, to the
 * Hardware drawing functions. Each widget kind has its own fallback style: "key" for buttons,
 * "led" for toggles, "fader" for linear sliders and "black" for knobs. BoxLook keeps the
 * framework's own drawing for buttons and toggles, and adds a focus ring only when the focused
 * button sits inside a modal component.
 */
#include "Look.h"

namespace Hardware
{
namespace
{
// The widget's "style" property, or `fallback` when it is missing or empty.
juce::String styleOf (const juce::Component& component, const juce::String& fallback)
{
    // The Identifier is built once and reused on every paint.
    static const juce::Identifier style ("style");
    // A missing property yields a void var, which converts to an empty string, so missing and
    // empty styles fall back alike.
    const auto value = component.getProperties()[style].toString();
    return value.isEmpty() ? fallback : value;
}

KeyStyle keyStyle (const juce::String& style)
{
    // Any other name, including "key", draws a plain key.
    if (style == "start")
        return KeyStyle::Start;
    if (style == "stop")
        return KeyStyle::Stop;
    return KeyStyle::Key;
}

KnobStyle knobStyle (const juce::String& style)
{
    // Any other name, including "black", draws a black knob.
    if (style == "silver")
        return KnobStyle::Silver;
    if (style == "cream")
        return KnobStyle::Cream;
    return KnobStyle::Black;
}

// A button shows itself pressed while the mouse holds it down or while it is toggled on.
bool isLit (const juce::Button& button, bool down) { return down || button.getToggleState(); }
} // namespace

Look::Look()
{
    setColour (juce::TooltipWindow::textColourId, colours::label); // the value pop-up's text
    // drawBubble reads these two colours back to draw the value pop-up.
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xf0111214));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xff55585d));
    // Keys use the same legend colour on and off; drawKeyLegend gets the off colour and shows the
    // lit state itself.
    setColour (juce::TextButton::textColourOffId, colours::darkLabel);
    setColour (juce::TextButton::textColourOnId, colours::darkLabel);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto style = styleOf (button, "key");
    // A round button lights when held or toggled on; a flat one only shows hover; "start", "stop"
    // and any other style draw a key.
    if (style == "round")
        Hardware::drawRoundButton (g, w, h, isLit (button, shouldDrawButtonAsDown));
    else if (style == "flat")
        Hardware::drawFlatButton (g, w, h, shouldDrawButtonAsHighlighted);
    else
        Hardware::drawKey (g, w, h, keyStyle (style), isLit (button, shouldDrawButtonAsDown), shouldDrawButtonAsHighlighted);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto text = button.getButtonText();
    const auto style = styleOf (button, "key");
    // Round buttons carry no legend, and an empty text draws nothing.
    if (text.isEmpty() || style == "round")
        return;

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    if (style == "flat")
        Hardware::drawLabel (g, text, { w, h }, 12.0f, colours::label, juce::Justification::centred, false);
    else
        Hardware::drawKeyLegend (g, text, w, h, isLit (button, shouldDrawButtonAsDown),
                       button.findColour (juce::TextButton::textColourOffId));
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto on = button.getToggleState();
    // Style "switch" draws a lever with its caption below 34 units; any other style draws an LED
    // with the text to its right.
    if (styleOf (button, "led") == "switch")
    {
        Hardware::drawLeverSwitch (g, w, on);
        Hardware::drawLabel (g, button.getButtonText(), { 0.0f, 34.0f, w, juce::jmax (0.0f, h - 34.0f) }, 9.0f,
                   colours::dimLabel, juce::Justification::centredTop, true);
        return;
    }
    // The LED is centred 7 units from the left edge and the label starts at 17.
    Hardware::drawLed (g, { 7.0f, h * 0.5f }, on, colours::ledRed, 4.0f);
    Hardware::drawLabel (g, button.getButtonText(), { 17.0f, 0.0f, juce::jmax (0.0f, w - 17.0f), h }, 10.0f, colours::dimLabel,
               juce::Justification::centredLeft, true);
}

void Look::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>&,
                       const juce::Rectangle<float>& body)
{
    // The arrow position is ignored; only the bubble's body is drawn.
    Hardware::drawBubbleBody (g, body, bubble.findColour (juce::BubbleComponent::backgroundColourId),
                    bubble.findColour (juce::BubbleComponent::outlineColourId));
}

void Look::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                             juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Every linear slider on the desk is a vertical fader.
    const auto style = styleOf (slider, "fader") == "master" ? FaderStyle::Master : FaderStyle::Fader;
    // Only the thumb position is passed; the minimum and maximum positions and the slider style
    // are ignored.
    Hardware::drawFader (g, { (float) x, (float) y, (float) width, (float) height }, sliderPos, style);
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // With the 1.25π to 2.75π range set by makeControl, a slider at its midpoint gives 2π,
    // pointing at 12 o'clock.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    Hardware::drawKnob (g, { (float) x, (float) y, (float) width, (float) height }, angle, knobStyle (styleOf (slider, "black")));
}

// The framework uses this radius when laying out the slider's track.
int Look::getSliderThumbRadius (juce::Slider&) { return 9; }

juce::Font Look::getSliderPopupFont (juce::Slider&) { return labelFont (13.0f, true); }

namespace
{
// The corner of the framework's buttons, which the ring follows.
constexpr float boxButtonCorner = 6.0f;

// Draws the ring over the button's whole bounds, with the framework buttons' corner radius.
void ringIfFocused (juce::Graphics& g, const juce::Button& button)
{
    if (BoxLook::showsFocus (button))
        drawFocusRing (g, button.getLocalBounds().toFloat(), boxButtonCorner);
}
} // namespace

bool BoxLook::isInBox (const juce::Component& component)
{
    // Only ancestors are checked, so a modal button on its own does not count as inside a box.
    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (c->isCurrentlyModal (false))
            return true;
    return false;
}

// Passing false means only a button that itself holds the keyboard focus shows the ring, not one
// whose child holds it.
bool BoxLook::showsFocus (const juce::Button& button) { return button.hasKeyboardFocus (false) && isInBox (button); }

void BoxLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The framework background goes down first so the ring is drawn on top of it.
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                shouldDrawButtonAsDown);
    ringIfFocused (g, button);
}

void BoxLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    ringIfFocused (g, button);
}

void BoxLook::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool shouldDrawButtonAsHighlighted,
                                  bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawDrawableButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    ringIfFocused (g, button);
}
} // namespace Hardware

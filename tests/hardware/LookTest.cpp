/*
 * Tests the desk's look-and-feel by painting real JUCE sliders and buttons through Hardware::Look,
 * then comparing whole images or sampling single pixels. Each test wraps a component in a Widget,
 * which attaches its own look and, if given, a "style" property before painting. The factories
 * knob, fader, key and toggle fix sizes and values, so every pixel coordinate below depends on
 * them. Unknown, wrongly capitalised or other-kind styles must render identically to the kind's
 * default, while each listed style must differ. Further tests pin the geometry of fader caps, knob
 * pointers, key travel, legends and toggles, the look's colours, and BoxLook's match with
 * LookAndFeel_V4.
 */
#include "Hardware.h"
#include "DeskTesting.h"

#include <gtest/gtest.h>

namespace
{
using Testing::channelDistance;
using Testing::paintComponent;
using Testing::pixelAt;
using Testing::sameImages;

constexpr float pi = juce::MathConstants<float>::pi;

// A widget of the desk drawn by the look, with a style (or none).
struct Widget
{
    std::unique_ptr<juce::Component> component;
    Hardware::Look look;

    Widget (std::unique_ptr<juce::Component> c, const juce::var& style) : component (std::move (c))
    {
        component->setLookAndFeel (&look);
        // A void var, as from {}, leaves the property unset, while an empty string is still stored
        // as a style. The fallback cases check both and expect the same drawing.
        if (! style.isVoid())
            component->getProperties().set ("style", style);
    }
    // Runs before the members are destroyed. The look is declared after the component, so it dies
    // first, and without this reset the component would briefly point at a destroyed look.
    ~Widget() { component->setLookAndFeel (nullptr); }

    juce::Image paint() { return paintComponent (*component); }
};

std::unique_ptr<juce::Component> knob()
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    // This is a sweep of 1.5π, so the value 0.3 points at 1.25π + 0.3 × 1.5π = 1.7π. The Knob test
    // expects exactly 1.25π at the minimum and 2.75π at the maximum.
    s->setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    s->setRange (0.0, 1.0);
    s->setValue (0.3);
    // A 40 by 40 square puts the knob's centre at (20, 20), which the Knob test uses.
    s->setBounds (0, 0, 40, 40);
    return s;
}

std::unique_ptr<juce::Component> fader()
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    s->setRange (0.0, 1.0);
    s->setValue (0.7);
    // The width of 40 puts the cap's centre at x 20. The height of 120 gives a travel from 9 to
    // 111 under the fader test's rule of a 9-unit thumb radius at each end.
    s->setBounds (0, 0, 40, 120);
    return s;
}

std::unique_ptr<juce::Component> key()
{
    auto b = std::make_unique<juce::TextButton> ("Play");
    // A 60 by 30 key; the KeyButton test samples its middle column at x 30.
    b->setBounds (0, 0, 60, 30);
    return b;
}

std::unique_ptr<juce::Component> toggle()
{
    auto b = std::make_unique<juce::ToggleButton> ("Arm");
    b->setToggleState (true, juce::dontSendNotification);
    b->setBounds (0, 0, 70, 50);
    return b;
}

struct StyleCase
{
    const char* what;
    std::function<std::unique_ptr<juce::Component>()> make;
    juce::var style;
    juce::var reference; // the style it must look exactly like
};

// Matching is case-sensitive, as "Silver" and "Stop" show. A style belonging to another widget
// kind counts as unknown, so each case pairs such a style with the name of the kind's own default.
const StyleCase fallbackCases[] = {
    { "knob without style is black", knob, {}, "black" },
    { "knob with empty style is black", knob, "", "black" },
    { "knob with capital Silver is black", knob, "Silver", "black" },
    { "knob with a fader style is black", knob, "master", "black" },
    { "fader with a knob style is a plain fader", fader, "black", "fader" },
    { "fader without style is a plain fader", fader, {}, "fader" },
    { "button with a toggle style is a key", key, "led", "key" },
    { "button without style is a key", key, {}, "key" },
    { "button with capital Stop is a key", key, "Stop", "key" },
    { "toggle with a button style has an LED", toggle, "flat", "led" },
    { "toggle without style has an LED", toggle, {}, "led" },
};

class UnknownStyle : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P (UnknownStyle, DrawsExactlyAsTheKindsDefault)
{
    // Two separate widgets, each with its own Look, so painting one cannot affect the other.
    Widget styled (GetParam().make(), GetParam().style);
    Widget reference (GetParam().make(), GetParam().reference);
    EXPECT_TRUE (sameImages (styled.paint(), reference.paint())) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (Look, UnknownStyle, ::testing::ValuesIn (fallbackCases),
                          [] (const auto& testInfo) { return Testing::caseName (testInfo.param.what); });

TEST (LookStyles, EachListedValueDrawsDifferentlyFromTheDefault)
{
    const std::pair<std::function<std::unique_ptr<juce::Component>()>, std::vector<const char*>> kinds[] = {
        { knob, { "silver", "cream" } },
        { fader, { "master" } },
        { key, { "start", "stop", "round", "flat" } },
        { toggle, { "switch" } },
    };
    for (const auto& [make, styles] : kinds)
    {
        // The default is painted once per kind with no style property. Each listed style only has
        // to differ from it; what it draws is left to the other tests.
        const auto byDefault = Widget (make(), {}).paint();
        for (const auto* style : styles)
            EXPECT_FALSE (sameImages (Widget (make(), style).paint(), byDefault)) << style;
    }
}

// An unchecked cast, valid only for widgets built by knob() or fader().
juce::Slider& sliderOf (Widget& w) { return static_cast<juce::Slider&> (*w.component); }

// The fader's cap is 17 high, centred on the slider position; the travel is the slider's height
// less the thumb radius of 9 at each end.
TEST (Fader, CapSitsAtTheEndsOfItsTravel)
{
    Widget w (fader(), "fader");
    auto& slider = sliderOf (w);
    const float cx = 20.0f;
    // 7 units right of the centre the cap's gradient runs between its 0.6 and 1 stops.
    const auto capColour = juce::Colour (0xffc7c8c5).interpolatedWith (juce::Colour (0xff8d8e8b), (20.0f / 26.0f - 0.6f) / 0.4f);

    // At the maximum the cap is centred at 9 and spans 0.5 to 17.5. Samples at 3 and 16.5 must be
    // cap, and 113 near the bottom must be plain white.
    slider.setValue (slider.getMaximum());
    auto image = w.paint();
    EXPECT_LE (channelDistance (pixelAt (image, cx + 7, 3), capColour), 3);   // cap top at 9 - 8.5
    EXPECT_LE (channelDistance (pixelAt (image, cx + 7, 16.5f), capColour), 3);
    EXPECT_EQ (pixelAt (image, cx + 7, 113), juce::Colours::white);

    // At the minimum the centre is 120 − 9 = 111, so the cap spans 102.5 to 119.5. Samples at 103
    // and 118 fall inside it, and y 5 is now empty.
    slider.setValue (slider.getMinimum());
    image = w.paint();
    EXPECT_LE (channelDistance (pixelAt (image, cx + 7, 103), capColour), 3); // cap top at 111 - 8.5
    EXPECT_LE (channelDistance (pixelAt (image, cx + 7, 118), capColour), 3);
    EXPECT_EQ (pixelAt (image, cx + 7, 5), juce::Colours::white);
}

TEST (Fader, MasterCapIsWiderAndNoCapOutgrowsItsSlider)
{
    Widget master (fader(), "master");
    Widget plain (fader(), "fader");
    sliderOf (master).setValue (1.0);
    sliderOf (plain).setValue (1.0);
    // The master cap is 30 wide, the plain one 26 (with a shadow one unit wider each side).
    EXPECT_LE (channelDistance (pixelAt (master.paint(), 34.5f, 4), juce::Colour (0xff7a3410)), 12);
    EXPECT_EQ (pixelAt (plain.paint(), 34.5f, 4), juce::Colours::white);

    // In a slider 20 wide both caps are 18 wide.
    sliderOf (master).setSize (20, 120);
    // With centre x 10, an 18-wide cap spans 1 to 19 and its shadow reaches 20. So x 18.7 must
    // still be cap, unlike the shadow colour, and x 19.5 must be shadow for both styles.
    sliderOf (plain).setSize (20, 120);
    for (auto* w : { &master, &plain })
    {
        const auto image = w->paint();
        EXPECT_GT (channelDistance (pixelAt (image, 18.7f, 5), juce::Colour (0xff7f7f7f)), 8) << "cap";
        EXPECT_LE (channelDistance (pixelAt (image, 19.5f, 5), juce::Colour (0xff7f7f7f)), 2) << "its shadow";
    }
}

TEST (Knob, PointsAtTheStartAngleAtItsMinimumAndTheEndAngleAtItsMaximum)
{
    Widget w (knob(), "black");
    auto& slider = sliderOf (w);
    const juce::Point<float> centre (20, 20); // cap 36 across, r = 18
    for (const auto& [value, angle] : { std::pair<double, float> { 0.0, 1.25f * pi }, { 1.0, 2.75f * pi } })
    {
        slider.setValue (value);
        const auto image = w.paint();
        // Radius 12 stays inside the 18-radius cap. The pointer colour must appear along the
        // expected angle and be clearly absent a quarter turn away.
        const auto tip = Hardware::pointAt (centre, 12, angle);
        const auto elsewhere = Hardware::pointAt (centre, 12, angle + pi / 2);
        EXPECT_LE (channelDistance (pixelAt (image, tip.x, tip.y), juce::Colour (0xfff2efe6)), 8) << value;
        EXPECT_GT (channelDistance (pixelAt (image, elsewhere.x, elsewhere.y), juce::Colour (0xfff2efe6)), 100) << value;
    }
}

// Sets the state directly instead of simulating the mouse. It paints on black so gaps left by the
// sunken key top show as exact black.
juce::Image paintButton (juce::Button& b, juce::Button::ButtonState state)
{
    b.setState (state);
    return paintComponent (b, 1.0f, juce::Colours::black);
}

TEST (KeyButton, SinksWhenPressedAndWhenToggledOn)
{
    Widget w (key(), "key");
    auto& b = static_cast<juce::TextButton&> (*w.component);
    // No legend, so text cannot disturb the sampled pixels.
    b.setButtonText ({});
    // 30 high: the top stands 3 above the side and is 25 high; pressed it sinks by 2.1.
    const auto up = paintButton (b, juce::Button::buttonNormal);
    const auto down = paintButton (b, juce::Button::buttonDown);
    EXPECT_GT (pixelAt (up, 30, 1.7f).getBrightness(), 0.9f);
    // Pressed, the top sinks by 2.1, so y 1.7 lies above it and only the black background shows.
    EXPECT_EQ (pixelAt (down, 30, 1.7f), juce::Colours::black);
    EXPECT_LE (channelDistance (pixelAt (up, 30, 26.5f), juce::Colour (0xff6b6c69)), 2);
    EXPECT_GT (channelDistance (pixelAt (down, 30, 26.5f), juce::Colour (0xff6b6c69)), 40);

    // Toggled on must equal pressed exactly, with or without hover. Only when off may hovering
    // change the image.
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (sameImages (paintButton (b, juce::Button::buttonNormal), down));
    EXPECT_TRUE (sameImages (paintButton (b, juce::Button::buttonOver), down)) << "no hover highlight while lit";
    b.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (sameImages (paintButton (b, juce::Button::buttonOver), up)) << "hover highlight";
}

juce::Image buttonWithText (const juce::var& style, const juce::String& text)
{
    // A fresh widget per call, so the style and text are the only differences between compared
    // images.
    Widget w (key(), style);
    static_cast<juce::TextButton&> (*w.component).setButtonText (text);
    return w.paint();
}

TEST (ButtonLegend, KeysAreUpperCasedFlatPlatesKeepTheirCaseRoundButtonsShowNone)
{
    // Key legends are upper-cased, so "Load" and "LOAD" match, yet some text must still be drawn.
    // Flat plates keep the case, and round buttons draw no legend at all.
    EXPECT_TRUE (sameImages (buttonWithText ("key", "Load"), buttonWithText ("key", "LOAD")));
    EXPECT_FALSE (sameImages (buttonWithText ("key", "Load"), buttonWithText ("key", "")));
    EXPECT_FALSE (sameImages (buttonWithText ("flat", "Load"), buttonWithText ("flat", "LOAD")));
    EXPECT_TRUE (sameImages (buttonWithText ("round", "Load"), buttonWithText ("round", "")));
}

TEST (Toggle, ShowsItsStateByLedOrLever)
{
    Widget led (toggle(), "led");
    Widget lever (toggle(), "switch");
    auto& ledButton = static_cast<juce::Button&> (*led.component);
    auto& leverButton = static_cast<juce::Button&> (*lever.component);
    // The toggles are 50 high: the LED sits at (7, 25); the lever is centred at y 10.5 (on) or 21.5.
    const auto leverColourAt = [] (float y) { return juce::Colour (0xffeeeeee).interpolatedWith (juce::Colour (0xff999999), y / 11.0f); };

    EXPECT_EQ (pixelAt (led.paint(), 7, 25).getRed(), 255);
    EXPECT_LE (channelDistance (pixelAt (lever.paint(), 35, 10.5f), leverColourAt (5.5f)), 8);
    EXPECT_LE (channelDistance (pixelAt (lever.paint(), 35, 21.5f), juce::Colour (0xff0a0a0b)), 1);

    // Switching off swaps the lever: the gradient moves to y 21.5 and the dark colour appears at
    // 10.5. The LED turns exactly ledOff.
    ledButton.setToggleState (false, juce::dontSendNotification);
    leverButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (pixelAt (led.paint(), 7, 25), Hardware::colours::ledOff);
    EXPECT_LE (channelDistance (pixelAt (lever.paint(), 35, 21.5f), leverColourAt (5.5f)), 8);
    EXPECT_LE (channelDistance (pixelAt (lever.paint(), 35, 10.5f), juce::Colour (0xff0a0a0b)), 1);
}

TEST (LookColours, SetTheValuePopUpAndKeyLegendColours)
{
    // A look used without any component; the colours are read straight from it.
    Hardware::Look look;
    EXPECT_EQ (look.findColour (juce::TooltipWindow::textColourId), Hardware::colours::label);
    EXPECT_EQ (look.findColour (juce::BubbleComponent::backgroundColourId), juce::Colour (0xf0111214));
    EXPECT_EQ (look.findColour (juce::BubbleComponent::outlineColourId), juce::Colour (0xff55585d));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), Hardware::colours::darkLabel);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), Hardware::colours::darkLabel);
}

TEST (BoxLook, DrawsEveryButtonWithoutTheKeyboardAsTheFrameworkDoes)
{
    // The ring is all the boxes' look adds: a button without the keyboard is the framework's own.
    Hardware::BoxLook boxLook;
    juce::LookAndFeel_V4 framework;
    auto drawable = std::make_unique<juce::DrawableButton> ("up", juce::DrawableButton::ImageFitted);
    drawable->setBounds (0, 0, 30, 30);
    const std::pair<const char*, std::unique_ptr<juce::Component>> buttons[] = { { "text button", key() },
                                                                                  { "toggle", toggle() },
                                                                                  { "drawable button", std::move (drawable) } };
    for (const auto& [what, button] : buttons)
    {
        // Each button is painted first with the stock LookAndFeel_V4 and then with BoxLook, and
        // the two images must be identical.
        button->setLookAndFeel (&framework);
        const auto before = paintComponent (*button);
        button->setLookAndFeel (&boxLook);
        EXPECT_TRUE (sameImages (paintComponent (*button), before)) << what;
        button->setLookAndFeel (nullptr);
    }
}
} // namespace

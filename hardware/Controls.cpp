/*
 * Builds the desk's parameter-bound controls. makeControl sets up a framework slider and ties it
 * to its parameter with a SliderAttachment. SlideSwitch, Segmented, MarkedDial and Footswitch each
 * hold a ParameterAttachment whose callback stores the parameter's value as an index or flag and
 * repaints, and each constructor calls sendInitialUpdate so the first paint already shows the
 * current value. User input goes back through the attachment: a segment press, a numeral press, a
 * wheel step or a footswitch press is one complete gesture, while MarkedDial's drag is bracketed
 * by begin and end gesture calls tracked by gestureOpen.
 */
#include "Controls.h"

#include <cmath>

namespace Hardware
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// ParameterAttachment needs a parameter reference, so the ID must be in the tree; the assertion
// checks this in debug builds.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID)
{
    auto* parameter = parameters.getParameter (paramID);
    jassert (parameter != nullptr); // the desk binds only IDs of the parameter layout
    return *parameter;
}

// Only an AudioParameterChoice yields texts; any other parameter type or an unknown ID gives an
// empty array, which leaves SlideSwitch without legends and MarkedDial at its minimum of two
// positions.
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (paramID)))
        return choice->choices;
    return {};
}

// Of a row of `count` equal segments across `width`, selects the one under x (clamped to the row)
// as a complete gesture, unless it is selected already.
void selectSegmentAt (juce::ParameterAttachment& attachment, int selected, float x, float width, int count)
{
    // An empty row would divide the width by zero; it selects nothing.
    if (count == 0)
        return;
    // With width 120 and 3 segments each is 40 wide: x = 95 gives 2.375, so segment 2; x = -10
    // gives -0.25, which truncates to 0; x = 130 gives 3, clamped to 2.
    const auto i = juce::jlimit (0, count - 1, (int) (x / (width / (float) count)));
    // Pressing or dragging within the selected segment sends no gesture, so only real changes
    // reach the host.
    if (i != selected)
        attachment.setValueAsCompleteGesture ((float) i);
}

// The marked dial's numerals spread evenly over 280.8 degrees, centred on 12 o'clock.
float numeralAngle (int position, int positions)
{
    constexpr float sweep = 4.9008846f;
    // Needs at least two positions. With 5 positions the angles are -2.4504, -1.2252, 0, 1.2252
    // and 2.4504 radians, so the middle numeral sits at 0.
    return (float) position * sweep / (float) (positions - 1) - sweep * 0.5f;
}

// A press closer than this to a numeral's centre counts as a press on that numeral.
constexpr float numeralHitRadius = 13.0f;
// The vertical distance a drag must cover to move the dial one position.
constexpr float dragUnitsPerPosition = 18.0f;
} // namespace

//==============================================================================
std::unique_ptr<Control> makeControl (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID,
                                      juce::String title, juce::Slider::SliderStyle sliderStyle,
                                      const juce::String& styleName, juce::Component& popupParent)
{
    auto control = std::make_unique<Control>();
    control->title = std::move (title);
    auto& slider = control->slider;
    slider.setSliderStyle (sliderStyle);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // From 7:30 clockwise over 270 degrees to 4:30, stopping at both ends.
    slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    // The value pop-up appears while dragging but not on hover.
    slider.setPopupDisplayEnabled (true, false, &popupParent, 2000);
    // Look reads this property to choose between the knob finishes and the two fader kinds.
    slider.getProperties().set ("style", styleName);
    slider.setTitle (control->title);

    control->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, paramID, slider);
    // The default is stored normalised; convertFrom0to1 puts it back in the parameter's own range,
    // which the slider uses after the attachment has been made. An unknown ID leaves the slider
    // without a return value.
    if (auto* parameter = parameters.getParameter (paramID))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    return control;
}

//==============================================================================
SlideSwitch::SlideSwitch (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID,
                          juce::String title_, juce::StringArray options_)
    : title (std::move (title_)),
      options (options_.isEmpty() ? choicesOf (parameters, paramID) : std::move (options_)),
      attachment (parameterOf (parameters, paramID), [this] (float v) {
          // Values arrive in the parameter's own range, so rounding gives the choice index.
          selected = juce::roundToInt (v);
          repaint();
      })
{
    // Runs the callback once with the current value so selected is right before the first paint.
    attachment.sendInitialUpdate();
}

// A press selects the segment under the pointer just as a drag does.
void SlideSwitch::mouseDown (const juce::MouseEvent& e) { mouseDrag (e); }

void SlideSwitch::mouseDrag (const juce::MouseEvent& e)
{
    // Each segment the drag crosses sends its own complete gesture.
    selectSegmentAt (attachment, selected, e.position.x, (float) getWidth(), options.size());
}

void SlideSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    drawLabel (g, title, { 0.0f, 0.0f, w, 12.0f }, 9.5f, captionColour, juce::Justification::centredLeft, true);
    if (options.isEmpty())
        return;

    const auto n = options.size();
    // s is one segment's width; legends, slot and thumb all use segment centres at (i + 0.5) * s.
    const auto s = w / (float) n;
    for (int i = 0; i < n; ++i)
        drawLabel (g, options[i], { (float) i * s, 14.0f, s, 12.0f }, 9.0f, i == selected ? selectedColour : captionColour,
                   juce::Justification::centred, false);

    // The slot runs from 9 units left of the first position's centre to 9 right of the last's.
    g.setColour (white (0x1f));
    // A faint highlight one unit below the dark slot. With w = 120 and 3 options, s = 40 and the
    // slot spans x = 11 to 109.
    g.fillRoundedRectangle (box (s * 0.5f - 9.0f, 33.0f, w - s + 18.0f, 11.0f), 2.0f);
    g.setColour (juce::Colour (0xff050505));
    g.fillRoundedRectangle (box (s * 0.5f - 9.0f, 32.0f, w - s + 18.0f, 11.0f), 2.0f);

    // The 16-unit thumb is centred on the selected segment: with s = 40 and selected 1 it starts
    // at x = 52.
    const auto tx = ((float) selected + 0.5f) * s - 8.0f;
    // The thumb's shadow lies 2 units below the thumb itself.
    g.setColour (black (0x99));
    g.fillRoundedRectangle (tx, 30.0f, 16.0f, 19.0f, 2.0f);
    // A horizontal gradient, darker at both edges and brightest at 40 percent of the width.
    juce::ColourGradient thumb (juce::Colour (0xff7d7e7b), tx, 0.0f, juce::Colour (0xff7d7e7b), tx + 16.0f, 0.0f, false);
    thumb.addColour (0.4, juce::Colour (0xfff2f2f0));
    thumb.addColour (0.6, juce::Colour (0xffc7c8c5));
    g.setGradientFill (thumb);
    g.fillRoundedRectangle (tx, 28.0f, 16.0f, 19.0f, 2.0f);
}

//==============================================================================
Segmented::Segmented (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID,
                      juce::StringArray options_)
    : options (std::move (options_)),
      attachment (parameterOf (parameters, paramID), [this] (float v) {
          selected = juce::roundToInt (v);
          repaint();
          // This also runs during the constructor's initial update, when onChange is still empty,
          // so it is tested first.
          if (onChange)
              onChange();
      })
{
    attachment.sendInitialUpdate();
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    // Only presses select; Segmented has no drag handling.
    selectSegmentAt (attachment, selected, e.position.x, (float) getWidth(), options.size());
}

void Segmented::paint (juce::Graphics& g)
{
    if (options.isEmpty())
        return;

    const auto n = options.size();
    const auto s = (float) getWidth() / (float) n;
    // The clamps keep sizes non-negative on very small components; each segment leaves one unit of
    // gap on either side.
    const auto sw = juce::jmax (0.0f, s - 2.0f);
    const auto sh = juce::jmax (0.0f, (float) getHeight() - 2.0f);
    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) i * s + 1.0f;
        g.setColour (juce::Colours::black);
        // A black base at y = 2: raised segments sit at y = 0 and show two units of it below,
        // pressed ones at y = 1 show one.
        g.fillRoundedRectangle (x, 2.0f, sw, sh, 2.0f);

        // The pressed segment sits one unit lower, lit amber; the others stand raised.
        const bool pressed = i == selected;
        const auto y = pressed ? 1.0f : 0.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (pressed ? 0xfff0b65a : 0xff3a3b3f), 0.0f, 0.0f,
                                                 juce::Colour (pressed ? 0xffc98a2e : 0xff222326), 0.0f, sh, false));
        g.fillRoundedRectangle (x, y, sw, sh, 2.0f);
        drawLabel (g, options[i], { x, y, sw, sh }, 8.5f, juce::Colour (pressed ? 0xff1b1408 : 0xffb9bcc0),
                   juce::Justification::centred, true);
    }
}

//==============================================================================
MarkedDial::MarkedDial (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID,
                        juce::String title_, juce::String caption_)
    : title (std::move (title_)),
      caption (std::move (caption_)),
      positions (juce::jmax (2, choicesOf (parameters, paramID).size())),
      attachment (parameterOf (parameters, paramID), [this] (float v) {
          selected = juce::roundToInt (v);
          repaint();
      })
{
    attachment.sendInitialUpdate();
}

MarkedDial::~MarkedDial()
{
    // A dial taken away in the middle of a drag still closes its gesture.
    if (gestureOpen)
        attachment.endGesture();
}

juce::Point<float> MarkedDial::numeralCentre (int position) const
{
    const auto w = (float) getWidth();
    // Uses the same centre, 2 units below the middle, and radius, 0.36 of the width, as paint, so
    // hits match the drawn numerals.
    return pointAt ({ w * 0.5f, (float) getHeight() * 0.5f + 2.0f }, 0.36f * w, numeralAngle (position, positions));
}

void MarkedDial::mouseDown (const juce::MouseEvent& e)
{
    // Drag steps are measured from the press point and from the value at the press.
    dragStartY = e.position.y;
    dragStartIndex = selected;

    // Where two numerals are both in reach, the lower one wins.
    for (int i = 0; i < positions; ++i)
    {
        // The search runs upward from 0 and returns at the first hit, so no gesture is left open
        // after a numeral press.
        if (numeralCentre (i).getDistanceFrom (e.position) < numeralHitRadius)
        {
            if (i != selected)
                attachment.setValueAsCompleteGesture ((float) i);
            // A drag that follows the press steps from the numeral just chosen.
            dragStartIndex = i;
            return;
        }
    }
    // A press away from the numerals opens a gesture that mouseUp or the destructor closes.
    attachment.beginGesture();
    gestureOpen = true;
}

void MarkedDial::mouseDrag (const juce::MouseEvent& e)
{
    // Upward movement gives positive steps. A 40-unit rise is 2.22, so 2 steps; 27 units is 1.5,
    // which rounds to 2.
    const auto steps = juce::roundToInt ((dragStartY - e.position.y) / dragUnitsPerPosition);
    // Clamped to the dial's range, so dragging past either end stays on the first or last
    // position.
    const auto i = juce::jlimit (0, positions - 1, dragStartIndex + steps);
    if (i != selected)
        setAsPartOfGesture (i);
}

void MarkedDial::setAsPartOfGesture (int position)
{
    // A press on a numeral completed its own gesture; a drag that follows opens one of its own.
    if (! gestureOpen)
    {
        attachment.beginGesture();
        gestureOpen = true;
    }
    attachment.setValueAsPartOfGesture ((float) position);
}

void MarkedDial::mouseUp (const juce::MouseEvent&)
{
    // Ends only the gesture this press began: a press on a numeral leaves none open.
    if (gestureOpen)
    {
        attachment.endGesture();
        gestureOpen = false;
    }
}

void MarkedDial::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One position per event whatever its size; the reversed flag is not consulted.
    const auto d = std::abs (wheel.deltaX) < std::abs (wheel.deltaY) ? wheel.deltaY : -wheel.deltaX;
    // Near-zero events, such as the tail of a momentum scroll, change nothing.
    if (std::abs (d) < 0.0001f)
        return;
    const auto i = juce::jlimit (0, positions - 1, selected + (d > 0.0f ? 1 : -1));
    if (i != selected)
        attachment.setValueAsCompleteGesture ((float) i);
}

void MarkedDial::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    drawLabel (g, title, { 0.0f, 0.0f, w, 14.0f }, 9.5f, colours::red, juce::Justification::centred, true);
    drawLabel (g, caption, { 0.0f, h - 14.0f, w, 14.0f }, 8.0f, juce::Colour (0xff9b9a96), juce::Justification::centred,
               true);

    for (int i = 0; i < positions; ++i)
    {
        const auto p = numeralCentre (i);
        // Numerals are labelled from 1; the selected one is drawn white.
        drawLabel (g, juce::String (i + 1), { p.x - 11.0f, p.y - 9.0f, 22.0f, 18.0f }, 14.0f,
                   i == selected ? juce::Colours::white : colours::red, juce::Justification::centred, true);
    }

    const juce::Point<float> c (w * 0.5f, h * 0.5f + 2.0f);
    const auto r = 0.36f * w;
    g.setColour (juce::Colour (0xff141416));
    // A dark well 5 units larger than the knob on every side, with a faint rim drawn one unit
    // lower.
    g.fillEllipse (c.x - r * 0.5f - 5.0f, c.y - r * 0.5f - 5.0f, r + 10.0f, r + 10.0f);
    g.setColour (white (0x1a));
    g.drawEllipse (c.x - r * 0.5f - 5.0f, c.y - r * 0.5f - 4.0f, r + 10.0f, r + 10.0f, 1.0f);

    // The knob points at the same angle as the selected numeral.
    drawKnob (g, { c.x - r * 0.5f, c.y - r * 0.5f, r, r }, numeralAngle (selected, positions), KnobStyle::Black);
}

//==============================================================================
Footswitch::Footswitch (juce::AudioProcessorValueTreeState& parameters, const juce::String& paramID)
    : attachment (parameterOf (parameters, paramID), [this] (float v) {
          // Anything from 0.5 upward counts as on.
          on = v >= 0.5f;
          repaint();
      })
{
    attachment.sendInitialUpdate();
}

void Footswitch::mouseDown (const juce::MouseEvent&)
{
    // The switch toggles on the press, not on the release.
    pressed = true;
    // Sends the opposite of the stored state; the new on value comes back through the attachment's
    // callback.
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    repaint();
}

void Footswitch::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void Footswitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto hb = (float) getHeight() - 2.0f;
    const auto o = pressed ? 4.0f : 1.0f; // the plate's top: lowered while held
    const auto plate = box (1.0f, o, w - 2.0f, hb - 4.0f);

    g.setColour (juce::Colour (0xff0a0a0a));
    // The base stays at y = 5 while the plate drops from 1 to 4, so a held switch hides most of
    // it.
    g.fillRoundedRectangle (box (1.0f, 5.0f, w - 2.0f, hb - 4.0f), 6.0f);
    g.setColour (juce::Colour (0xff1a1a1b));
    g.fillRoundedRectangle (plate, 6.0f);

    {
        // The saved state undoes the clip, so the stripes stay inside the plate and later drawing
        // is unclipped.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plate.toNearestInt());
        g.setColour (juce::Colour (0xff2b2b2d));
        // Stripes 3 units tall every 6 units, moving with the plate.
        for (auto y = o + 2.0f; y < o + hb - 4.0f; y += 6.0f)
            g.fillRect (1.0f, y, juce::jmax (0.0f, w - 2.0f), 3.0f);
    }

    g.setColour (white (0x26));
    // A highlight along the plate's top edge, inset 6 units at each end.
    g.drawLine (6.0f, o + 0.5f, w - 6.0f, o + 0.5f, 1.0f);
}
} // namespace Hardware

/*
 * Shows the YB-1 face: two knobs from the table, the footswitch, and a drawn two-way mode switch.
 * Two parameter attachments report the on and mode values. The constructor's initial updates and
 * every later change set `on` and `phaser` and repaint. The case, knob titles and legends go into
 * the cached face. The lamp, the switch slot and its thumb are drawn over it on every paint, so a
 * change needs no new face. `resized` drops the face and places `modeArea`, which both layers and
 * the click zone read.
 */
#include "Yb1.h"

#include "FaceParts.h"

namespace Units
{
namespace
{
// Each entry gives the knob's parameter id, its title and its bounds in the unit's own
// coordinates.
const KnobPlace knobs[] = {
    { Studio::chorusIds[Studio::ChorusParam::rate], "Rate", { 42, 24, 40, 40 } },
    { Studio::chorusIds[Studio::ChorusParam::depth], "Depth", { 118, 24, 40, 40 } },
};

constexpr juce::uint32 lettering = 0xfff4f8fb;

// The switch is small; a click on its legends, or just beside it, flips it too.
juce::Rectangle<float> clickZone (juce::Rectangle<float> modeArea)
{
    // The 34 x 16 switch becomes a 114 x 24 zone. It reaches 40 px to each side, over the inner 36
    // px of each 52 px legend.
    return modeArea.expanded (40.0f, 4.0f);
}

void drawCase (juce::Graphics& g, float w, float h)
{
    constexpr float corner = 10.0f;
    // Shadow first, then the gradient body and the sheen over it.
    Hardware::drawShadow (g, { 0.0f, 0.0f, w, h }, corner, 14.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6fb3e6), 0.0f, 0.0f, juce::Colour (0xff2c74b0), w, h,
                                             false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    const auto sheen = juce::Colours::white.withAlpha ((juce::uint8) 0x2e);
    g.setGradientFill (juce::ColourGradient (sheen, 30.0f, 0.0f, sheen.withAlpha ((juce::uint8) 0), 120.0f, 140.0f,
                                             false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    drawCaseEdge (g, { w, h }, corner, juce::Colours::white.withAlpha ((juce::uint8) 0x73), juce::Colour (0x59000000));
    Hardware::drawScrew (g, { 10.0f, 10.0f }, 0.4f);
    Hardware::drawScrew (g, { w - 10.0f, 10.0f }, 1.8f);
}

void drawThumb (juce::Graphics& g, juce::Rectangle<float> modeArea, bool phaser)
{
    // The 14 px thumb spans 2 to 16 px in from the left end for chorus, or from the right end for
    // phaser.
    const float cx = phaser ? modeArea.getRight() - 9.0f : modeArea.getX() + 9.0f;
    // Centred vertically, leaving 2 px above and below in the 16 px slot.
    const float y0 = modeArea.getCentreY() - 6.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff3f3f1), 0.0f, y0, juce::Colour (0xffa9aaa7), 0.0f,
                                             y0 + 12.0f, false));
    g.fillRoundedRectangle (cx - 7.0f, y0, 14.0f, 12.0f, 6.0f);
}
} // namespace

Yb1::Yb1 (Studio::DeskLink& studio, juce::Component& desk)
    : footswitch (studio.parameters, Studio::chorusIds[Studio::ChorusParam::on]),
      onAttachment (*studio.parameters.getParameter (Studio::chorusIds[Studio::ChorusParam::on]),
                    [this] (float v) { onChanged (v); }, nullptr),
      modeAttachment (*studio.parameters.getParameter (Studio::chorusIds[Studio::ChorusParam::mode]),
                      [this] (float v) { modeChanged (v); }, nullptr)
{
    for (const auto& place : knobs)
        addControl (makeKnob (studio.parameters, place, desk), place.bounds);

    addAndMakeVisible (footswitch);
    // Pushes the current values through the callbacks, so the lamp and thumb match the state
    // before the first paint.
    onAttachment.sendInitialUpdate();
    modeAttachment.sendInitialUpdate();
}

// The lamp and the thumb live in the layer over the cached face, so only a repaint is needed.
void Yb1::onChanged (float value)
{
    on = value >= 0.5f;
    repaint();
}

void Yb1::modeChanged (float value)
{
    phaser = value >= 0.5f;
    repaint();
}

void Yb1::resized()
{
    Unit::resized(); // a new size needs a new face
    // With a width of 200 the switch spans x 83 to 117. The face was just dropped, so the legends
    // are re-rendered around this new area.
    modeArea = { (float) getWidth() / 2.0f - 17.0f, 116.0f, 34.0f, 16.0f };
    // Inset 20 px on each side, from 84 px above the bottom to 20 px above it.
    footswitch.setBounds (20, getHeight() - 84, getWidth() - 40, 64);
}

void Yb1::mouseDown (const juce::MouseEvent& e)
{
    // Sets the opposite of the shown mode as one host gesture. `phaser` changes when the
    // attachment reports the new value.
    if (clickZone (modeArea).contains (e.position))
        modeAttachment.setValueAsCompleteGesture (phaser ? 0.0f : 1.0f);
}

void Yb1::paintFace (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    drawCase (g, w, (float) getHeight());
    drawKnobTitles (g, controls, juce::Colour (0xff1c2a3e));

    const auto colour = juce::Colour (lettering);
    // Both legends sit 4 px outside the switch, one right-aligned to its left and one left-aligned
    // to its right.
    drawLegend (g, "Chorus", { modeArea.getX() - 56.0f, modeArea.getY(), 52.0f, 16.0f }, 9.0f, colour,
                juce::Justification::centredRight);
    drawLegend (g, "Phaser", { modeArea.getRight() + 4.0f, modeArea.getY(), 52.0f, 16.0f }, 9.0f, colour,
                juce::Justification::centredLeft);
    drawUnitName (g, "YB-1", { 0.0f, 142.0f, w, 24.0f }, Hardware::italicLabelFont (20.0f, true), colour,
                  juce::Justification::centred);
    drawLegend (g, "Chorus / phaser", { 0.0f, 166.0f, w, 14.0f }, 8.5f, juce::Colour (0xffe4eef7),
                juce::Justification::centred);
}

void Yb1::paintOver (juce::Graphics& g)
{
    // The lamp sits centred at y 98, just above the switch at y 116.
    Hardware::drawLed (g, { (float) getWidth() / 2.0f, 98.0f }, on, Hardware::colours::ledRed, 4.5f);
    g.setColour (juce::Colour (0xff0d1a2a));
    // The slot is drawn here rather than in the face so the thumb always has its dark track under
    // it.
    g.fillRoundedRectangle (modeArea, 8.0f);
    drawThumb (g, modeArea, phaser);
}
} // namespace Units

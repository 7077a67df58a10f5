/*
 * Builds the HY-2 reverb unit and runs its knocking. The knobs table supplies the three knobs,
 * paintFace draws the case and jacks, and mouse presses and drags on the case become kicks sent
 * through DeskLink. Each kick restarts the shake, and tick() turns the shake into a small
 * translation of the whole component, using the time on clock() since the last kick. Because the
 * drag rules compare times from clock(), a drag can only kick again once clock() has moved on.
 */
#include "Hy2.h"

#include "FaceParts.h"

#include <cmath>

namespace Units
{
namespace
{
// Each entry pairs a reverb parameter with the title and face bounds of its knob, and the
// constructor adds the knobs in this order.
const KnobPlace knobs[] = {
    { Studio::reverbIds[Studio::ReverbParam::dwell], "Dwell", { 34, 86, 40, 40 } },
    { Studio::reverbIds[Studio::ReverbParam::tone], "Tone", { 96, 86, 40, 40 } },
    { Studio::reverbIds[Studio::ReverbParam::mix], "Mix", { 158, 86, 40, 40 } },
};

// Knocking: a click always kicks with the same strength; a drag kicks with its length, again
// whenever it has grown by more than a step, and at least every resend period while it moves, but
// never twice within the shortest gap, so the audio thread is not flooded.
constexpr float clickKick = 0.6f;
// A drag of 80 units gives the strongest kick of 1.0, and anything up to 24 units clamps to the
// weakest kick of 0.3.
constexpr float dragUnitsPerKick = 80.0f;
constexpr float weakestDragKick = 0.3f;
constexpr float strongestDragKick = 1.0f;
constexpr float dragKickStep = 0.1f;
constexpr juce::uint32 shortestGapMs = 50;
constexpr juce::uint32 resendMs = 250;

// The shake: a decaying wobble of the whole face, down and to the right and back.
constexpr double shakeSeconds = 0.35;
// At a full-strength kick the face moves at most about 2.5 units, and the envelope falls by e^-10
// per second, so it is near rest well before the 0.35 s cut-off.
constexpr double shakeUnits = 2.5;
constexpr double shakeDecay = 10.0;
constexpr double shakeRadiansPerSecond = 70.0;
constexpr float shakeDrop = 0.4f;

constexpr juce::uint32 darkLettering = 0xff3c3f43;
constexpr juce::uint32 hintGrey = 0xff5c6064;

void drawCase (juce::Graphics& g, float w, float h)
{
    constexpr float corner = 4.0f;
    Hardware::drawShadow (g, { 0.0f, 0.0f, w, h }, corner, 14.0f);
    Hardware::fillBrushed (g, { 0.0f, 0.0f, w, h }, juce::Colour (0xffe3e5e7), juce::Colour (0xff9a9ea2), false,
                           corner);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x40), 0.0f, 0.0f,
                                             juce::Colour (0x1f000000), w, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    drawCaseEdge (g, { w, h }, corner, juce::Colours::white.withAlpha ((juce::uint8) 0xcc), juce::Colour (0x4c000000));
    Hardware::drawScrew (g, { 10.0f, 10.0f }, 0.6f);
    Hardware::drawScrew (g, { w - 10.0f, 10.0f }, 2.1f);
    Hardware::drawScrew (g, { 10.0f, h - 10.0f }, 1.2f);
    Hardware::drawScrew (g, { w - 10.0f, h - 10.0f }, 0.2f);
}

void drawJack (juce::Graphics& g, juce::Point<float> centre, const char* legend)
{
    struct Ring
    {
        float radius;
        juce::uint32 colour;
    };
    // The rings are filled from largest to smallest, so each fill covers the middle of the one
    // before and leaves only a band of the earlier colour.
    const Ring rings[] = { { 11.0f, 0xffe2e4e6 }, { 8.5f, 0xff7c8085 }, { 6.5f, 0xffc9ccd0 }, { 4.0f, 0xff050505 } };
    for (const auto& ring : rings)
    {
        g.setColour (juce::Colour (ring.colour));
        g.fillEllipse (juce::Rectangle<float> (2.0f * ring.radius, 2.0f * ring.radius).withCentre (centre));
    }
    // The legend row stays at y 118 whatever centre.y is given.
    drawLegend (g, legend, { centre.x - 20.0f, 118.0f, 40.0f, 14.0f }, 9.0f, Hardware::colours::darkLabel,
                juce::Justification::centred);
}
} // namespace

Hy2::Hy2 (Studio::DeskLink& studio, juce::Component& desk)
    : link (studio)
{
    for (const auto& place : knobs)
        addControl (makeKnob (link.parameters, place, desk), place.bounds);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("HY-2 spring reverb: click the case to shake the springs");
}

void Hy2::kick (float strength)
{
    // The engine never gets a negative strength, while lastKick and shakeAmount keep the value
    // exactly as passed.
    link.kickReverb (juce::jmax (0.0f, strength));
    lastKick = strength;
    // The drag limits in mouseDrag and the shake in tick() both count from this moment.
    lastKickMs = shakeStartMs = clock();
    shakeAmount = strength;
}

void Hy2::mouseDown (const juce::MouseEvent&)
{
    kick (clickKick);
}

void Hy2::mouseDrag (const juce::MouseEvent& e)
{
    // Unsigned subtraction keeps the gap right across a wrap of the millisecond counter.
    const juce::uint32 sinceKick = clock() - lastKickMs;
    if (sinceKick < shortestGapMs)
        return;

    const float strength = juce::jlimit (weakestDragKick, strongestDragKick,
                                         (float) e.getDistanceFromDragStart() / dragUnitsPerKick);
    // Example: after a click (0.6), a 40-unit drag gives 0.5 and kicks only once more than 250 ms
    // have passed, while a 64-unit drag gives 0.8, which beats 0.7 and kicks at once.
    if (strength > lastKick + dragKickStep || sinceKick > resendMs)
        kick (strength);
}

void Hy2::tick()
{
    // Before any kick shakeAmount is 0, so d stays 0. Example at 20 ms after a click: 0.6 × 2.5 ×
    // e^-0.2 × sin 1.4 ≈ 1.21 units right and 0.48 down.
    const double t = (double) (juce::uint32) (clock() - shakeStartMs) / 1000.0;
    const double d = t < shakeSeconds
                         ? shakeAmount * shakeUnits * std::exp (-shakeDecay * t) * std::sin (shakeRadiansPerSecond * t)
                         : 0.0;
    setTransform (juce::AffineTransform::translation ((float) d, shakeDrop * (float) d));
}

void Hy2::paintFace (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    drawCase (g, w, h);

    drawUnitName (g, "HY-2", { 32.0f, 22.0f, 70.0f, 24.0f }, Hardware::labelFont (20.0f, true),
                  Hardware::colours::darkLabel, juce::Justification::centredLeft);
    drawLegend (g, "Spring reverb", { 96.0f, 27.0f, 160.0f, 16.0f }, 10.0f, juce::Colour (darkLettering),
                juce::Justification::centredLeft);
    drawLegend (g, "Knock the case to shake the springs", { 230.0f, 27.0f, 220.0f, 16.0f }, 8.0f,
                juce::Colour (hintGrey), juce::Justification::centredRight);
    drawKnobTitles (g, controls, Hardware::colours::darkLabel);
    // Only the jacks follow the width: they sit a fixed distance in from the right edge, while the
    // lettering keeps fixed coordinates.
    drawJack (g, { w - 96.0f, 104.0f }, "In");
    drawJack (g, { w - 50.0f, 104.0f }, "Out");
}
} // namespace Units

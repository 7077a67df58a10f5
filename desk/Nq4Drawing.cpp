/*
 * Paints the NQ-4 face and its live displays. paintFace draws the static metal, bay, rules, track
 * numbers, titles and name plates. The cassette window, counter and meters each paint themselves
 * from DeskLink values and store those values for tick(). Helpers in the unnamed namespace supply
 * the corner screws, the colour behind the opaque displays and the titles under knobs. Pure
 * functions (packs, wheels, scaleAngle, needleAngle) turn tape position, counter reading and level
 * into reel sizes, wheel digits and needle angles. The Hatch and Inspection paint functions follow
 * their open state and knob layout.
 */
#include "Nq4.h"

#include <cmath>

// The drawing of the tape deck face and its displays. The displays read the published values in
// their paint functions and keep what they drew, so that tick() can tell when to repaint them.
namespace Units
{
namespace
{
const juce::Colour faceTop { 0xff2e3034 }, faceBottom { 0xff1b1c1f };
const juce::Colour bay { 0xff45484d };
const juce::Colour rule { 0xff3d4044 };
const juce::Colour paper { 0xfff3ecda };
const juce::Colour meterInk { 0xff2a1e10 };
const juce::Colour meterRed { 0xffb02a1a };
const juce::Colour boardText { 0xffe8e2c8 };
// The 600 s side length sets the total in the status line and the fill of the reel packs.
constexpr double tapeSeconds = 600.0;
constexpr float pi = juce::MathConstants<float>::pi;

// Literals carrying escaped multi-byte characters go through this so they are read as UTF-8 rather
// than byte by byte.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::Font monospaced (float height, int style)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
}

// The four corners of `area`, `inset` in from its edges: top left, top right, bottom left, bottom right.
std::array<juce::Point<float>, 4> corners (juce::Rectangle<float> area, float inset)
{
    // The order of the corners fixes which slot value each corner screw gets in drawCornerScrews.
    const auto r = area.reduced (inset);
    return { r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight() };
}

// The screws that hold a plate, `inset` in from its corners.
void drawCornerScrews (juce::Graphics& g, juce::Rectangle<float> area, float inset)
{
    // One value per corner, in the order corners() returns them.
    const std::array<float, 4> slots { 0.6f, 2.1f, 1.2f, 0.2f };
    const auto at = corners (area, inset);
    for (size_t k = 0; k < at.size(); ++k)
        Hardware::drawScrew (g, at[k], slots[k]);
}

// The displays are opaque, so that neither the face nor the desk is painted under them whenever they
// move. Each fills the corners that its rounding leaves open with what the face shows there.
void fillOpenCorners (juce::Graphics& g, const juce::Component& display, float radius, juce::Colour behind)
{
    g.setColour (behind);
    // Each square has the side `radius` and is centred radius/2 in, so it covers the full radius ×
    // radius corner. Example: with radius 6, each corner from 0 to 6 is filled, and the display's
    // rounded fill then covers all but the open part.
    for (const auto centre : corners (display.getLocalBounds().toFloat(), radius / 2.0f))
        g.fillRect (juce::Rectangle<float> (radius, radius).withCentre (centre));
}

// The brushed metal behind a display: its colour at the display's height (the streaks, a few
// percent, are left out).
juce::Colour faceBehind (const juce::Component& display)
{
    const auto* face = display.getParentComponent();
    // A zero height or a missing parent falls back to 1, which avoids a division by zero.
    const float height = face != nullptr ? (float) juce::jmax (1, face->getHeight()) : 1.0f;
    // Example: the counter spans y 48 to 84, so its centre 66 on a 590-high face takes faceTop
    // about 11% of the way toward faceBottom.
    return faceTop.interpolatedWith (faceBottom, (float) display.getBounds().getCentreY() / height);
}

// A knob's title centred under it.
void drawTitleUnder (juce::Graphics& g, const Hardware::Control& control, float height, float size)
{
    const auto b = control.slider.getBounds().toFloat();
    // The label box is 100 wide and centred on the knob, so a title wider than the knob still
    // stays centred.
    Hardware::drawLabel (g, control.title,
                         { b.getCentreX() - 50.0f, b.getBottom() + 1.0f, 100.0f, height }, size,
                         Hardware::colours::dimLabel, juce::Justification::centred, true);
}
} // namespace

//==============================================================================
void Nq4::paintFace (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> all { 0.0f, 0.0f, w, h };
    Hardware::drawShadow (g, all, 8.0f, 14.0f);
    Hardware::fillBrushed (g, all, faceTop, faceBottom, true, 8.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.drawLine (8.0f, 1.0f, w - 8.0f, 1.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    // The screws sit 9 px in from each corner of the face.
    drawCornerScrews (g, all, 9.0f);

    g.setColour (juce::Colour (0xffefebe1));
    g.setFont (Hardware::labelFont (22.0f, true));
    g.drawText ("NQ-4", juce::Rectangle<float> (22.0f, 12.0f, 70.0f, 26.0f), juce::Justification::centredLeft, false);
    Hardware::drawLabel (g, utf8 ("Cassette four-track  \xc2\xb7  one source per track"), { 92.0f, 17.0f, 320.0f, 18.0f },
                         10.0f, Hardware::colours::dimLabel, juce::Justification::centredLeft, true);

    g.setColour (bay);
    // The bay reaches 2 px beyond cassetteBounds on each side, and the window fills its own
    // corners with this colour to match.
    g.fillRoundedRectangle (16.0f, 44.0f, 334.0f, 166.0f, 7.0f);
    g.setColour (juce::Colour (0xff18191b));
    g.drawRoundedRectangle (15.0f, 43.0f, 336.0f, 168.0f, 8.0f, 1.0f);

    const auto dim = Hardware::colours::dimLabel;
    Hardware::drawLabel (g, "Reset", { 440.0f, 76.0f, 48.0f, 12.0f }, 8.0f, dim, juce::Justification::centred, true);
    Hardware::drawLabel (g, "Rtn to 0", { 476.0f, 80.0f, 70.0f, 12.0f }, 8.0f, dim, juce::Justification::centred, true);
    Hardware::drawLabel (g, "Rec", { 566.0f, 57.0f, 30.0f, 12.0f }, 9.0f, dim, juce::Justification::centredLeft, true);
    // controls.front() is the pitch knob, the first control the constructor adds, and its title is
    // drawn here rather than in drawKnobTitles.
    drawTitleUnder (g, *controls.front(), 12.5f, 8.5f);

    g.setColour (rule);
    // This rule separates the upper deck from the strips, which begin at y 288.
    g.fillRect (18.0f, 282.0f, w - 36.0f, 1.0f);
    for (int t = 0; t < (int) strips.size(); ++t)
    {
        const auto a = strips[(size_t) t].area.toFloat();
        g.setColour (rule);
        // A 1 px rule at each strip's right edge divides the strips, including after the fourth,
        // before the master section.
        g.fillRect (a.getRight() - 1.0f, 290.0f, 1.0f, 286.0f);
        g.setColour (juce::Colour (0xffd5d2ca));
        g.setFont (monospaced (15.0f, juce::Font::bold));
        g.drawText (juce::String (t + 1), juce::Rectangle<float> (a.getX(), 290.0f, a.getWidth(), 18.0f),
                    juce::Justification::centred, false);
        drawPlate (g, t);
    }

    drawKnobTitles (g);
    Hardware::drawLabel (g, "Master", { 490.0f, 292.0f, 112.0f, 16.0f }, 10.0f, Hardware::colours::amber,
                         juce::Justification::centred, true);
}

void Nq4::drawPlate (juce::Graphics& g, int track) const
{
    const auto plate = plateArea (track);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    // A darker copy 1.5 px lower under the paper gives the plate a shadow.
    g.fillRect (plate.translated (0.0f, 1.5f));
    g.setColour (paper);
    g.fillRect (plate);

    // The name under an open pen is left out: the pen's editor shows it while the user writes.
    if (pen.covers (plate.toNearestInt()))
        return;
    g.setColour (Hardware::colours::ink);
    g.setFont (handwriting (16.0f));
    // The text is fitted to one line and may be squeezed to 70% of its width before it is cut
    // short.
    g.drawFittedText (plateText (track), plate.toNearestInt().reduced (3, 0), juce::Justification::centred, 1, 0.7f);
}

void Nq4::drawKnobTitles (juce::Graphics& g) const
{
    // The strips' knobs (the level faders carry no title), then monitor and the two live sends.
    const size_t firstStrip = 1, lastStrip = 24;
    for (size_t i = firstStrip; i <= lastStrip && i < controls.size(); ++i)
        if (controls[i]->slider.isRotary())
            drawTitleUnder (g, *controls[i], 12.0f, 8.0f);
    // With master last, size() - 4 to size() - 2 pick the monitor and the two live sends. Example:
    // 29 controls give indices 25, 26 and 27.
    for (size_t i = controls.size() - 4; i < controls.size() - 1; ++i)
        drawTitleUnder (g, *controls[i], 12.0f, 8.0f);
}

void Nq4::paintOver (juce::Graphics& g)
{
    // The LED is read from the transport at each paint here rather than in paintFace, so it is
    // never kept in the cached face.
    Hardware::drawLed (g, recLed.getCentre(), recordLedLit(), Hardware::colours::ledRed, 4.0f);
}

//==============================================================================
juce::String Nq4::Cassette::status() const
{
    // The transport state's value is used as the index, so these names must follow the order of
    // TransportState, and the clamp keeps any other value within the array.
    static const std::array<const char*, 5> stateNames { "Stopped", "Play", "Record", "Fast forward", "Rewind" };
    // Paused is shown in place of whatever the transport state is.
    const juce::String state = link.displayPaused()
                                   ? "Paused"
                                   : stateNames[(size_t) juce::jlimit (0, 4, (int) link.displayTransport())];
    return state + "   " + minutes (link.positionSeconds()) + " / " + minutes (tapeSeconds);
}

juce::String Nq4::Cassette::recordedTo() const
{
    // The recorded length is divided by TapeDeck::tapeRate to give seconds for minutes(), and a
    // length of 0 gives an empty text.
    const double recorded = (double) link.recordedLength() / Studio::TapeDeck::tapeRate;
    return recorded > 0.0 ? "recorded to " + minutes (recorded) : juce::String();
}

juce::String Nq4::Cassette::label() const
{
    return link.sheetTitle() + utf8 ("  \xc2\xb7  side A");
}

bool Nq4::Cassette::changed() const
{
    // The recorded length and the title change without the tape moving when a tape is loaded or
    // blanked at position 0, or when the sheet is retitled.
    return std::abs (link.positionSeconds() - shownPosition) > 0.003 || status() != shownStatus
           || recordedTo() != shownRecordedTo || label() != shownLabel;
}

Nq4::Cassette::Packs Nq4::Cassette::packs (double positionSeconds)
{
    // The position is clamped to the side's length before the fraction is taken, so the radii stay
    // within 10 to 24.
    const auto f = (float) juce::jlimit (0.0, 1.0, positionSeconds / tapeSeconds);
    // Together the two radii always come to 34. Example: at 150 s, f is 0.25, so the left pack is
    // 20.5 and the right 13.5.
    return { 10.0f + 14.0f * (1.0f - f), 10.0f + 14.0f * f };
}

namespace
{
void drawReel (juce::Graphics& g, juce::Point<float> c, float packRadius, float angle)
{
    g.setColour (juce::Colour (0xff3e2d20));
    g.fillEllipse (juce::Rectangle<float> (2.0f * packRadius, 2.0f * packRadius).withCentre (c));
    g.setColour (juce::Colour (0xb25a4330));
    // For packs under 2 units the ring's size is held at 0 rather than going negative.
    const float ring = juce::jmax (0.0f, 2.0f * packRadius - 4.0f);
    g.drawEllipse (juce::Rectangle<float> (ring, ring).withCentre (c), 1.0f);

    g.setColour (juce::Colour (0xff0a0a0a));
    g.drawEllipse (juce::Rectangle<float> (32.0f, 32.0f).withCentre (c), 2.0f);
    g.setColour (juce::Colour (0xffefefef));
    g.fillEllipse (juce::Rectangle<float> (17.0f, 17.0f).withCentre (c));

    g.setColour (juce::Colour (0xff2a2a2a));
    for (int k = 0; k < 6; ++k)
        g.fillRect (juce::Rectangle<float> (2.4f, 4.0f).withCentre (Hardware::pointAt (c, 6.0f, angle + (float) k * pi / 3.0f)));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (c));
}
} // namespace

void Nq4::Cassette::paint (juce::Graphics& g)
{
    const double position = link.positionSeconds();
    // The values are stored before drawing, and are the same ones changed() compares, so the next
    // tick only repaints after they move.
    shownPosition = position;
    shownStatus = status();
    shownRecordedTo = recordedTo();
    shownLabel = label();

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The window sits in the bay, so its open corners take the bay's colour.
    fillOpenCorners (g, *this, 6.0f, bay); // the window sits in the bay
    g.setColour (juce::Colour (0xff060607));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2c2c2e), 14.0f, juce::Colour (0xff161617), 134.0f));
    g.fillRoundedRectangle (20.0f, 14.0f, w - 40.0f, 120.0f, 8.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
    g.drawRoundedRectangle (21.0f, 15.0f, w - 42.0f, 118.0f, 8.0f, 1.0f);

    g.setColour (paper);
    g.fillRoundedRectangle (34.0f, 22.0f, w - 68.0f, 24.0f, 2.0f);
    g.setColour (juce::Colour (0xffc94a3a));
    g.fillRect (34.0f, 41.0f, w - 68.0f, 2.0f);
    g.setColour (Hardware::colours::ink);
    g.setFont (handwriting (17.0f));
    g.drawText (shownLabel, juce::Rectangle<float> (42.0f, 22.0f, w - 76.0f, 20.0f), juce::Justification::centredLeft,
                true);

    g.setColour (juce::Colour (0x59785f46));
    g.fillRoundedRectangle (w / 2.0f - 80.0f, 58.0f, 160.0f, 52.0f, 6.0f);

    const auto radii = packs (position);
    // Both reels turn 2.4 radians for each second of tape and share one angle.
    const auto angle = (float) (2.4 * position);
    drawReel (g, { w / 2.0f - 74.0f, 84.0f }, radii.left, angle);
    drawReel (g, { w / 2.0f + 74.0f, 84.0f }, radii.right, angle);

    juce::Path glare;
    glare.addQuadrilateral (0.0f, 0.0f, 0.42f * w, 0.0f, 0.22f * w, h, 0.0f, h);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillPath (glare);
    g.setColour (juce::Colour (0x401e2830));
    // The glare and a dark tint go over everything drawn so far, but under the status texts drawn
    // next.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colour (0xffd8b46a));
    g.setFont (monospaced (11.0f, juce::Font::plain));
    g.drawText (shownStatus, juce::Rectangle<float> (10.0f, h - 22.0f, w - 20.0f, 22.0f), juce::Justification::centredLeft,
                true);
    // The recorded-to text shares the status row but is right-aligned, so the two read from
    // opposite ends.
    g.drawText (shownRecordedTo, juce::Rectangle<float> (0.0f, h - 22.0f, w - 10.0f, 22.0f),
                juce::Justification::centredRight, false);
}

//==============================================================================
std::array<Nq4::Counter::Wheel, 3> Nq4::Counter::wheels (double counterSeconds)
{
    // fmod keeps the sign, so a negative reading is moved up by 1000. Example: -3.5 becomes 996.5,
    // which shows 9, 9, 6 with the units wheel half rolled.
    double v = std::fmod (counterSeconds, 1000.0);
    if (v < 0.0)
        v += 1000.0;
    const double whole = std::floor (v);
    const auto digit = [] (double x) { return (int) std::fmod (std::trunc (x), 10.0); };
    // The tens and hundreds turn only while the wheel below them rolls over from 9 to 0.
    return { { { digit (v / 100.0), std::max (0.0, std::fmod (v, 100.0) - 99.0) },
               { digit (v / 10.0), std::max (0.0, std::fmod (v, 10.0) - 9.0) },
               { digit (whole), v - whole } } };
}

void Nq4::Counter::paint (juce::Graphics& g)
{
    // This value is the one tick() compares with the live reading.
    shownCount = link.counterSeconds();
    const auto w = (float) getWidth(), h = (float) getHeight();
    fillOpenCorners (g, *this, 3.0f, faceBehind (*this));
    g.setColour (juce::Colour (0xff0a0a0b));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    const float hh = juce::jmax (0.0f, h - 6.0f);
    // The inner width, less a 3 px margin on each side, is split into three equal windows, and
    // jmax keeps the size at 0 or more on tiny bounds.
    const float cw = juce::jmax (0.0f, w - 6.0f) / 3.0f;
    // The drum is lightest between 40% and 60% of its height, so each wheel looks round.
    juce::ColourGradient drum (juce::Colour (0xffa9a59b), 0.0f, 3.0f, juce::Colour (0xffa9a59b), 0.0f, 3.0f + hh, false);
    drum.addColour (0.4, juce::Colours::white);
    drum.addColour (0.6, juce::Colours::white);
    g.setFont (monospaced (0.78f * hh, juce::Font::bold));

    const auto shown = wheels (shownCount);
    for (int k = 2; k >= 0; --k)
    {
        const auto& wheel = shown[(size_t) k];
        const juce::Rectangle<float> window { 4.0f + (float) k * cw, 3.0f, cw - 2.0f, hh };
        const float offset = (float) wheel.roll * hh;
        juce::Graphics::ScopedSaveState saved (g);
        // The clip and state are reset for each wheel by the ScopedSaveState, so digits sliding
        // out of one window never show in the next.
        g.reduceClipRegion (window.toNearestInt());
        g.setGradientFill (drum);
        g.fillRect (window);
        g.setColour (juce::Colour (0xff111111));
        // The shown digit moves up by roll × height while the next digit comes up from below, and
        // at roll 1 the next digit fills the window.
        g.drawText (juce::String (wheel.digit), window.translated (0.0f, -offset), juce::Justification::centred, false);
        g.drawText (juce::String ((wheel.digit + 1) % 10), window.translated (0.0f, hh - offset),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
float Nq4::VuMeter::scaleAngle (float dB)
{
    if (dB < -20.0f)
        return -0.75f;
    // Readings from -20 to +3 dB map linearly onto -0.75 to +0.75 radians, and anything above +3
    // stays at the right stop. Example: 0 dB gives 20 × 1.5 / 23 - 0.75 ≈ 0.554.
    return (std::min (dB, 3.0f) + 20.0f) * 1.5f / 23.0f - 0.75f;
}

float Nq4::VuMeter::needleAngle (float level)
{
    // The strips' levels sit at -18 dBFS for 0 VU.
    const float dB = level > 0.0f ? std::max (20.0f * std::log10 (level), -60.0f) + 18.0f : -42.0f;
    return scaleAngle (dB);
}

void Nq4::VuMeter::paint (juce::Graphics& g)
{
    shownLevel = level();
    const auto w = (float) getWidth(), h = (float) getHeight();
    fillOpenCorners (g, *this, 3.0f, faceBehind (*this));

    juce::ColourGradient glow (juce::Colour (0xffffe3a0), w / 2.0f, h, juce::Colour (0xffc8923a), 0.0f, 0.0f, true);
    glow.addColour (0.55, juce::Colour (0xfff1c56a));
    g.setGradientFill (glow);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    // The pivot sits below the meter's bottom edge, so only the upper part of each arc and of the
    // needle falls inside the bounds.
    const juce::Point<float> pivot { w / 2.0f, 1.2f * h };
    const auto arc = [&] (float radius, float from, float to, float thickness, juce::Colour colour)
    {
        juce::Path p;
        p.addCentredArc (pivot.x, pivot.y, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, juce::PathStrokeType (thickness));
    };
    const float scaleRadius = 0.92f * 0.82f * h;
    arc (scaleRadius, -0.75f, 0.75f, 1.0f, meterInk);
    // The red arc runs from 0 VU to the right stop, slightly outside the scale arc.
    arc (0.84f * 0.92f * h, scaleAngle (0.0f), 0.75f, 2.5f, meterRed);

    for (const float dB : { -20.0f, -10.0f, -7.0f, -5.0f, -3.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f })
    {
        const float a = scaleAngle (dB);
        g.setColour (dB > 0.0f ? meterRed : meterInk);
        // The ticks run outward from the scale arc, and the 0 dB tick is drawn thicker.
        g.drawLine (juce::Line<float> (Hardware::pointAt (pivot, scaleRadius, a), Hardware::pointAt (pivot, 0.9f * 0.92f * h, a)),
                    dB == 0.0f ? 1.6f : 1.0f);
    }

    const juce::Rectangle<float> legends { 5.0f, 3.0f, w - 10.0f, h - 6.0f };
    Hardware::drawLabel (g, juce::String (track + 1), legends, 8.0f, meterInk, juce::Justification::bottomLeft, true);
    Hardware::drawLabel (g, "VU", legends, 7.0f, meterInk, juce::Justification::bottomRight, true);

    // The needle uses the level just stored in shownLevel, so what is drawn is exactly what tick()
    // compares against.
    const float needle = needleAngle (shownLevel);
    g.setColour (juce::Colour (0xff111111));
    g.drawLine (juce::Line<float> (Hardware::pointAt (pivot, 0.25f * 0.92f * h, needle), Hardware::pointAt (pivot, 0.92f * 0.92f * h, needle)),
                1.3f);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 0.0f,
                                                       juce::Colours::transparentBlack, 10.0f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (juce::Colour (0xff0b0b0b));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 3.0f, 2.0f);
}

//==============================================================================
void Nq4::Hatch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3c40), 0.0f, 0.0f, juce::Colour (0xff1d1e21), w, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colour (0xff55585d));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
    // The screws sit 7 px in from each corner of the hatch.
    drawCornerScrews (g, getLocalBounds().toFloat(), 7.0f);

    // Both lines of text change with `open`, so hatchClicked repaints the hatch after each flip.
    Hardware::drawLabel (g, open ? utf8 ("Inspection  \xc2\xb7  open") : juce::String ("Inspection"),
                         { 0.0f, 6.0f, w, juce::jmax (0.0f, 0.55f * h - 6.0f) }, 9.0f, Hardware::colours::dimLabel,
                         juce::Justification::centred, true);
    Hardware::drawLabel (g,
                         open ? juce::String ("Click to screw it shut again")
                              : utf8 ("VR1-VR7  \xc2\xb7  no user serviceable parts"),
                         { 0.0f, h / 2.0f, w, juce::jmax (0.0f, h / 2.0f - 6.0f) }, 7.0f, juce::Colour (0xff6f7378),
                         juce::Justification::centred, true);
}

void Nq4::Inspection::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff1f4a2c));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colour (0xff2f6a3e));
    for (int i = 0; i < 14; ++i)
    {
        // The fourteen traces are spaced evenly across the width, each bending 26 px to the right
        // between y 70 and 96.
        const float x = (float) i * w / 14.0f + 14.0f;
        juce::Path trace;
        trace.startNewSubPath (x, 44.0f);
        trace.lineTo (x, 70.0f);
        trace.lineTo (x + 26.0f, 96.0f);
        trace.lineTo (x + 26.0f, h - 14.0f);
        g.strokePath (trace, juce::PathStrokeType (2.0f));
    }

    for (const auto& knob : knobs)
    {
        const auto b = knob->slider.getBounds().toFloat();
        g.setColour (juce::Colour (0xff11301c));
        // A dark disc 4 px wider than each slider is drawn behind the knob.
        g.fillEllipse (b.expanded (4.0f));
        // The title is drawn 6 px under the slider, in the space Inspection::resized leaves by
        // raising the knobs.
        Hardware::drawLabel (g, knob->title, { b.getCentreX() - 40.0f, b.getBottom() + 6.0f, 80.0f, 14.0f }, 9.0f,
                             boardText, juce::Justification::centred, true);
    }

    // On a short panel the heading and then the hint shrink toward 0 height rather than spilling
    // over the board.
    const float headingHeight = juce::jlimit (0.0f, 16.0f, h - 20.0f);
    const float hintHeight = juce::jlimit (0.0f, 14.0f, h - 20.0f - headingHeight);
    Hardware::drawLabel (g, "Service adjustments: transport and head", { 14.0f, 10.0f, w - 28.0f, headingHeight }, 10.0f,
                         boardText, juce::Justification::left, true);
    Hardware::drawLabel (g, "Factory settings sit low. Turn them up for a tired old deck.",
                         { 14.0f, 26.0f, w - 28.0f, hintHeight }, 10.0f, juce::Colour (0xffb9c8b0),
                         juce::Justification::left, false);

    g.setColour (juce::Colour (0xffc9b26a));
    g.drawEllipse (4.0f, 4.0f, 8.0f, 8.0f, 1.5f);
    g.drawEllipse (w - 12.0f, 4.0f, 8.0f, 8.0f, 1.5f);
}
} // namespace Units

/*
 * Paints the panel in panel units, on two layers. The static face (brushed body, wooden cheeks,
 * rods, slots, scales, wells, legends and badge) is drawn into an image once per display scale.
 * paint copies that image, then draws the moving parts over it from the component's current
 * values: tab levers, slider and traveler caps, the two switch knobs and Mode's square/pulse
 * glyph. A moving part is drawn only when its liveArea meets the clip region, so a repaint of one
 * control's area leaves the others untouched. The face's textures come from seeded generators, so
 * every redraw at a new scale gives the same streaks, grain and brushing.
 */
#include "Q580Panel.h"

#include <cmath>

// The panel's drawing: a static face painted once into a cache, and the moving parts (levers, caps,
// switches, the square/pulse glyph) painted over it from the current values.
namespace
{
using Kind = Q580PanelComponent::Kind;
using namespace Q580Panel;

// The light colour shared by the legends, the engraved glyphs and the detent dots.
const juce::Colour labelColour { 0xfff3f1ec };

// Where the live square/pulse glyph over Mode's top detent draws, its shadow included.
const juce::Rectangle<float> pulseGlyphArea { 583.0f, 30.0f, 21.0f, 16.0f };

// Indexed by tab slot, in the order of the tabs table; eight entries, one for each tab. paintTab
// uses the entry as the colour of the lever's end button.
const juce::Colour tabColours[] = {
    juce::Colour (0xfff2d40c), juce::Colour (0xfff2d40c), // Expand, Bright
    juce::Colour (0xff3cc434), juce::Colour (0xff3cc434), // Sustain, Bend
    juce::Colour (0xffe2263a),                            // Repeat
    juce::Colour (0xff2f5fe6), juce::Colour (0xff2f5fe6), juce::Colour (0xff2f5fe6), // Vibrato, Delay, Port.
};

// Alpha is a byte from 0 to 255, so 0x80 is about half opaque.
juce::Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

// The last argument false makes the gradient linear, running from colour a at p to colour b at q.
juce::ColourGradient linear (juce::Colour a, juce::Point<float> p, juce::Colour b, juce::Point<float> q)
{
    return { a, p, b, q, false };
}

// The last argument true makes the gradient radial: a at the centre p, b at the radius that
// reaches q.
juce::ColourGradient radial (juce::Colour a, juce::Point<float> p, juce::Colour b, juce::Point<float> q)
{
    return { a, p, b, q, true };
}

void fillRounded (juce::Graphics& g, juce::Colour c, juce::Rectangle<float> r, float corner)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, corner);
}

void fillRounded (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> r, float corner)
{
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r, corner);
}

// A legend centred on x, its box's top at y, with a soft shadow below right.
void label (juce::Graphics& g, const juce::String& text, float x, float y, float size, bool bold)
{
    // The font is narrowed to 92% of its width so the longer legends fit their slots.
    g.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain).withHorizontalScale (0.92f));
    // The box is 160 units wide and centred on x; its height is size + 6, so at size 15 it is 21
    // tall.
    const juce::Rectangle<float> box (x - 80.0f, y, 160.0f, size + 6.0f);
    g.setColour (black (0x73));
    // The shadow is drawn first, 0.7 right and 0.9 down, so the light text covers all of it except
    // a thin lower-right edge.
    g.drawText (text, box.translated (0.7f, 0.9f), juce::Justification::centred, true);
    g.setColour (labelColour);
    g.drawText (text, box, juce::Justification::centred, true);
}

// Glyphs are engraved like the legends: a shadow stroke below right, then the light stroke.
void strokeGlyph (juce::Graphics& g, const juce::Path& path)
{
    const juce::PathStrokeType stroke (2.0f);
    g.setColour (black (0x73));
    g.strokePath (path, stroke, juce::AffineTransform::translation (0.7f, 0.9f));
    g.setColour (labelColour);
    g.strokePath (path, stroke);
}

// The first point starts the path and each later point adds a segment, so callers pass at least
// two points.
juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    p.startNewSubPath (*points.begin());
    for (auto point = points.begin() + 1; point != points.end(); ++point)
        p.lineTo (*point);
    return p;
}

//==============================================================================
// Static face, step by step.
void paintBody (juce::Graphics& g, juce::Random& random)
{
    // The body spans x 26 to 1374, between the two 26-unit cheeks that paintCheek draws at x 0 and
    // 1374.
    juce::ColourGradient body (juce::Colour (0xff2c2827), { 26.0f, 0.0f }, juce::Colour (0xff6c6260), { 1374.0f, 0.0f }, false);
    body.addColour (0.5, juce::Colour (0xff4a4341));
    body.addColour (0.82, juce::Colour (0xff625857));
    g.setGradientFill (body);
    g.fillRect (26.0f, 0.0f, 1348.0f, 170.0f);

    // Brushing: one faint streak per row.
    for (int r = 0; r < 170; ++r)
    {
        // Each of the 170 one-unit rows gets a white or black streak at up to 3.5% opacity. The
        // generator is shared with the cheeks, so changing how many values are drawn here changes
        // their grain too.
        const auto colour = random.nextBool() ? juce::Colours::white : juce::Colours::black;
        g.setColour (colour.withAlpha (random.nextFloat() * 0.035f));
        g.fillRect (26.0f, (float) r, 1348.0f, 1.0f);
    }

    // A white sheen fades out over the top 12 units; the bottom 26 units darken towards the lower
    // edge.
    g.setGradientFill (linear (white (0x29), { 0.0f, 0.0f }, white (0), { 0.0f, 12.0f }));
    g.fillRect (26.0f, 0.0f, 1348.0f, 12.0f);
    g.setGradientFill (linear (black (0), { 0.0f, 144.0f }, black (0xcc), { 0.0f, 170.0f }));
    g.fillRect (26.0f, 144.0f, 1348.0f, 26.0f);

    // Dark 3-unit strips at both ends of the body, next to the cheeks.
    g.setColour (black (0x59));
    g.fillRect (26.0f, 0.0f, 3.0f, 170.0f);
    g.fillRect (1371.0f, 0.0f, 3.0f, 170.0f);
}

void paintCheek (juce::Graphics& g, juce::Random& random, float d)
{
    // d is the cheek's left edge: 0 for the left cheek, 1374 for the right one.
    juce::ColourGradient wood (juce::Colour (0xff4a2412), { d, 0.0f }, juce::Colour (0xff3a1c0e), { d + 26.0f, 0.0f }, false);
    wood.addColour (0.45, juce::Colour (0xff7a4024));
    g.setGradientFill (wood);
    g.fillRect (d, 0.0f, 26.0f, 170.0f);

    // Eighteen grain lines, each at a random x inside the cheek. Each runs from y 0 to 170 in
    // 10-unit steps and sways up to 1.2 units along a sine whose phase shifts with i. One line in
    // three, on average, is pale and the rest are dark.
    for (int i = 0; i < 18; ++i)
    {
        const float x = d + 26.0f * random.nextFloat();
        const auto colour = juce::Colour (random.nextInt (3) == 0 ? 0xffd89a68 : 0xff1a0a03);
        const float alpha = 0.08f + 0.14f * random.nextFloat();
        juce::Path grain;
        grain.startNewSubPath (x, 0.0f);
        for (int y = 0; y <= 170; y += 10)
            grain.lineTo (x + 1.2f * std::sin ((float) y / 23.0f + (float) i), (float) y);
        g.setColour (colour.withAlpha (alpha));
        // Stroke widths fall between 0.6 and 1.6 units.
        g.strokePath (grain, juce::PathStrokeType (0.6f + random.nextFloat()));
    }

    // The overlay lightens the top of the cheek and darkens its bottom, on top of the grain.
    g.setGradientFill (linear (white (0x1f), { 0.0f, 0.0f }, black (0x59), { 0.0f, 170.0f }));
    g.fillRect (d, 0.0f, 26.0f, 170.0f);
}

void paintRodsAndSlots (juce::Graphics& g)
{
    for (int i = 0; i < 8; ++i)
    {
        // Eight rods, 24 units apart, at x 53.5, 77.5, ... up to 221.5. Each has a dark shadow 0.5
        // to the right, under a chrome stroke from y 28 to 146.
        const float x = 53.5f + 24.0f * (float) i;
        fillRounded (g, black (0x66), { x - 1.0f, 30.0f, 3.5f, 118.0f }, 1.5f);
        fillRounded (g, linear (juce::Colour (0xfff0f0f0), { x - 1.5f, 0.0f }, juce::Colour (0xffa8a8a8), { x + 1.5f, 0.0f }),
                     { x - 1.5f, 28.0f, 3.0f, 118.0f }, 1.5f);
    }

    for (const auto& t : travelerTracks)
    {
        const auto track = t.toFloat();
        const float mid = track.getCentreY();
        // A faint highlight 1.5 units below the dark slot shows only along the slot's lower edge.
        // Both shapes are 6 units tall and centred on the track's middle, whatever the track's own
        // height.
        fillRounded (g, white (0x1f), { track.getX(), mid - 1.5f, track.getWidth(), 6.0f }, 3.0f);
        fillRounded (g, juce::Colour (0xff070606), { track.getX(), mid - 3.0f, track.getWidth(), 6.0f }, 3.0f);
    }
}

void paintSliderScales (juce::Graphics& g)
{
    for (const auto& t : sliderTracks)
    {
        const auto track = t.toFloat();
        const float cx = track.getCentreX();
        for (int i = 0; i < 8; ++i)
        {
            // Eight tick pairs are spread evenly from 6 units below the track's top to 6 units
            // above its bottom: a track 82 units tall puts them (82 - 12) / 7 = 10 units apart.
            const float ty = track.getY() + 6.0f + (track.getHeight() - 12.0f) * (float) i / 7.0f;
            // One tick on each side of the slot, from cx - 22 to cx - 6 and from cx + 6 to cx +
            // 22, leaving a 12-unit gap around it.
            for (float tx : { cx - 22.0f, cx + 6.0f })
            {
                g.setColour (black (0x59));
                g.fillRect (tx + 0.5f, ty + 0.8f, 16.0f, 2.0f);
                g.setColour (juce::Colour (0xffd9d9d6));
                g.fillRect (tx, ty, 16.0f, 2.0f);
            }
        }
        // The slot is 4 units taller than its track; the highlight under it is offset half a unit
        // right and one unit down.
        fillRounded (g, white (0x1a), { cx - 2.0f, track.getY() - 1.0f, 4.5f, track.getHeight() + 4.0f }, 2.0f);
        fillRounded (g, juce::Colour (0xff050404), { cx - 2.5f, track.getY() - 2.0f, 5.0f, track.getHeight() + 4.0f }, 2.0f);
    }
}

void paintTabWells (juce::Graphics& g)
{
    for (const auto& t : tabs)
    {
        const auto tab = t.toFloat();
        const float x = tab.getX(), y = tab.getY(), w = tab.getWidth(), h = tab.getHeight();
        // Each well is 2 units wider than its tab on both sides. The highlight sits half a unit
        // lower than the well, so only its bottom rim shows.
        fillRounded (g, white (0x1f), { x - 2.0f, y + 0.5f, w + 4.0f, h + 2.0f }, 4.0f);
        fillRounded (g, linear (juce::Colour (0xff050404), { 0.0f, y - 1.0f }, juce::Colour (0xff1c1918), { 0.0f, y + h + 1.0f }),
                     { x - 2.0f, y - 1.0f, w + 4.0f, h + 2.0f }, 4.0f);
    }
}

void paintSwitchWells (juce::Graphics& g)
{
    for (int slot = 0; slot < (int) knobs.size(); ++slot)
    {
        const auto m = knobCentre (slot);
        g.setColour (black (0x40));
        // The shadow disc is 64 wide but starts 31 left and 30 up of the centre, so it lies one
        // unit right and two down of the knob.
        g.fillEllipse (m.x - 31.0f, m.y - 30.0f, 64.0f, 64.0f);
        g.setColour (labelColour.withAlpha ((juce::uint8) 0xcc));
        for (int k = 0; k < numDetents; ++k)
            g.fillEllipse (juce::Rectangle<float> (3.2f, 3.2f).withCentre (detentPoint (slot, k, 34.0f)));
    }

    // Only Scale (slot 0) gets footage legends, at the default 62-unit distance. The box top sits
    // 10.5 above the point, half of its 21-unit height, so each legend is centred on its detent
    // point.
    const char* const feet[] = { "32'", "16'", "8'", "4'", "2'" };
    for (int k = 0; k < numDetents; ++k)
    {
        const auto p = detentPoint (0, k);
        label (g, feet[k], p.x, p.y - 10.5f, 15.0f, true);
    }
}

// Mode's waveforms; the top detent's square/pulse glyph is live (paintPulseGlyph).
void paintModeGlyphs (juce::Graphics& g)
{
    const auto sine = [] (juce::Point<float> p) {
        juce::Path path;
        path.startNewSubPath (p.x - 8.0f, p.y);
        // Twenty-four segments across 16 units make one full cycle with an amplitude of 5.5. The
        // sine is subtracted because y grows downwards, so the first half-cycle rises.
        for (int j = 1; j <= 24; ++j)
            path.lineTo (p.x - 8.0f + 16.0f * (float) j / 24.0f,
                         p.y - 5.5f * std::sin (juce::MathConstants<float>::twoPi * (float) j / 24.0f));
        return path;
    };
    const auto saw = [] (juce::Point<float> p) {
        // Two teeth over 16 units: each rises to the right, then drops straight down.
        return polyline ({ { p.x - 8.0f, p.y + 5.5f }, { p.x, p.y - 5.5f }, { p.x, p.y + 5.5f },
                           { p.x + 8.0f, p.y - 5.5f }, { p.x + 8.0f, p.y + 5.5f } });
    };
    const auto bar = [] (float x, float y) { return polyline ({ { x, y - 6.5f }, { x, y + 6.5f } }); };

    // Detents 0, 1, 3 and 4 get sine, saw, one bar and two bars; detent 2 gets no glyph here.
    strokeGlyph (g, sine (detentPoint (1, 0)));
    strokeGlyph (g, saw (detentPoint (1, 1)));
    const auto p3 = detentPoint (1, 3);
    strokeGlyph (g, bar (p3.x, p3.y));
    const auto p4 = detentPoint (1, 4);
    // The two bars stand 2.5 units either side of the detent point, 5 units apart.
    juce::Path twoBars (bar (p4.x - 2.5f, p4.y));
    twoBars.addPath (bar (p4.x + 2.5f, p4.y));
    strokeGlyph (g, twoBars);
}

void paintLegends (juce::Graphics& g)
{
    struct Legend
    {
        const char* text;
        float x, y, size;
    };
    const Legend legends[] = {
        { "Attack", 280.0f, 142.0f, 17.0f },      { "Decay", 338.0f, 142.0f, 17.0f },
        { "Scale", 448.5f, 142.0f, 17.0f },       { "Mode", 593.5f, 142.0f, 17.0f },
        { "Expand", 700.0f, 145.0f, 13.5f },      { "Bright", 751.0f, 145.0f, 13.5f },
        { "Sustain", 798.0f, 145.0f, 13.5f },     { "Bend", 847.0f, 145.0f, 13.5f },
        { "Repeat", 893.0f, 145.0f, 13.5f },      { "Vibrato", 944.0f, 145.0f, 13.5f },
        { "Delay", 993.0f, 145.0f, 13.5f },       { "Port.", 1037.0f, 145.0f, 13.5f },
        { "Rpt. rate", 1112.0f, 145.0f, 13.5f },  { "Speed", 1177.0f, 145.0f, 13.5f },
        { "Depth", 1241.0f, 145.0f, 13.5f },      { "Portamento", 1307.0f, 145.0f, 13.5f },
        { "Vibrato", 1209.0f, 127.0f, 13.5f },
    };
    // Each legend's x is its centre and its y the top of its box, as label takes them.
    for (const auto& l : legends)
        label (g, l.text, l.x, l.y, l.size, false);

    // The last "Vibrato" heads the Speed and Depth pair, between two rules.
    g.setColour (labelColour.withAlpha ((juce::uint8) 0x99));
    g.drawLine (1173.0f, 136.0f, 1191.0f, 136.0f, 1.0f);
    g.drawLine (1227.0f, 136.0f, 1245.0f, 136.0f, 1.0f);
}

void paintBadge (juce::Graphics& g)
{
    const juce::Rectangle<float> plate (1262.0f, 11.0f, 98.0f, 36.0f);
    // The plate's shadow is one unit larger than the plate and one to two units lower right.
    fillRounded (g, black (0x8c), { 1263.0f, 13.0f, 99.0f, 37.0f }, 3.5f);
    juce::ColourGradient metal (juce::Colour (0xffe4e6e8), { 1262.0f, 11.0f }, juce::Colour (0xff9da1a6), { 1360.0f, 47.0f }, false);
    metal.addColour (0.35, juce::Colour (0xffcfd2d5));
    metal.addColour (0.6, juce::Colour (0xffbfc2c6));
    fillRounded (g, metal, plate, 3.0f);

    {
        // The saved state confines the clip to the plate's brushing alone; it is restored before
        // the edges and the name are drawn.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (1263, 12, 96, 34);
        // A generator of its own with a fixed seed, so the badge's brushing never shifts the
        // body's or the cheeks' textures.
        juce::Random random (1272);
        for (float y = 11.5f; y < 47.0f; y += 0.75f)
        {
            const auto colour = random.nextBool() ? juce::Colours::white : juce::Colours::black;
            g.setColour (colour.withAlpha (0.03f + 0.05f * random.nextFloat()));
            // y advances by 0.75 but is cut to a whole unit, so some rows are hit twice and darken
            // or lighten more: 11.5, 12.25, 13.0 and 13.75 land on rows 11, 12, 13 and 13.
            g.fillRect (1262.0f, (float) (int) y, 98.0f, 1.0f);
        }
    }

    // Light lines along the top edge and the left edge catch the light from the upper left.
    g.setColour (white (0xbf));
    g.drawLine (1265.0f, 11.8f, 1357.0f, 11.8f, 1.0f);
    g.drawLine (1262.8f, 14.0f, 1262.8f, 44.0f, 1.0f);
    g.setColour (juce::Colour (0xff4a4d52));
    g.drawRoundedRectangle (plate, 3.0f, 0.9f);

    g.setFont (juce::Font (27.0f, juce::Font::bold).withExtraKerningFactor (0.04f));
    // The name is drawn three times in the same box: a light copy 0.8 up and left, a dark copy 1
    // right and 1.3 down, then the gradient face over both, so it looks stamped into the metal.
    const auto name = [&g] (float x, float y) {
        g.drawText ("Q-580", juce::Rectangle<float> (x, y, 86.0f, 32.0f), juce::Justification::centred, true);
    };
    g.setColour (white (0xcc));
    name (1267.2f, 12.2f);
    g.setColour (black (0x73));
    name (1269.0f, 14.3f);
    g.setGradientFill (linear (juce::Colour (0xff2c2d30), { 0.0f, 19.0f }, juce::Colour (0xff050505), { 0.0f, 39.0f }));
    name (1268.0f, 13.0f);
}

//==============================================================================
// Moving parts.
juce::Path knobShape()
{
    // Centred on the origin: a 48-unit disc, and a 13-wide pointer reaching 46 units straight up.
    // A rotation of 0 therefore points at twelve o'clock, matching detentAngle.
    juce::Path shape;
    shape.addEllipse (-24.0f, -24.0f, 48.0f, 48.0f);
    shape.addRoundedRectangle (-6.5f, -46.0f, 13.0f, 46.0f, 6.5f);
    return shape;
}

// The lever's chrome across its width, brightest a little left of the middle.
juce::ColourGradient shaftChrome (float left, float right)
{
    // Every stop is dimmed to 92% except the pure white at 0.28, which is the brightest band.
    juce::ColourGradient chrome (juce::Colour (0xff4a4d51).withMultipliedBrightness (0.92f), { left, 0.0f },
                                 juce::Colour (0xff3a3c40).withMultipliedBrightness (0.92f), { right, 0.0f }, false);
    chrome.addColour (0.12, juce::Colour (0xffb8bcc1).withMultipliedBrightness (0.92f));
    chrome.addColour (0.28, juce::Colour (0xfffbfcfd));
    chrome.addColour (0.42, juce::Colour (0xffc9cdd2).withMultipliedBrightness (0.92f));
    chrome.addColour (0.62, juce::Colour (0xff70747a).withMultipliedBrightness (0.92f));
    chrome.addColour (0.82, juce::Colour (0xff9ea2a8).withMultipliedBrightness (0.92f));
    return chrome;
}
} // namespace

//==============================================================================
void Q580PanelComponent::paint (juce::Graphics& g)
{
    // The cached face goes first. The moving parts follow in a fixed order (glyph, tabs, sliders,
    // knobs, travelers), so wherever they overlap the later ones are drawn on top.
    paintCachedFace (g);

    // Only what lies in the repainted areas is drawn: the timer repaints just the controls that moved.
    const auto visible = [&g] (juce::Rectangle<float> area) { return g.clipRegionIntersects (area.getSmallestIntegerContainer()); };
    const auto inClip = [&visible, this] (const Control& c) { return visible (liveArea (c)); };
    if (visible (pulseGlyphArea))
        paintPulseGlyph (g);
    for (const auto& c : controls)
        if (c.kind == Kind::Tab && inClip (c))
            paintTab (g, c.slot, tabPositions[(size_t) c.slot]);
    for (const auto& c : controls)
        if (c.kind == Kind::Slider && inClip (c))
            paintSliderCap (g, c);
    for (const auto& c : controls)
        if (c.kind == Kind::Knob && inClip (c))
            paintKnob (g, c.slot, detentAngle (knobStep (c.slot)));
    for (const auto& c : controls)
        if (c.kind == Kind::Traveler && inClip (c))
            paintTravelerCap (g, c);
}

void Q580PanelComponent::paintCachedFace (juce::Graphics& g)
{
    // The face is cached at the scale it is shown at, so a paint copies whole pixels instead of
    // resampling the panel. At a new scale the old face is stretched until the timer draws it anew.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    shownScale = scale;
    // The face already cached is still drawn at faceScale, so until it is replaced it is stretched
    // to the new scale by the transform below.
    if (scale != faceScale && ! face.isNull())
        wake(); // a tick draws the face anew once the scale has stayed

    if (face.isNull())
    {
        faceScale = scale;
        // RGB with no alpha, cleared on creation. ceil keeps the whole panel covered: at scale
        // 1.25 the height is 212.5 pixels, so the image gets 213.
        face = juce::Image (juce::Image::RGB, (int) std::ceil (1400.0f * scale), (int) std::ceil (170.0f * scale), true);
        juce::Graphics faceGraphics (face);
        // The transform lets paintFace draw in panel units and land on the image's pixels.
        faceGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintFace (faceGraphics);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); // lets the renderer copy pixels
    // Dividing by faceScale maps the image back to panel units. When faceScale equals the shown
    // scale, each image pixel falls on one screen pixel.
    g.drawImageTransformed (face, juce::AffineTransform::scale (1.0f / faceScale));
}

void Q580PanelComponent::paintFace (juce::Graphics& g)
{
    // A fixed seed, so the body's streaks and both cheeks' grain come out the same each time the
    // face is redrawn. The three calls share the generator in this order.
    juce::Random random (700);
    paintBody (g, random);
    paintCheek (g, random, 0.0f);
    paintCheek (g, random, 1374.0f);
    paintRodsAndSlots (g);
    paintSliderScales (g);
    paintTabWells (g);
    paintSwitchWells (g);
    paintModeGlyphs (g);
    paintLegends (g);
    paintBadge (g);
}

void Q580PanelComponent::paintPulseGlyph (juce::Graphics& g)
{
    // A square's high part is 8 units wide; the narrow pulse keeps only 4 of them.
    const float x = pulseOn() ? 589.5f : 593.5f;
    strokeGlyph (g, polyline ({ { 585.5f, 43.0f }, { 585.5f, 32.0f }, { x, 32.0f }, { x, 43.0f },
                                { 601.5f, 43.0f }, { 601.5f, 32.0f } }));
}

void Q580PanelComponent::paintTab (juce::Graphics& g, int tab, float position)
{
    // The lever tilts toward the viewer on a pivot at y 50: end-on at the min end, 45 degrees at max.
    const auto area = tabs[(size_t) tab].toFloat();
    // position runs from -1 to 1 and maps to a tilt of 0 to 45 degrees. At position 0, u is 0.5
    // and t is pi/8, so a = 10.5 cos t ≈ 9.70 and s = 53 sin t ≈ 20.28. At the max end, a ≈ 7.42
    // and s ≈ 37.48.
    const float u = (position + 1.0f) / 2.0f;
    const float t = juce::MathConstants<float>::pi / 4.0f * u;
    const float cx = area.getCentreX();
    constexpr float pivot = 50.0f, radius = 10.5f, length = 53.0f;
    const float a = radius * std::cos (t);
    const float s = length * std::sin (t);

    // The dark bracket from y 47 to 53 stays in place for every position.
    fillRounded (g, juce::Colour (0xff1c1a19), { cx - 12.5f, 47.0f, 25.0f, 6.0f }, 2.5f);

    {
        const juce::Graphics::ScopedSaveState state (g);
        // The clip lies one unit inside the tab's liveArea on each side, so the soft shadow never
        // reaches past what paint's clip test covers.
        g.reduceClipRegion (juce::Rectangle<float> (area.getX() - 6.0f, 39.0f, 40.0f, 78.0f).toNearestInt());
        // q falls from 53 at the min end to about 44.9 at the max end, so the shadow's offset
        // shifts only a little, from about (8.4, 13.6) to (7.4, 12.0).
        const float q = length * std::cos (t) + radius * std::sin (t);
        const float dx = 2.0f + 0.12f * q, dy = 3.0f + 0.2f * q;
        // Three translucent shapes, each 1.5 units smaller than the last, stack up to a shadow
        // that is darkest in the middle and soft at its rim.
        for (float grow : { 4.5f, 3.0f, 1.5f })
            fillRounded (g, black (0x29),
                         { cx - radius - grow + dx, pivot - grow + dy, 2.0f * radius + 2.0f * grow,
                           2.0f * radius * std::cos (t) + s + 2.0f * grow },
                         radius + grow);
    }

    // Below 0.5 units of length, which is about position -0.976 and lower, the lever is shown
    // end-on and only its end disc is drawn.
    if (s > 0.5f)
    {
        juce::Path shaft;
        // The rectangle is the visible length of the shaft; the ellipse at the pivot rounds its
        // back end, squashed to 2a tall like the front end.
        shaft.addRectangle (cx - radius, pivot + a, 2.0f * radius, s);
        shaft.addEllipse (cx - radius, pivot, 2.0f * radius, 2.0f * a);
        g.setGradientFill (shaftChrome (cx - radius, cx + radius));
        g.fillPath (shaft);

        // The tilted shaft turns away from the light near its pivot.
        juce::ColourGradient shade (juce::Colours::black.withAlpha (0.92f * u), { 0.0f, pivot },
                                    juce::Colours::transparentBlack, { 0.0f, pivot + 0.55f * s }, false);
        shade.addColour (0.18, juce::Colours::black.withAlpha (0.75f * u));
        shade.addColour (0.5, juce::Colours::black.withAlpha (0.3f * u));
        g.setGradientFill (shade);
        g.fillPath (shaft);

        g.setColour (black (0x80));
        g.drawLine (cx - radius, pivot + a, cx - radius, pivot + a + s, 0.8f);
        g.drawLine (cx + radius, pivot + a, cx + radius, pivot + a + s, 0.8f);
    }

    // The end disc sits s below the pivot, and its height of 2a shrinks as the lever tilts: 21
    // tall end-on, about 14.8 at 45 degrees.
    const juce::Rectangle<float> end (cx - radius, pivot + s, 2.0f * radius, 2.0f * a);
    juce::ColourGradient endMetal = linear (juce::Colour (0xfff4f6f8), end.getTopLeft(), juce::Colour (0xff55585d), end.getBottomRight());
    endMetal.addColour (0.45, juce::Colour (0xffb4b8bd));
    g.setGradientFill (endMetal);
    g.fillEllipse (end);
    g.setColour (black (0x99));
    g.drawEllipse (end, 0.9f);

    const auto colour = tabColours[tab];
    // f is always 15.96 wide (0.76 of 21). 4.788 is 0.3 of that width, and 3.5112 and 4.1496 are
    // 0.22 and 0.26 of it; the vertical terms are fractions of f's height, which changes with the
    // tilt.
    const auto f = end.withSizeKeepingCentre (end.getWidth() * 0.76f, end.getHeight() * 0.76f);
    g.setGradientFill (linear (juce::Colour (0xff3d3f43), f.getTopLeft(), juce::Colour (0xffe6e8eb), f.getBottomRight()));
    g.fillEllipse (f.expanded (1.2f));
    juce::ColourGradient button = radial (colour.brighter (0.35f), { f.getX() + 4.788f, f.getY() + 0.25f * f.getHeight() },
                                          colour.darker (0.55f), f.getBottomRight());
    button.addColour (0.5, colour);
    g.setGradientFill (button);
    g.fillEllipse (f);
    g.setColour (white (0x8c));
    g.fillEllipse (f.getX() + 3.5112f, f.getY() + 0.16f * f.getHeight(), 4.1496f, 0.2f * f.getHeight());
}

void Q580PanelComponent::paintKnob (juce::Graphics& g, int slot, float angle)
{
    const auto m = knobCentre (slot);
    const auto shape = knobShape();
    const auto rotation = juce::AffineTransform::rotation (angle);

    g.setColour (black (0x1c));
    // Four shadow passes, from the largest (scale 1.1, offset 6.8, 9.4) to the smallest (scale
    // 1.025, offset 3.2, 4.6), stack at low opacity. The offset is applied after the rotation, so
    // the shadow always falls down and to the right while its pointer turns with the knob.
    for (int n = 4; n >= 1; --n)
        g.fillPath (shape, juce::AffineTransform::scale (1.0f + 0.025f * (float) n)
                               .followedBy (rotation)
                               .translated (m.x + 2.0f + 1.2f * (float) n, m.y + 3.0f + 1.6f * (float) n));

    const auto placed = rotation.translated (m.x, m.y);
    // The gradient is set in panel coordinates and is not rotated, so the light stays at the upper
    // left while the skirt turns.
    juce::ColourGradient skirt = radial (juce::Colours::white, m + juce::Point<float> (-12.0f, -16.0f),
                                         juce::Colour (0xff7f8285), m + juce::Point<float> (26.0f, 30.0f));
    skirt.addColour (0.45, juce::Colour (0xffd7d9db));
    skirt.addColour (0.8, juce::Colour (0xffa3a6a9));
    g.setGradientFill (skirt);
    g.fillPath (shape, placed);
    g.setColour (juce::Colour (0xcc3a3c3f));
    g.strokePath (shape, juce::PathStrokeType (1.0f), placed);

    g.setColour (black (0x40));
    g.drawEllipse (m.x - 17.5f, m.y - 17.5f, 35.0f, 35.0f, 1.6f);
    g.setColour (white (0xb2));
    g.drawEllipse (m.x + 0.6f - 17.5f, m.y + 0.8f - 17.5f, 35.0f, 35.0f, 0.8f);

    // The blue cap stays upright while the skirt turns.
    g.setColour (juce::Colour (0xff0c2a66));
    // The dark ring and the cap are drawn without the rotation, so only the skirt's pointer shows
    // the detent.
    g.fillEllipse (juce::Rectangle<float> (29.4f, 29.4f).withCentre (m));
    juce::ColourGradient cap = radial (juce::Colour (0xff9fd2ff), m + juce::Point<float> (-5.0f, -6.0f),
                                       juce::Colour (0xff1847a6), m + juce::Point<float> (13.5f, 13.5f));
    cap.addColour (0.5, juce::Colour (0xff2f86e8));
    g.setGradientFill (cap);
    g.fillEllipse (juce::Rectangle<float> (27.0f, 27.0f).withCentre (m));
    g.setColour (white (0x8c));
    g.fillEllipse (m.x - 8.5f, m.y - 9.0f, 8.0f, 5.0f);
}

void Q580PanelComponent::paintSliderCap (juce::Graphics& g, const Control& c)
{
    const auto centre = capCentre (c);
    // The cap is 40 by 22, centred on capCentre; its shadow is one unit wider and sits 1 right and
    // 2.5 down.
    const float x0 = centre.x - 20.0f, y0 = centre.y - 11.0f;
    fillRounded (g, black (0x73), { x0 + 1.0f, y0 + 2.5f, 41.0f, 23.0f }, 5.0f);
    fillRounded (g, linear (juce::Colour (0xfff7f7f6), { 0.0f, y0 }, juce::Colour (0xff8e9093), { 0.0f, y0 + 22.0f }),
                 { x0, y0, 40.0f, 22.0f }, 5.0f);

    // The blue window is inset 4 units on every side of the cap.
    const juce::Rectangle<float> window (x0 + 4.0f, y0 + 4.0f, 32.0f, 14.0f);
    juce::ColourGradient glass = linear (juce::Colour (0xff6aa8ff), { 0.0f, window.getY() },
                                         juce::Colour (0xff2a55d8), { 0.0f, window.getY() + 14.0f });
    glass.addColour (0.5, juce::Colour (0xff1b3fc4));
    fillRounded (g, glass, window, 3.0f);
    g.setColour (white (0x73));
    g.drawLine (window.getX() + 3.0f, window.getY() + 1.5f, window.getX() + 29.0f, window.getY() + 1.5f, 1.0f);
    g.setColour (juce::Colour (0xff0e2266));
    g.drawRoundedRectangle (window, 3.0f, 0.8f);
}

void Q580PanelComponent::paintTravelerCap (juce::Graphics& g, const Control& c)
{
    const auto centre = capCentre (c);
    const float cx = centre.x, cy = centre.y;
    const bool upper = c.slot == 0;
    const bool lugs = lugsOn();
    // The grip is 40 by 40, centred on capCentre.
    const juce::Point<float> grip (cx - 20.0f, cy - 20.0f);
    // The lug stub hangs below the upper grip, left of centre, and stands above the lower one, right of
    // centre: with full-length lugs the two meet side by side, sawn off they pass.
    const float lugLength = lugs ? 9.0f : 2.0f;
    // The upper stub starts 3 units inside the grip's bottom edge, so with lugs it shows 9 units
    // below the grip: from cy + 17 to cy + 29, against the grip's bottom at cy + 20. The lower
    // stub mirrors this above the grip and to the right, from cy - 29 to cy - 17.
    const juce::Rectangle<float> stub (upper ? cx - 12.0f : cx, upper ? grip.y + 37.0f : grip.y - lugLength, 12.0f,
                                       lugLength + 3.0f);

    g.setColour (black (0x66));
    g.fillRoundedRectangle (grip.x + 2.0f, grip.y + 3.5f, 42.0f, 42.0f, 8.0f);
    // Both shadows are drawn before the stub and the grip, and the stub before the grip, so the
    // grip covers the stub's 3-unit overlap.
    g.fillRect (stub.translated (3.0f, 4.5f));

    g.setGradientFill (linear (juce::Colour (0xffe9eaeb), { stub.getX(), 0.0f }, juce::Colour (0xff76797d), { stub.getRight(), 0.0f }));
    g.fillRect (stub);
    g.setColour (juce::Colour (0xb23a3c3f));
    g.drawRect (stub, 0.8f);

    if (lugs)
    {
        // The line lies 1.5 units inside the stub's free end: the bottom for the upper cap, the
        // top for the lower one.
        const float y = upper ? stub.getY() + lugLength + 1.5f : stub.getY() + 1.5f;
        g.setColour (juce::Colour (upper ? 0xff5d6064 : 0xfff7f7f6));
        g.drawLine (stub.getX() + 1.0f, y, stub.getX() + 11.0f, y, 1.5f);
    }
    else
    {
        // Six 2-unit segments zigzag across the 12-unit free end, 0.9 and then 0.2 units in from
        // it. side points into the stub: up for the upper cap, down for the lower.
        const float e = upper ? stub.getBottom() : stub.getY();
        const float side = upper ? -1.0f : 1.0f;
        juce::Path cut;
        cut.startNewSubPath (stub.getX(), e);
        for (int i = 1; i <= 6; ++i)
            cut.lineTo (stub.getX() + 2.0f * (float) i, e + side * (i % 2 == 1 ? 0.9f : 0.2f));
        g.setColour (juce::Colour (0xffd4d6d8));
        g.strokePath (cut, juce::PathStrokeType (1.4f));
    }

    const juce::Rectangle<float> gripArea (grip.x, grip.y, 40.0f, 40.0f);
    fillRounded (g, linear (juce::Colour (0xfffbfbfa), grip, juce::Colour (0xff8a8c8f), gripArea.getBottomRight()), gripArea, 7.0f);
    fillRounded (g, linear (juce::Colour (0xffc9cbcd), grip, juce::Colour (0xfff2f2f1), gripArea.getBottomRight()),
                 gripArea.reduced (4.0f), 5.0f);
    g.setColour (juce::Colour (0xb23a3c3f));
    g.drawRoundedRectangle (gripArea, 7.0f, 1.0f);

    g.setColour (juce::Colour (0xff5a0a08));
    g.fillEllipse (cx - 14.0f, cy - 14.0f, 28.0f, 28.0f);
    juce::ColourGradient red = radial (juce::Colour (0xffff9a8c), { cx - 5.0f, cy - 6.0f }, juce::Colour (0xff8a0c0c), { cx + 12.0f, cy + 12.0f });
    red.addColour (0.5, juce::Colour (0xffe8261e));
    g.setGradientFill (red);
    g.fillEllipse (cx - 12.5f, cy - 12.5f, 25.0f, 25.0f);
    g.setColour (white (0x80));
    g.fillEllipse (cx - 8.0f, cy - 8.5f, 8.0f, 5.0f);
}

juce::Rectangle<float> Q580PanelComponent::liveArea (const Control& c) const
{
    // Everything a control can paint at any of its values, shadows and lugs included.
    const auto slot = (size_t) c.slot;
    switch (c.kind)
    {
        case Kind::Traveler:
        {
            const auto track = travelerTracks[slot].toFloat();
            const float cy = travelerCaps[slot].toFloat().getCentreY();
            // For travelers, the whole track width plus 11 units left and 25 right, and from 30
            // above to 36 below the cap's centre. The extra depth covers the upper stub's shadow,
            // which ends 33.5 below the centre.
            return { track.getX() - 11.0f, cy - 30.0f, track.getWidth() + 36.0f, 66.0f };
        }
        case Kind::Slider:
        {
            const auto track = sliderTracks[slot].toFloat();
            // For sliders, the track's height, 44 units wide around the cap's fixed x.
            return { sliderCaps[slot].toFloat().getCentreX() - 21.0f, track.getY() + 2.0f, 44.0f, 74.0f };
        }
        case Kind::Knob:
        {
            const auto m = knobCentre (c.slot);
            // The knob area reaches 60 right of and 63 below the centre, against 53 left and up,
            // to hold the shadow's offset. The pointer's scaled tip reaches about 51 units, and
            // 60.5 once shifted down.
            const juce::Rectangle<float> knob (m.x - 53.0f, m.y - 53.0f, 113.0f, 116.0f);
            // Mode owns the live square/pulse glyph over its top detent.
            return c.slot == 1 ? knob.getUnion (pulseGlyphArea) : knob;
        }
        case Kind::Tab:
            // For tabs, the band from y 38 to 118 covers the lever at every tilt, including its
            // shadow.
            return { tabs[slot].toFloat().getX() - 7.0f, 38.0f, 42.0f, 80.0f };
    }
    // Reached only for a Kind outside the four cases above.
    return {};
}

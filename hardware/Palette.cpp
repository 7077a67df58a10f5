/*
 * Shared painters for the desk's hardware, built on a few private colour and geometry helpers.
 * scaledChannels derives an LED's highlight, shade and unlit tint from one colour. The cap, key
 * and depth tables feed drawKnob, drawKey and drawKeyLegend, so a key and its legend agree on
 * where the top sits. Each painter writes only to the Graphics it is given. The one lasting state
 * is italicFont's lookup of the default family's slanted styles, made on its first call;
 * fillBrushed narrows the clip only inside a saved state, so its clip does not outlast the call.
 */
#include "Palette.h"

#include <array>
#include <cmath>

namespace Hardware
{
juce::Colour black (juce::uint8 alpha) { return juce::Colours::black.withAlpha (alpha); }
juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }

juce::Rectangle<float> box (float x, float y, float w, float h)
{
    // Callers pass sizes such as cw - 4 or topHeight - 2 that go negative on small widgets; those
    // become empty rather than flipped, so box (0, 0, -3, 5) is (0, 0, 0, 5).
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

namespace
{
// Applies `channel` to red, green and blue and keeps alpha as it was; the int cast truncates, so
// 127.9 becomes 127, and the functions used here keep every channel within 0..255.
juce::Colour scaledChannels (juce::Colour c, float (*channel) (float))
{
    const auto f = [channel] (juce::uint8 v) { return (juce::uint8) (int) channel ((float) v); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}

// 6/11 of the way to white, and half way to black: a lit LED's highlight and shade.
juce::Colour ledHighlight (juce::Colour c)
{
    // Example: a channel of 59 becomes 255 - 196 × 0.4545, about 165.9, stored as 165.
    return scaledChannels (c, [] (float v) { return 255.0f - (255.0f - v) * 0.45454544f; });
}

juce::Colour ledShade (juce::Colour c)
{
    return scaledChannels (c, [] (float v) { return v * 0.5f; });
}

juce::Colour ledUnlit (juce::Colour c)
{
    // The red LED's unlit look is the fixed ledOff colour rather than a computed one; any other
    // colour, compared exactly, is dimmed to a third per channel.
    if (c == colours::ledRed)
        return colours::ledOff;
    return scaledChannels (c, [] (float v) { return v * 0.33333334f; });
}

juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    // A negative radius collapses to an empty rectangle at the centre.
    const auto r = juce::jmax (0.0f, radius);
    return { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r };
}

// Stops at 0, 0.45 and 1 of a black or cream knob cap, its ring's alpha and its pointer colour.
struct CapColours
{
    juce::uint32 light, middle, dark;
    // Alpha of the white inner ring drawn by drawRoundCap; the pointer is the stroke drawn over
    // the cap by drawKnob.
    juce::uint8 ringAlpha;
    juce::uint32 pointer;
};

constexpr CapColours blackCap { 0xff5a5d63, 0xff25272b, 0xff0c0d0f, 0x1f, 0xfff2efe6 };
constexpr CapColours creamCap { 0xfffffaf0, 0xffe8e0cf, 0xffb9b09d, 0x40, 0xff2a241c };

void drawSilverCap (juce::Graphics& g, juce::Rectangle<float> cap)
{
    // Forty-eight slices whose brightness follows cos (4θ + 0.4) give four light and four dark
    // bands around the cap; the 0.4 turns the pattern a little off the axes.
    constexpr int slices = 48;
    const auto slice = juce::MathConstants<float>::twoPi / (float) slices;
    const juce::Colour dark (0xff8a8e91), light (0xffe9ebec);
    for (int i = 0; i < slices; ++i)
    {
        // Each slice overlaps the next a little so no seam shows.
        juce::Path p;
        p.addPieSegment (cap, (float) i * slice, (float) (i + 1) * slice + 0.01f, 0.0f);
        // Each slice's brightness is taken at its middle angle, half a slice past its start.
        const auto middle = (float) i * slice + juce::MathConstants<float>::pi / (float) slices;
        g.setColour (dark.interpolatedWith (light, 0.5f + 0.5f * std::cos (4.0f * middle + 0.4f)));
        g.fillPath (p);
    }
    // A faint white disc 0.9 r across, centred on the cap: its edge sits 0.55 r in from each side,
    // and its width is 2r - 1.1r.
    const auto r = cap.getWidth() * 0.5f;
    g.setColour (white (0x2e));
    g.fillEllipse (box (cap.getX() + 0.55f * r, cap.getY() + 0.55f * r, cap.getWidth() - 1.1f * r,
                        cap.getWidth() - 1.1f * r));
}

void drawRoundCap (juce::Graphics& g, juce::Rectangle<float> cap, const CapColours& c)
{
    const auto k = cap.getPosition();
    const auto d = cap.getWidth();
    // A radial gradient centred up and left of the cap's centre, at (0.35 d, 0.28 d), reaching the
    // dark stop at the bottom-right corner, so the cap reads as lit from the upper left.
    juce::ColourGradient fill (juce::Colour (c.light), k.x + 0.35f * d, k.y + 0.28f * d,
                               juce::Colour (c.dark), k.x + d, k.y + d, true);
    fill.addColour (0.45, juce::Colour (c.middle));
    g.setGradientFill (fill);
    g.fillEllipse (cap);
    g.setColour (white (c.ringAlpha));
    // The ring sits one unit inside the cap's edge, so its 1-unit stroke stays on the cap.
    g.drawEllipse (box (k.x + 1.0f, k.y + 1.0f, d - 2.0f, d - 2.0f), 1.0f);
}

struct KeyColours
{
    juce::uint32 top, middle, bottom, side;
};

KeyColours keyColours (KeyStyle style)
{
    // Key breaks out to the plain key colours below, which also serve any value not listed.
    switch (style)
    {
        case KeyStyle::Start: return { 0xfff0f0ee, 0xffc4c5c2, 0xffa5a6a3, 0xff545552 };
        case KeyStyle::Stop:  return { 0xffe05346, 0xffb0291d, 0xff8e1f15, 0xff4e0f09 };
        case KeyStyle::Key:   break;
    }
    return { 0xfff4f4f2, 0xffc9cac7, 0xffa8a9a6, 0xff6b6c69 };
}

// A key's top stands `side` units above its side; lit, it sinks by `press`.
struct KeyDepth
{
    float side, press;
};

KeyDepth keyDepth (float h, bool lit)
{
    // Example: h = 40 gives a side of 3.6 and, lit, a press of 2.52; below a height of about 33.3
    // the side stays at its 3-unit minimum.
    const auto side = juce::jmax (0.09f * h, 3.0f);
    return { side, lit ? 0.7f * side : 0.0f };
}
} // namespace

juce::Font labelFont (float size, bool bold)
{
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (labelKerning);
}

juce::Font italicFont (float size, bool bold)
{
    struct SlantedStyles
    {
        juce::String plain, bold;
    };
    // The family's styles never change while the program runs; look them up once.
    static const SlantedStyles styles = [] {
        // The family is read from the default Font's typeface, and the styles found for it decide
        // between Italic and Oblique.
        const auto family = juce::Font().getTypefacePtr()->getName();
        const auto available = juce::Font::findAllTypefaceStyles (family);
        const auto pick = [&available] (const char* italic, const char* oblique) {
            if (available.contains (italic))
                return juce::String (italic);
            return available.contains (oblique) ? juce::String (oblique) : juce::String();
        };
        return SlantedStyles { pick ("Italic", "Oblique"), pick ("Bold Italic", "Bold Oblique") };
    }();

    const auto& style = bold ? styles.bold : styles.plain;
    // An empty style means the family has neither name, so the framework's italic flag is used
    // instead.
    if (style.isEmpty())
        return juce::Font (size, (bold ? juce::Font::bold : juce::Font::plain) | juce::Font::italic);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, size);
}

juce::Font italicLabelFont (float size, bool bold)
{
    return italicFont (size, bold).withExtraKerningFactor (labelKerning);
}

juce::Point<float> pointAt (juce::Point<float> centre, float distance, float angle)
{
    // Angle 0 points up and π/2 to the right: pointAt (c, 10, π/2) is (c.x + 10, c.y).
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float size,
                juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (labelFont (size, bold));
    g.drawText (bold ? text.toUpperCase() : text, area, justification, false);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle)
{
    const auto c = centre;
    g.setColour (black (0x80));
    // A shadow disc one unit lower than the head, so only its lower rim shows below the 9-unit
    // head.
    g.fillEllipse (c.x - 4.5f, c.y - 3.5f, 9.0f, 9.0f);

    juce::ColourGradient head (juce::Colour (0xfff0f0f0), c.x - 1.8f, c.y - 2.25f,
                               juce::Colour (0xff4b4d50), c.x + 4.5f, c.y + 4.5f, true);
    head.addColour (0.6, juce::Colour (0xff8a8c8f));
    g.setGradientFill (head);
    g.fillEllipse (c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f);

    g.setColour (juce::Colour (0xff3a3b3d));
    // The slot runs 3.375 units each way from the centre, along `angle` and its opposite, so 6.75
    // units in all, inside the head's 4.5 radius.
    g.drawLine ({ pointAt (c, 3.375f, angle), pointAt (c, 3.375f, angle + juce::MathConstants<float>::pi) }, 1.1f);
}

void drawLed (juce::Graphics& g, juce::Point<float> centre, bool lit, juce::Colour colour, float radius)
{
    const auto body = juce::Rectangle<float> (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    if (lit)
    {
        // Three faint halos, largest first, so the glow builds up towards the body.
        g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
        for (const auto grow : { 6.0f, 4.0f, 2.0f })
            g.fillEllipse (circle (centre, radius + grow));

        // The gradient is brightest up and left of the body's centre, holds the colour itself at
        // 0.55, and shades to half brightness towards the lower right.
        juce::ColourGradient fill (ledHighlight (colour), centre.x - 0.3f * radius, centre.y - 0.35f * radius,
                                   ledShade (colour), centre.x + radius, centre.y + radius, true);
        fill.addColour (0.55, colour);
        g.setGradientFill (fill);
    }
    else
    {
        g.setColour (ledUnlit (colour));
    }
    g.fillEllipse (body);
    // Lit or not, the body gets a 1-unit black rim.
    g.setColour (juce::Colours::black);
    g.drawEllipse (body, 1.0f);
}

void drawShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float depth)
{
    g.setColour (black (0x17));
    // Six layers of the same faint black, each reaching 0.6 f beyond the sides, 0.4 f below the
    // top and 1.6 f below the bottom; the smaller layers overlap the larger, so the shadow darkens
    // towards the body. Example: depth 6 at layer 6 draws (x - 3.6, y + 2.4, w + 7.2, h + 7.2).
    for (int layer = 6; layer >= 1; --layer)
    {
        const auto f = depth * (float) layer / 6.0f;
        g.fillRoundedRectangle (box (area.getX() - 0.6f * f, area.getY() + f - 0.6f * f,
                                     area.getWidth() + 1.2f * f, area.getHeight() + 1.2f * f),
                                corner + 0.5f * f);
    }
}

void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float angle, KnobStyle style)
{
    // Example: a 74 × 100 area gives m = 74, a 70-unit cap and k = (x + 2, y + 15); the square is
    // centred in the area, then inset 2 units for the skirt and shadows.
    const auto m = juce::jmin (area.getWidth(), area.getHeight());
    const auto d = juce::jmax (0.0f, m - 4.0f);
    const juce::Point<float> k (area.getX() + (area.getWidth() - m) * 0.5f + 2.0f,
                                area.getY() + (area.getHeight() - m) * 0.5f + 2.0f);
    const auto r = d * 0.5f;
    const auto c = k + juce::Point<float> (r, r);
    const juce::Rectangle<float> cap (k.x, k.y, d, d);

    // Three shadows, each centred below the cap by twice its growth.
    g.setColour (black (0x2e));
    for (const auto grow : { 1.8f, 1.2f, 0.6f })
        g.fillEllipse (k.x - grow, k.y + grow, d + 2.0f * grow, d + 2.0f * grow);

    g.setColour (juce::Colour (style == KnobStyle::Cream ? 0xff2a241c : 0xff0a0a0b));
    // The skirt is a dark disc 1.5 units beyond the cap all round; cream knobs get their own skirt
    // colour.
    g.fillEllipse (k.x - 1.5f, k.y - 1.5f, d + 3.0f, d + 3.0f);

    juce::Colour pointer;
    if (style == KnobStyle::Silver)
    {
        drawSilverCap (g, cap);
        pointer = juce::Colour (0xff141517);
    }
    else
    {
        // Black also serves any style that is neither Silver nor Cream.
        const auto& colours = style == KnobStyle::Cream ? creamCap : blackCap;
        drawRoundCap (g, cap, colours);
        pointer = juce::Colour (colours.pointer);
    }

    g.setColour (pointer);
    // The pointer runs from 0.84 r to 0.18 r from the centre, so it never crosses the middle, and
    // is at least 1.5 units thick.
    g.drawLine ({ pointAt (c, 0.84f * r, angle), pointAt (c, 0.18f * r, angle) }, juce::jmax (1.5f, 0.13f * r));
}

void fillBrushed (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                  bool vertical, float corner)
{
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // The panel is drawn at the origin, not at area's position; only area's size is used.
    const juce::Rectangle<float> panel (0.0f, 0.0f, w, h);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillRoundedRectangle (panel, corner);

    // ScopedSaveState restores the clip when the function returns, so later drawing is not held to
    // the panel.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path outline;
    outline.addRoundedRectangle (panel, corner);
    g.reduceClipRegion (outline);

    // A top colour whose brightest channel is above half counts as light and takes stronger
    // streaks: 0.10 when vertical, 0.12 when horizontal, against 0.035 on dark panels.
    const bool light = (float) juce::jmax (top.getRed(), top.getGreen(), top.getBlue()) / 255.0f > 0.5f;
    const auto alphaLimit = light ? (vertical ? 0.10f : 0.12f) : 0.035f;

    // A fresh generator with a fixed seed: the same panel size always shows the same streaks.
    juce::Random random (1234);
    const auto streaks = vertical ? w : h;
    // One streak per whole unit, counted up from 0: a width of 10.5 gives 11 columns, the last
    // half hidden by the clip.
    for (int i = 0; (float) i < streaks; ++i)
    {
        // Each streak takes two draws, colour then alpha, so the pattern depends only on the seed
        // and the streak count.
        const auto colour = random.nextBool() ? juce::Colours::white : juce::Colours::black;
        g.setColour (colour.withAlpha (random.nextFloat() * alphaLimit));
        if (vertical)
            g.fillRect ((float) i, 0.0f, 1.0f, h);
        else
            g.fillRect (0.0f, (float) i, w, 1.0f);
    }
}

void drawFader (juce::Graphics& g, juce::Rectangle<float> travel, float capCentreY, FaderStyle style)
{
    const auto y = travel.getY();
    const auto height = travel.getHeight();
    const auto cx = travel.getCentreX();

    // Eleven pairs of ticks, long at the ends and in the middle.
    g.setColour (juce::Colour (0xff6a6d72));
    // Ticks at every tenth of the travel from its top; i = 0, 5 and 10 are the long ones.
    for (int i = 0; i <= 10; ++i)
    {
        const auto ty = y + (float) i * height / 10.0f - 0.5f;
        const bool longTick = i % 5 == 0;
        const auto length = longTick ? 7.0f : 4.0f;
        // Left ticks end at cx - 9 whatever their length (16 - 7 and 13 - 4), and right ticks
        // start at cx + 9, so both sides stand 9 units from the slot's centre.
        g.fillRect (cx - (longTick ? 16.0f : 13.0f), ty, length, 1.0f);
        g.fillRect (cx + 9.0f, ty, length, 1.0f);
    }

    // The slot, with a light edge one unit below.
    g.setColour (white (0x1a));
    // The dark slot reaches 6 units past each end of the travel; the light copy behind it, one
    // unit lower, shows only along its bottom edge.
    g.fillRoundedRectangle (box (cx - 2.5f, y - 5.0f, 5.0f, height + 12.0f), 2.0f);
    g.setColour (juce::Colour (0xff020202));
    g.fillRoundedRectangle (box (cx - 2.5f, y - 6.0f, 5.0f, height + 12.0f), 2.0f);

    const bool master = style == FaderStyle::Master;
    // The cap is 30 units wide for the master and 26 otherwise, but never wider than the travel
    // less 2, nor negative.
    const auto cw = juce::jmax (0.0f, juce::jmin (master ? 30.0f : 26.0f, travel.getWidth() - 2.0f));
    const auto x0 = cx - cw * 0.5f;
    // The 17-unit cap is centred on capCentreY; the 19-unit shadow behind it is one unit wider on
    // each side and 1.5 lower.
    const auto top = capCentreY - 8.5f;
    g.setColour (black (0x80));
    g.fillRoundedRectangle (box (x0 - 1.0f, top + 1.5f, cw + 2.0f, 19.0f), 3.0f);

    // Stops at 0, 0.4, 0.6 and 1 across the cap: grey metal, or orange for the master.
    using Stops = std::array<juce::uint32, 4>;
    const auto stops = master ? Stops { 0xff7a3410, 0xffe27a35, 0xffc55f22, 0xff7a3410 }
                              : Stops { 0xff8d8e8b, 0xffeeeeec, 0xffc7c8c5, 0xff8d8e8b };
    juce::ColourGradient body { juce::Colour (stops[0]), x0, 0.0f, juce::Colour (stops[3]), x0 + cw, 0.0f, false };
    body.addColour (0.4, juce::Colour (stops[1]));
    body.addColour (0.6, juce::Colour (stops[2]));
    g.setGradientFill (body);
    g.fillRoundedRectangle (box (x0, top, cw, 17.0f), 2.0f);

    g.setColour (juce::Colour (0xff222222));
    // A 1-unit dark line across the cap's middle, 2 units in from each side.
    g.fillRect (box (x0 + 2.0f, top + 8.0f, cw - 4.0f, 1.0f));
}

void drawKey (juce::Graphics& g, float w, float h, KeyStyle style, bool lit, bool highlighted)
{
    const auto colours = keyColours (style);
    const auto depth = keyDepth (h, lit);
    const auto t = depth.side;
    const auto p = depth.press;
    // The top is what remains of h after the side and a 2-unit margin. Example: with h = 40,
    // unlit, t = 3.6, the top spans 0 to 34.4, and the side ends at 38.
    const auto topHeight = juce::jmax (0.0f, h - 2.0f - t);

    g.setColour (black (0x73));
    // The shadow and then the side start at 2 + t, below the top's upper edge, so the top covers
    // their upper part; the side ends at h - 2.
    g.fillRoundedRectangle (box (0.0f, 2.0f + t, w, h - t), 5.0f);
    g.setColour (juce::Colour (colours.side));
    g.fillRoundedRectangle (box (0.0f, 2.0f + t, w, topHeight - 2.0f), 5.0f);

    // Pressed, the top sinks and covers more of the side.
    const auto keyTop = box (0.0f, p, w, topHeight);
    juce::ColourGradient face (juce::Colour (colours.top), 0.0f, p, juce::Colour (colours.bottom), 0.0f,
                               p + topHeight, false);
    face.addColour (0.6, juce::Colour (colours.middle));
    g.setGradientFill (face);
    g.fillRoundedRectangle (keyTop, 3.0f);

    g.setColour (white (style == KeyStyle::Stop ? 0x59 : 0xe6));
    // A 1-unit highlight along the top's upper edge, moving down with the press and fainter on the
    // Stop key.
    g.drawLine (3.0f, p + 1.0f, w - 3.0f, p + 1.0f, 1.0f);

    // Hover brightens only a key that is not pressed in.
    if (highlighted && ! lit)
    {
        g.setColour (white (0x14));
        g.fillRoundedRectangle (keyTop, 3.0f);
    }
}

void drawKeyLegend (juce::Graphics& g, const juce::String& text, float w, float h, bool lit, juce::Colour colour)
{
    const auto depth = keyDepth (h, lit);
    // The legend's area starts at the press offset and is as tall as the key top, so the legend
    // stays centred on the top as it sinks.
    drawLabel (g, text, box (0.0f, depth.press, w, h - (depth.side + 2.0f)), 12.0f, colour,
               juce::Justification::centred, true);
}

void drawRoundButton (juce::Graphics& g, float w, float h, bool lit)
{
    // Taking 3 off the smaller side leaves room for the shadow, drawn 2 units lower, and for the
    // 1-unit press.
    const auto m = juce::jmin (w, h) - 3.0f;
    const auto x0 = (w - m) * 0.5f;
    const auto rest = (h - m) * 0.5f;
    const auto y0 = rest + (lit ? 1.0f : 0.0f);

    // The shadow stays put while the button moves.
    g.setColour (black (0xb2));
    g.fillEllipse (box (x0, rest + 2.0f, m, m));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5a5e), x0 + 0.35f * m, y0 + 0.3f * m,
                                             juce::Colour (0xff1b1b1d), x0 + m, y0 + m, true));
    g.fillEllipse (box (x0, y0, m, m));
}

void drawFlatButton (juce::Graphics& g, float w, float h, bool highlighted)
{
    // Inset half a unit, so the 1-unit outline, centred on the plate's edge, stays inside w × h.
    const auto plate = box (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (juce::Colour (highlighted ? 0xd93a3330 : 0xd92a2421));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (juce::Colour (0xff6b5a4a));
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);
}

void drawLeverSwitch (juce::Graphics& g, float w, bool on)
{
    const auto left = w * 0.5f - 8.0f;
    g.setColour (juce::Colour (0xff0a0a0b));
    g.fillRoundedRectangle (left, 2.0f, 16.0f, 28.0f, 3.0f);
    g.setColour (white (0x1a));
    g.drawRoundedRectangle (left, 3.0f, 16.0f, 28.0f, 3.0f, 0.8f);

    // The lever's centre is 10.5 when on and 21.5 when off, putting the 11-unit lever in the upper
    // or lower part of the 28-unit body.
    const auto cy = on ? 10.5f : 21.5f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeee), 0.0f, cy - 5.5f,
                                             juce::Colour (0xff999999), 0.0f, cy + 5.5f, false));
    g.fillRoundedRectangle (w * 0.5f - 5.0f, cy - 5.5f, 10.0f, 11.0f, 2.0f);
}

void drawBubbleBody (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour fill, juce::Colour outline)
{
    g.setColour (fill);
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (outline);
    // The outline is pulled in half a unit, so its 1-unit stroke lies inside the filled body.
    g.drawRoundedRectangle (body.reduced (0.5f), 4.0f, 1.0f);
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Inside the edge, so that the widget's own bounds hold it all; whole units wide, so that its
    // straight runs are solid amber at any whole scale.
    constexpr float width = 2.0f;
    g.setColour (colours::amber);
    g.drawRoundedRectangle (area.reduced (width * 0.5f), corner, width);
}
} // namespace Hardware

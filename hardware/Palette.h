#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The desk's palette and the drawing functions that paint its hardware. The functions keep no
// state: each draws into the Graphics it is given and leaves that context's colour and font
// changed, so callers set what they need before drawing. Coordinates are in the Graphics' units;
// angles are radians clockwise from 12 o'clock, so the point at distance q along angle a from c is
// (c.x + q sin a, c.y - q cos a). Message thread only.
namespace Hardware
{
namespace colours
{
inline const juce::Colour label { 0xffe9e2d0 };     // light legends, value pop-up text, flat buttons
inline const juce::Colour dimLabel { 0xff9fa3a8 };  // dimmed legends, toggle captions
inline const juce::Colour darkLabel { 0xff2a2c2f }; // dark legends, key legends
inline const juce::Colour red { 0xffe8473a };       // red legends: slide switches, dials
inline const juce::Colour ledRed { 0xffff3b2a };    // the red LED
inline const juce::Colour ledOff { 0xff4a1712 };    // an unlit red LED
inline const juce::Colour amber { 0xffe2a64a };     // amber legends, the focus ring
inline const juce::Colour ink { 0xff1e2a6a };       // blue handwriting ink
} // namespace colours

enum class KnobStyle
{
    Black = 0,
    Silver = 1,
    Cream = 2
};

enum class FaderStyle
{
    Fader,  // grey metal cap
    Master  // orange cap, a little wider
};

enum class KeyStyle
{
    Key,
    Start,
    Stop
};

// The extra kerning of every legend; a legend set in the slanted face adds it itself.
constexpr float labelKerning = 0.08f;

// The default typeface at height `size`, bold or plain, with the legends' kerning.
juce::Font labelFont (float size, bool bold);

// The default typeface slanted: its "Italic" style, or "Oblique" where the family has no italic
// (the framework would otherwise draw it upright and lose the weight). No extra kerning.
juce::Font italicFont (float size, bool bold);

// `labelFont` made italic: the same kerning on the slanted face (the units' painted titles).
juce::Font italicLabelFont (float size, bool bold);

// Black or white with the alpha byte replaced by `alpha`.
juce::Colour black (juce::uint8 alpha);
juce::Colour white (juce::uint8 alpha);

// The rectangle (x, y, w, h), a negative width or height counting as 0.
juce::Rectangle<float> box (float x, float y, float w, float h);

// The point at `distance` from `centre` along `angle`.
juce::Point<float> pointAt (juce::Point<float> centre, float distance, float angle);

// A one-line legend, upper-cased when bold; text wider than `area` is cut off, not ellipsised.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float size,
                juce::Colour colour, juce::Justification justification, bool bold);

// A slotted screw head 9 units across, its slot along `angle`.
void drawScrew (juce::Graphics& g, juce::Point<float> centre, float angle);

// A round LED; lit, it glows around its body.
void drawLed (juce::Graphics& g, juce::Point<float> centre, bool lit, juce::Colour colour, float radius);

// A soft shadow falling `depth` below a rounded rectangle; the caller paints the body over it.
void drawShadow (juce::Graphics& g, juce::Rectangle<float> area, float corner, float depth);

// A knob cap with its skirt and shadow in the largest square inside `area`, its pointer at `angle`.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float angle, KnobStyle style);

// A brushed-metal panel filling the rounded rectangle `area` (at the origin); the same size always
// shows the same streaks, one per column when `vertical`, else one per row.
void fillBrushed (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                  bool vertical, float corner);

// A vertical fader: its scale, slot and cap. `travel` is the cap centre's range (its top is the
// maximum), `capCentreY` where the cap stands now.
void drawFader (juce::Graphics& g, juce::Rectangle<float> travel, float capCentreY, FaderStyle style);

// A push key with a visible side, in a widget of w x h; lit keys are drawn pressed in.
void drawKey (juce::Graphics& g, float w, float h, KeyStyle style, bool lit, bool highlighted);

// The legend on a key of w x h, upper-cased, sinking with the key when lit.
void drawKeyLegend (juce::Graphics& g, const juce::String& text, float w, float h, bool lit, juce::Colour colour);

// A round black push button centred in w x h; it moves down one unit when lit.
void drawRoundButton (juce::Graphics& g, float w, float h, bool lit);

// A flat translucent plate filling w x h.
void drawFlatButton (juce::Graphics& g, float w, float h, bool highlighted);

// A miniature lever switch 16 units wide, centred in a widget `w` wide; the lever is up when on.
void drawLeverSwitch (juce::Graphics& g, float w, bool on);

// The body of a value pop-up: a rounded box with an edge, no arrow.
void drawBubbleBody (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour fill, juce::Colour outline);

// The ring that marks the control holding the keyboard: two units of amber just inside the edge of
// `area` (a widget's bounds), with rounded corners of `corner`.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float corner);
} // namespace Hardware

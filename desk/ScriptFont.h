#pragma once

#include <juce_graphics/juce_graphics.h>

// Text in any script on the desk. The framework draws a character that a font lacks as that font's
// missing-glyph box; on Linux it never looks for another font. These fonts do.
namespace Units
{
// `font` for every script: each character it has is drawn from it exactly as `font` alone draws it
// (the same glyphs, advances and kerning, so such text keeps every pixel); any other character is
// drawn from a font on the system that has it, found through fontconfig, at the same height on the
// same baseline; a character that no font has is drawn as `font` draws it (its box), and a format
// character that none has (a joiner, a variation selector) is left out. Each character is looked up
// once for the program's life, all the new ones of a text at once. On other systems, `font` itself.
juce::Font withFallback (const juce::Font& font);

// How often fontconfig was asked for fonts so far.
int systemFontLookups();
} // namespace Units

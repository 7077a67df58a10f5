#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace Studio
{
// How much XML the reader takes.
struct XmlLimits
{
    size_t maxBytes;
    int maxDepth;         // the root counts as 1
    int maxElements;
    int maxAttributes;    // on one element
    size_t maxTextBytes;  // one attribute value, or the text inside one element
};

// A saved state: a root of a dozen attributes and one element per parameter, a few kilobytes.
constexpr XmlLimits stateXmlLimits { 256 * 1024, 8, 1024, 64, 128 * 1024 };
// The stand-alone settings file: a few values, the device setup and the state as base64.
constexpr XmlLimits settingsXmlLimits { 1024 * 1024, 8, 1024, 64, 512 * 1024 };

// Reads XML from outside (saved states, state files, the settings file) with expat, a parser made for
// untrusted input: it refuses malformed UTF-8 (overlong forms, encoded surrogates), references to
// characters XML does not allow, and anything not well-formed. A DOCTYPE (and with it every entity
// declaration) is refused, and the limits are applied while parsing, so that nothing beyond them is
// ever built. Elements and attributes make the tree; text, comments and instructions are left out,
// as neither format has any. Null when the text is refused.
std::unique_ptr<juce::XmlElement> readXml (const void* text, size_t numBytes, const XmlLimits& limits);

// The characters of UTF-8 bytes, one at a time. A sequence that is not UTF-8 (overlong, beyond
// U+10FFFF, cut short, a stray continuation byte) gives U+FFFD for each of its maximal parts. A
// surrogate encoded on its own gives U+FFFD too, except that a high one followed by a low one (how
// some tools store a character beyond U+FFFF) gives that character.
class CharacterReader
{
public:
    CharacterReader (const char* utf8, size_t numBytes) : p (reinterpret_cast<const uint8_t*> (utf8)), end (p + numBytes) {}
    explicit CharacterReader (const juce::String& text) : CharacterReader (text.toRawUTF8(), text.getNumBytesAsUTF8()) {}

    bool isEmpty() const { return p == end; }
    juce::juce_wchar next();

    // Whether the bytes are UTF-8 throughout: nothing in them that the reader would replace, and no
    // encoded surrogate, not even a high one followed by a low one (that is CESU-8, not UTF-8).
    static bool isValid (const char* utf8, size_t numBytes);

private:
    static constexpr uint32_t invalid = 0xffffffffu; // a sequence that is not UTF-8

    // The next sequence's scalar value (a surrogate too), or `invalid`.
    uint32_t nextScalar();

    const uint8_t* p;
    const uint8_t* end;
};

// Whether XML 1.0 can carry the character (in text or an attribute, escaped or not).
bool isXmlCharacter (juce::juce_wchar c);

// The text as XML can carry it, so that what is written is read back the same: characters taken as
// CharacterReader takes them, and control characters but tab, line feed and carriage return dropped.
juce::String xmlText (const juce::String& text);
} // namespace Studio

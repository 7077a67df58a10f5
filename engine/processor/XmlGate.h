#pragma once

#include <cstddef>

namespace Studio
{
// How much XML a gate lets through.
struct XmlLimits
{
    size_t maxBytes;
    int maxDepth;       // the root counts as 1
    int maxElements;
    int maxAttributes;  // on one element
};

// A saved state: a root of two dozen attributes and one element per parameter, a few kilobytes.
constexpr XmlLimits stateXmlLimits { 256 * 1024, 8, 1024, 64 };
// The stand-alone settings file: a few values, the device setup and the state as base64.
constexpr XmlLimits settingsXmlLimits { 1024 * 1024, 8, 1024, 64 };

// The check that outside XML passes before the framework's XML parser sees it. The parser trusts what
// it reads (it expands entities recursively, goes one call deeper per nesting level, and loops on some
// processing instructions), so only the shape this program writes gets through: valid UTF-8, an
// optional XML declaration at the very start, one root element, elements with attributes and nothing
// but white space between them, in attribute values the five standard entities and numeric character
// references. A DOCTYPE, entity declarations, any later processing instruction, CDATA, comments and
// text are refused, and so is anything beyond the limits. Linear in the text's length.
bool passesXmlGate (const char* text, size_t numBytes, const XmlLimits& limits);
} // namespace Studio

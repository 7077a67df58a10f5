/*
 * Checks untrusted bytes against the narrow XML shape this program writes, before any real parser
 * sees them. passesXmlGate first refuses null, oversized, invalid UTF-8 or control-bearing text,
 * then a Gate walks the text once with its cursor p. document handles an optional declaration and
 * the trailing space, elements loops over start and end tags with the open names on an explicit
 * stack, and attributes, value and reference check each tag's contents. Names are string_views
 * into the input, so the text must outlive the Gate.
 */
#include "processor/XmlGate.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart (char c) { return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':'; }
bool isNameChar (char c) { return isNameStart (c) || juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.'; }

// A character XML allows: no control character but tab, line feed and carriage return, no surrogate.
bool isAllowedChar (uint32_t c)
{
    // Used only for numeric character references: &#x9; passes, while &#x1F; and &#xD800; are
    // refused.
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c <= 0x10ffff);
}

// One pass over the text: a cursor and the checks, each a short step that either moves on or refuses.
class Gate
{
public:
    Gate (const char* text, size_t numBytes, const Studio::XmlLimits& l) : p (text), end (text + numBytes), limits (l)
    {
        open.reserve ((size_t) limits.maxDepth);
        names.reserve ((size_t) limits.maxAttributes);
    }

    bool document()
    {
        // Recognised only as "<?xml" followed by white space or '?', so "<?xmlfoo" falls through
        // to elements, where '?' is no name start and is refused.
        if (startsWith ("<?xml") && (isSpace (at (5)) || at (5) == '?'))
        {
            // The parser ends the declaration at its first "?>", even inside a quoted value.
            const char mark[] = "?>";
            const auto* firstClose = std::search (p, end, mark, mark + 2);
            p += 5;
            // The attributes must end exactly at the first "?>": in <?xml version="1?>"?> the
            // value swallows the first mark, p lands past the second, and the text is refused.
            if (attributes ("?>") != Ending::closed || p != firstClose + 2)
                return false;
        }
        skipSpace();
        if (! elements())
            return false;
        skipSpace();
        // Only white space may follow the root; a second root or trailing text leaves p short of
        // end.
        return p == end;
    }

private:
    // Past the end it yields '\0', which never matches real input because hasPlainCharacters
    // refuses every NUL byte.
    char at (size_t offset) const { return (size_t) (end - p) > offset ? p[offset] : '\0'; }
    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }
    bool skipSpace()
    {
        const auto* start = p;
        while (p < end && isSpace (*p))
            ++p;
        // Reports whether any space was skipped, which attributes uses to demand a separator
        // before each name.
        return p != start;
    }
    bool take (char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    std::string_view name()
    {
        const auto* start = p;
        if (p == end || ! isNameStart (*p))
            return {};
        while (p < end && isNameChar (*p))
            ++p;
        return { start, (size_t) (p - start) };
    }

    // The root and everything inside it, without recursion: the open elements are a stack.
    bool elements()
    {
        // The first pass has an empty stack, so a leading end tag fails; a self-closing root ends
        // the loop after one pass.
        do
        {
            if (startsWith ("</"))
            {
                p += 2;
                const auto closing = name();
                skipSpace();
                if (open.empty() || closing != open.back() || ! take ('>'))
                    return false;
                open.pop_back();
            }
            else if (! startTag())
                return false;
            // Text is not skipped here, so its first character fails startTag's take('<').
            if (! open.empty())
                skipSpace(); // nothing but white space between elements
        }
        while (! open.empty());
        return true;
    }

    bool startTag()
    {
        if (! take ('<'))
            return false;
        const auto tag = name();
        if (tag.empty() || ++numElements > limits.maxElements)
            return false;
        const auto ending = attributes ("/>");
        if (ending == Ending::open)
        {
            // Only elements that stay open are held against maxDepth; with a limit of 8, the root
            // and seven nested open elements fit.
            if ((int) open.size() >= limits.maxDepth)
                return false;
            open.push_back (tag);
        }
        return ending != Ending::refused;
    }

    enum class Ending { closed, open, refused };

    // Attributes up to the tag's end: `closed` when it ends with `close` ("?>" or "/>"), `open` when
    // with a plain '>'.
    Ending attributes (const char* close)
    {
        names.clear();
        for (;;)
        {
            // Each attribute needs white space before its name, so <a b="1"c="2"> is refused at c.
            const bool spaced = skipSpace();
            if (startsWith (close))
            {
                p += 2;
                return Ending::closed;
            }
            if (take ('>'))
                return Ending::open;
            const auto key = name();
            if (! spaced || key.empty() || (int) names.size() >= limits.maxAttributes)
                return Ending::refused;
            for (const auto& seen : names)
                if (seen == key)
                    return Ending::refused;
            names.push_back (key);
            skipSpace();
            if (! take ('='))
                return Ending::refused;
            skipSpace();
            if (! value())
                return Ending::refused;
        }
    }

    bool value()
    {
        const char quote = at (0);
        if (quote != '"' && quote != '\'')
            return false;
        for (++p; p < end; ++p)
        {
            if (*p == quote)
            {
                ++p;
                return true;
            }
            // A raw '<' is refused in a value, and every '&' must start a complete reference.
            if (*p == '<' || (*p == '&' && ! reference()))
                return false;
        }
        return false;
    }

    // At an '&': one of the five standard entities or a numeric character reference; p ends on its ';'.
    bool reference()
    {
        for (const char* entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            if (startsWith (entity))
            {
                p += std::strlen (entity) - 1;
                return true;
            }
        if (! startsWith ("&#"))
            return false;
        p += 2;
        const bool hex = take ('x');
        uint32_t code = 0;
        int digits = 0;
        // Example: "&#x41;" reads two hex digits to code 0x41 and stops on ';'. An eighth digit is
        // refused before it is added, and "&#X41;" fails because 'X' is read as a decimal digit.
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p)
                                  : (juce::CharacterFunctions::isDigit (*p) ? *p - '0' : -1);
            if (digit < 0 || digits >= 7)
                return false;
            code = code * (hex ? 16u : 10u) + (uint32_t) digit;
        }
        // Refuses a reference with no ';' before the end, with no digits as in "&#;", or whose
        // code isAllowedChar rejects, such as one above U+10FFFF.
        return p < end && digits > 0 && isAllowedChar (code);
    }

private:
    const char* p;
    const char* const end;
    const Studio::XmlLimits limits;
    int numElements = 0;
    std::vector<std::string_view> open;
    std::vector<std::string_view> names;
};

// Raw characters: valid UTF-8 with no control character but white space.
bool hasPlainCharacters (const char* text, size_t numBytes)
{
    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return false;
    // Multi-byte UTF-8 uses only bytes of 0x80 and above, so this scan hits only ASCII controls,
    // NUL included.
    for (size_t i = 0; i < numBytes; ++i)
        if ((uint8_t) text[i] < 0x20 && ! isSpace (text[i]))
            return false;
    return true;
}
} // namespace

bool Studio::passesXmlGate (const char* text, size_t numBytes, const XmlLimits& limits)
{
    if (text == nullptr || numBytes > limits.maxBytes || ! hasPlainCharacters (text, numBytes))
        return false;
    return Gate (text, numBytes, limits).document();
}

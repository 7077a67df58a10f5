/*
 * Parses untrusted XML with expat into a juce::XmlElement tree, holding XmlLimits while parsing,
 * and converts UTF-8 into text XML can carry. readXml wires Builder's callbacks into the parser
 * and feeds the input in 64 KB pieces. startElement and endElement keep a stack of open elements,
 * with a text count for each, and attach every new element to its parent. A limit breach, DOCTYPE
 * or entity declaration calls refuse, which stops the parser and makes readXml return null.
 * CharacterReader decodes one scalar at a time with U+FFFD for bad sequences, and xmlText uses it
 * to rebuild strings.
 */
#include "processor/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The tree being built, with the counts the limits are held against; a refusal stops the parser at once.
struct Builder
{
    Builder (XML_Parser p, const Studio::XmlLimits& l) : parser (p), limits (l) { open.reserve ((size_t) l.maxDepth); }

    // The flag also makes every handler ignore callbacks that still arrive, so nothing more is
    // built.
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    const Studio::XmlLimits& limits;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    std::vector<size_t> textBytes; // per open element
    int numElements = 0;
    bool refused = false;
};

juce::String fromExpat (const XML_Char* text, size_t numBytes) { return juce::String::fromUTF8 (text, (int) numBytes); }

void XMLCALL startElement (void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& b = *static_cast<Builder*> (data);
    if (b.refused)
        return;
    // Self-closing elements count here too, since expat reports them as a start and an end; with
    // maxDepth 8, the ninth nested element is refused.
    if (++b.numElements > b.limits.maxElements || (int) b.open.size() >= b.limits.maxDepth)
        return b.refuse();

    auto element = std::make_unique<juce::XmlElement> (fromExpat (name, std::strlen (name)));
    int count = 0;
    for (auto** a = attributes; a[0] != nullptr; a += 2)
    {
        const auto valueBytes = std::strlen (a[1]);
        // Expat has already resolved references, so the length checked is that of the decoded
        // value.
        if (++count > b.limits.maxAttributes || valueBytes > b.limits.maxTextBytes)
            return b.refuse();
        element->setAttribute (juce::Identifier (fromExpat (a[0], std::strlen (a[0]))), fromExpat (a[1], valueBytes));
    }

    auto* raw = element.get();
    // The first element becomes the owned root; later ones pass ownership to their parent, and
    // only a raw pointer stays on the stack.
    if (b.open.empty())
        b.root = std::move (element);
    else
        b.open.back()->addChildElement (element.release());
    b.open.push_back (raw);
    b.textBytes.push_back (0);
}

void XMLCALL endElement (void* data, const XML_Char*)
{
    auto& b = *static_cast<Builder*> (data);
    if (b.refused || b.open.empty())
        return;
    b.open.pop_back();
    b.textBytes.pop_back();
}

// Text is not kept, but it is counted: a document cannot hide megabytes in it.
void XMLCALL text (void* data, const XML_Char*, int numBytes)
{
    auto& b = *static_cast<Builder*> (data);
    if (b.refused || b.textBytes.empty())
        return;
    // One element's text may arrive in several calls, so the count is summed; white space between
    // children counts toward their parent.
    b.textBytes.back() += (size_t) numBytes;
    if (b.textBytes.back() > b.limits.maxTextBytes)
        b.refuse();
}

// A DOCTYPE is where entities would be declared: nothing this program writes has one.
void XMLCALL startDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<Builder*> (data)->refuse();
}

void XMLCALL entityDeclaration (void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                const XML_Char*, const XML_Char*)
{
    static_cast<Builder*> (data)->refuse();
}

constexpr juce::juce_wchar replacement = 0xfffd;
} // namespace

std::unique_ptr<juce::XmlElement> Studio::readXml (const void* text, size_t numBytes, const XmlLimits& limits)
{
    if (text == nullptr || numBytes > limits.maxBytes)
        return {};

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate (nullptr),
                                                                                            &XML_ParserFree);
    if (parser == nullptr)
        return {};
    Builder builder (parser.get(), limits);
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler (parser.get(), ::text);
    XML_SetStartDoctypeDeclHandler (parser.get(), startDoctype);
    XML_SetEntityDeclHandler (parser.get(), entityDeclaration);

    // In pieces: a parser stopped part-way copies what it has not read yet, which is then at most one piece.
    constexpr size_t pieceBytes = 64 * 1024;
    const auto* bytes = static_cast<const char*> (text);
    for (size_t at = 0;;)
    {
        // A 150000-byte input is fed as 65536, 65536 and 18928 bytes, with only the last flagged
        // final.
        const auto length = std::min (pieceBytes, numBytes - at);
        const bool last = at + length == numBytes;
        // The refusal flag is checked as well, so a stop inside a handler never lets a partial
        // tree through.
        if (XML_Parse (parser.get(), bytes + at, (int) length, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK || builder.refused)
            return {};
        if (last)
            break;
        at += length;
    }
    // A tree is returned only when every opened element was closed.
    if (! builder.open.empty())
        return {};
    return std::move (builder.root);
}

uint32_t Studio::CharacterReader::nextScalar()
{
    const uint8_t lead = *p++;
    if (lead < 0x80)
        return lead;

    // The second byte's range narrows where a shorter form exists, or where U+10FFFF would be passed.
    int more = 0;
    uint32_t c = 0;
    // E0 A0 80 decodes to U+0800, while E0 9F BF, an overlong form, fails at its second byte. ED
    // is not narrowed, so encoded surrogates come back as scalars for next and isValid to judge.
    uint8_t low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        more = 1, c = lead & 0x1fu;
    else if (lead == 0xe0)
        more = 2, low = 0xa0;
    else if (lead >= 0xe1 && lead <= 0xef)
        more = 2, c = lead & 0x0fu;
    else if (lead == 0xf0)
        more = 3, low = 0x90;
    else if (lead >= 0xf1 && lead <= 0xf3)
        more = 3, c = lead & 0x07u;
    else if (lead == 0xf4)
        more = 3, c = 4, high = 0x8f;
    else
        return invalid; // C0, C1, F5 to FF, or a continuation byte

    for (int i = 0; i < more; ++i)
    {
        // The offending byte is not consumed: E2 41 yields one invalid sequence, then 'A'.
        if (p == end || *p < low || *p > high)
            return invalid; // the bytes taken so far are the invalid part; the next starts afresh
        c = (c << 6) | (*p++ & 0x3fu);
        low = 0x80, high = 0xbf;
    }
    return c;
}

juce::juce_wchar Studio::CharacterReader::next()
{
    const auto c = nextScalar();
    // Example: ED A0 BD ED B8 80 reads D83D, then DE00, and gives 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600.
    if (c >= 0xd800 && c <= 0xdbff && p != end)
    {
        const auto* const after = p;
        const auto low = nextScalar();
        if (low >= 0xdc00 && low <= 0xdfff)
            return (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
        // Rewinds so that whatever followed the lone high surrogate is read on its own next time.
        p = after;
    }
    return (c >= 0xd800 && c <= 0xdfff) || c == invalid ? replacement : (juce::juce_wchar) c;
}

bool Studio::CharacterReader::isValid (const char* utf8, size_t numBytes)
{
    for (CharacterReader reader (utf8, numBytes); ! reader.isEmpty();)
    {
        // Uses nextScalar rather than next, so even a paired surrogate fails.
        const auto c = reader.nextScalar();
        if (c == invalid || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }
    return true;
}

bool Studio::isXmlCharacter (juce::juce_wchar c)
{
    // U+FFFE and U+FFFF fall between the two upper ranges and are excluded.
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

juce::String Studio::xmlText (const juce::String& text)
{
    std::vector<juce::juce_wchar> kept;
    // The UTF-8 byte count bounds the number of characters, so kept never grows past its reserve.
    kept.reserve ((size_t) text.getNumBytesAsUTF8());
    for (CharacterReader reader (text); ! reader.isEmpty();)
    {
        const auto c = reader.next();
        if (isXmlCharacter (c))
            kept.push_back (c);
        else if (c >= 0x20)
            kept.push_back (replacement); // U+FFFE and U+FFFF: no control character, so kept as unknown
    }
    return juce::String (juce::CharPointer_UTF32 (kept.data()), kept.size());
}

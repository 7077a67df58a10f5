/*
 * Tests three parts of the state reader: readXml, which builds a juce::XmlElement tree from bytes
 * under the given limits or returns null; CharacterReader, which decodes UTF-8 one code point at a
 * time; and xmlText, which rewrites a string into characters XML can hold. The reader accepts what
 * the gate accepts, and also skips instructions, comments, CDATA and text inside elements, leaving
 * them out of the tree. It refuses DOCTYPEs, bad references, overlong or out-of-range UTF-8, and
 * any limit that is exceeded. The last test writes xmlText's output with the framework's writer
 * and reads it back unchanged.
 */
#include "TestHelpers.h"
#include "processor/XmlReader.h"

#include <gtest/gtest.h>

namespace
{
using Testing::repeated;

// Returns null when the text is refused, otherwise the root element that was built.
std::unique_ptr<juce::XmlElement> read (const std::string& text, const Studio::XmlLimits& limits = Studio::stateXmlLimits)
{
    return Studio::readXml (text.data(), text.size(), limits);
}

std::string savedStateText()
{
    StudioProcessor p;
    p.setSheetTitle ("A \"quoted\" <title> & more");
    p.setTrackName (2, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

// Calls next() until the reader reports empty, so each malformed byte shows up as its own entry.
std::vector<juce::juce_wchar> charactersOf (const std::string& bytes)
{
    std::vector<juce::juce_wchar> out;
    for (Studio::CharacterReader reader (bytes.data(), bytes.size()); ! reader.isEmpty();)
        out.push_back (reader.next());
    return out;
}

// Takes the vector by value so it can append the 0 terminator a UTF-32 pointer needs to find the
// end; a 0 earlier in the list would cut the string there.
juce::String fromCodePoints (std::vector<juce::juce_wchar> points)
{
    points.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (points.data()));
}

// U+FFFD, the Unicode replacement character, put in place of anything that cannot be kept.
constexpr juce::juce_wchar bad = 0xfffd;
} // namespace

TEST (XmlReader, TakesWhatTheProgramAndTheWrapperWrite)
{
    // Unlike the gate, the reader accepts comments, CDATA, instructions and text inside the root,
    // and allows a repeated element such as the two audioSetup values, where a repeated attribute
    // is refused.
    const std::string accepted[] = {
        savedStateText(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\">\n      <MIDIINPUT name=\"x\"/>\n"
        "    </DEVICESETUP>\n  </VALUE>\n  <VALUE name=\"audioSetup\" val=\"\"/>\n  <VALUE name=\"windowX\" val=\"12\"/>\n</PROPERTIES>\n",
        "<a/>",
        "<a b='single' c=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F600;&#9;&#00000000065;\"></a>",
        "<a>\r\n\t<b x=\"1\" y = \"2\"/><c></c ></a>",
        "<a>" + repeated ("<b/>", 1023) + "</a>",          // 1024 elements
        repeated ("<a>", 8) + repeated ("</a>", 8),        // 8 deep
        "<a><?b?>c<!-- d --><![CDATA[e]]></a>",             // no harm to this parser: left out of the tree
    };
    for (const auto& text : accepted)
        EXPECT_NE (read (text), nullptr) << text.substr (0, 200);

    const auto saved = savedStateText();
    const auto xml = read (saved);
    ASSERT_NE (xml, nullptr);
    // The expected title is the first 24 characters, "A \"quoted\" <title> & mor", so the quotes,
    // brackets and ampersand come back unescaped.
    EXPECT_EQ (xml->getStringAttribute ("sheetTitle"), juce::String ("A \"quoted\" <title> & more").substring (0, 24));
    EXPECT_EQ (xml->getStringAttribute ("trackName3"), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    EXPECT_EQ (xml->getNumChildElements(), 82);

    // The hex reference becomes one code point above U+FFFF, and of everything in the body only
    // the element f remains as a child.
    const auto mixed = read ("<a x=\"&#x1F600;\"><?b?>c<!-- d --><![CDATA[e]]><f/></a>");
    ASSERT_NE (mixed, nullptr);
    EXPECT_EQ (mixed->getStringAttribute ("x"), fromCodePoints ({ 0x1f600 }));
    ASSERT_EQ (mixed->getNumChildElements(), 1);
    EXPECT_TRUE (mixed->getFirstChildElement()->hasTagName ("f"));
}

TEST (XmlReader, RefusesHostileAndMalformedText)
{
    std::string attributes;
    for (int i = 0; i < 65; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    // Beyond the gate's list, this also refuses a DOCTYPE with no entities, U+FFFE, two decimal
    // references that spell a surrogate pair, a zero byte, overlong encodings of '<', a quote and
    // '?', UTF-8 surrogates, and nesting 60,000 deep that still fits the byte limit.
    const std::pair<const char*, std::string> refused[] = {
        { "a recursive entity", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>" },
        { "an entity declared", "<!DOCTYPE a [<!ENTITY e \"x\">]><a b=\"&e;\"/>" },
        { "a DOCTYPE alone", "<!DOCTYPE a><a/>" },
        { "an unknown entity", "<a b=\"&e;\"/>" },
        { "a declaration later on", " <?xml version=\"1.0\"?><a/>" },
        { "an unquoted value before an instruction", "<a b=/><?c?>d</a>" },
        { "two roots", "<a/><b/>" },
        { "no root", "<?xml version=\"1.0\"?>" },
        { "empty", "" },
        { "unclosed", "<a><b/>" },
        { "cut inside a tag", "<a b=\"1" },
        { "mismatched close", "<a><b></a></b>" },
        { "a '<' in a value", "<a b=\"<\"/>" },
        { "no space between attributes", "<a b=\"1\"c=\"2\"/>" },
        { "a repeated attribute", "<a b=\"1\" b=\"2\"/>" },
        { "a character reference to 0", "<a b=\"&#0;\"/>" },
        { "a character reference to a control", "<a b=\"&#1;\"/>" },
        { "a character reference to a surrogate", "<a b=\"&#xD800;\"/>" },
        { "references to a surrogate pair", "<a b=\"&#55357;&#56832;\"/>" },
        { "a character reference to U+FFFE", "<a b=\"&#65534;\"/>" },
        { "a character reference beyond Unicode", "<a b=\"&#x110000;\"/>" },
        { "an empty character reference", "<a b=\"&#;\"/>" },
        { "a raw control character", "<a b=\"\x01\"/>" },
        { "a zero byte", std::string ("<a b=\"\0\"/>", 9) },
        { "not UTF-8", "<a b=\"\xf0\"/>" },
        { "an overlong '<'", "<a>\xc0\xbc" "b/></a>" },
        { "an overlong quote", "<a b=\"\xc0\xa2/>" },
        { "an overlong '?'", "<?xml version=\"1.0\"\xc0\xbf><a/>" },
        { "an overlong character in a value", "<a b=\"\xc0\xbc\"/>" },
        { "a three-byte overlong", "<a b=\"\xe0\x80\xbc\"/>" },
        { "UTF-8-encoded surrogates", "<a b=\"\xed\xa0\xbd\xed\xb8\x80\"/>" },
        { "beyond U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>" },
        { "a name starting with a digit", "<1a/>" },
        { "9 deep", repeated ("<a>", 9) + repeated ("</a>", 9) },
        { "60,000 deep, under the size limit", repeated ("<a>", 60000) + repeated ("</a>", 60000) },
        { "1025 elements", "<a>" + repeated ("<b/>", 1024) + "</a>" },
        { "65 attributes", "<a" + attributes + "/>" },
        { "a million nested", repeated ("<a>", 1000000) },
        { "a value beyond the text limit", "<a b=\"" + std::string (Studio::stateXmlLimits.maxTextBytes + 1, 'x') + "\"/>" },
        { "text beyond the text limit", "<a>" + std::string (Studio::stateXmlLimits.maxTextBytes + 1, 'x') + "</a>" },
    };
    for (const auto& [name, text] : refused)
        EXPECT_EQ (read (text), nullptr) << name;
    // A null pointer with length zero is refused, the same as the empty string.
    EXPECT_EQ (Studio::readXml (nullptr, 0, Studio::stateXmlLimits), nullptr);

    // The size limit, with a text that would be read otherwise.
    const auto big = "<a b=\"" + std::string (Studio::stateXmlLimits.maxBytes - 20, 'x') + "\"" + std::string (20, ' ') + "/>";
    EXPECT_EQ (read (big), nullptr);
    // The text is maxBytes plus 9 bytes; the fifth limit is raised to the same size so the long
    // value cannot fail on the text limit instead.
    EXPECT_NE (read (big, { big.size(), 8, 1024, 64, big.size() }), nullptr);
}

TEST (XmlReader, CharactersOfUtf8Bytes)
{
    // Each byte that starts no valid sequence becomes one U+FFFD, so an overlong two-byte form
    // gives two. A surrogate pair written as two three-byte sequences is joined into one character
    // here, even though readXml refuses such text.
    const std::pair<std::string, std::vector<juce::juce_wchar>> cases[] = {
        { "ab", { 'a', 'b' } },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", { 0xe9, 0x20ac, 0x1f600 } },
        { "\xc0\xbc\xc0\xa2\xc0\xbf", { bad, bad, bad, bad, bad, bad } },     // overlong: lead and continuation each
        { "\xe0\x80\xbc", { bad, bad, bad } },
        { "\xed\xa0\xbd\xed\xb8\x80", { 0x1f600 } },                           // a surrogate pair: its character
        { "\xed\xa0\xbd" "a", { bad, 'a' } },                                  // a lone high surrogate
        { "\xed\xb8\x80\xed\xa0\xbd", { bad, bad } },                          // low before high
        { "\xe2\x82" "a", { bad, 'a' } },                                      // cut short
        { "\xf4\x90\x80\x80", { bad, bad, bad, bad } },                        // beyond U+10FFFF
        { "\xf0", { bad } },
        { "\x80" "a", { bad, 'a' } },
        { "\xff\xfe", { bad, bad } },
    };
    // On failure the input is printed as hex, since most cases hold bytes that are not UTF-8.
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ (charactersOf (bytes), expected) << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (XmlReader, TextIsMadeValidForXml)
{
    // Markup characters pass unchanged: escaping is left to the writer, and xmlText only removes
    // or replaces what XML cannot hold.
    EXPECT_EQ (Studio::xmlText ("plain <text> & \"more\""), "plain <text> & \"more\"");
    // Controls below 0x20 other than tab and newline are dropped rather than replaced, while 0x7f
    // is kept.
    EXPECT_EQ (Studio::xmlText (fromCodePoints ({ 'a', 1, 'b', '\t', 'c', '\n', 0x1f, 0x7f })), fromCodePoints ({ 'a', 'b', '\t', 'c', '\n', 0x7f }));
    EXPECT_EQ (Studio::xmlText (fromCodePoints ({ 0xd83d, 0xde00 })), fromCodePoints ({ 0x1f600 }));
    // A surrogate is joined only with the one right after it; with an 'x' between them, each half
    // becomes U+FFFD.
    EXPECT_EQ (Studio::xmlText (fromCodePoints ({ 0xd83d, 'x', 0xde00 })), fromCodePoints ({ bad, 'x', bad }));
    EXPECT_EQ (Studio::xmlText (fromCodePoints ({ 0xfffe, 0xffff })), fromCodePoints ({ bad, bad }));
    // Beyond U+10FFFF the framework's string holds four bytes that are no UTF-8: each is replaced.
    EXPECT_EQ (Studio::xmlText (fromCodePoints ({ 0x1fffff })), fromCodePoints ({ bad, bad, bad, bad }));

    // Whatever goes in, the framework's writer writes what the reader reads back the same.
    for (const auto& text : { fromCodePoints ({ 1, 0xd800, 0xdfff, 0x110000, 0xfffe, 'a', 0xd83d, 0xde00, 0x85, '\r' }),
                              juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") })
    {
        juce::XmlElement e ("a");
        e.setAttribute ("b", Studio::xmlText (text));
        const auto written = e.toString();
        // The value read back must equal xmlText's output exactly, so whatever the writer does to
        // characters such as CR or 0x85 must be undone by the reader.
        const auto back = Studio::readXml (written.toRawUTF8(), written.getNumBytesAsUTF8(), Studio::stateXmlLimits);
        ASSERT_NE (back, nullptr) << written;
        EXPECT_EQ (back->getStringAttribute ("b"), Studio::xmlText (text));
    }
}

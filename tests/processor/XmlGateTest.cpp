/*
 * Tests passesXmlGate, a yes-or-no check over raw bytes against a set of limits on size, depth,
 * element count and attribute count. One table must pass: the processor's own saved state, a
 * settings file of nested PROPERTIES and VALUE elements, and small forms at the edges the limits
 * allow. A second table must fail: any DOCTYPE or entity, instructions other than a leading
 * declaration, comments, CDATA, text content, broken structure, bad character references or UTF-8,
 * and depth, element and attribute counts one past their limits. The byte limit is checked last,
 * with a text that differs from a passing one only in its size.
 */
#include "processor/StudioProcessor.h"
#include "processor/XmlGate.h"

#include <gtest/gtest.h>

namespace
{
// Defaults to the state limits, so most cases test the program's real bounds; only the pointer and
// length are passed, so bytes such as a raw 0x01 reach the gate as written.
bool passes (const std::string& text, const Studio::XmlLimits& limits = Studio::stateXmlLimits)
{
    return Studio::passesXmlGate (text.data(), text.size(), limits);
}

// Joins s to itself n times, so repeated ("<a>", 3) is "<a><a><a>"; a count of zero or less gives
// an empty string.
std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string savedStateText()
{
    StudioProcessor p;
    p.setSheetTitle ("A \"quoted\" <title> & more");
    p.setTrackName (2, juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Drops the block's first 8 bytes and its last byte, keeping the XML text between them; the
    // title and track name hold quotes, angle brackets, an ampersand and multi-byte UTF-8, so both
    // escaping and encoding are exercised.
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}
} // namespace

TEST (XmlGate, LetsThroughWhatTheProgramAndTheWrapperWrite)
{
    // Covers single and double quotes, the five predefined entities, decimal and hex numeric
    // references, CR LF and tab between tags, and spaces around '=' and before '>' in an end tag.
    const std::string accepted[] = {
        savedStateText(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\">\n      <MIDIINPUT name=\"x\"/>\n"
        "    </DEVICESETUP>\n  </VALUE>\n  <VALUE name=\"windowX\" val=\"12\"/>\n</PROPERTIES>\n",
        "<a/>",
        "<a b='single' c=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F600;&#9;\"></a>",
        "<a>\r\n\t<b x=\"1\" y = \"2\"/><c></c ></a>",
        "<a>" + repeated ("<b/>", 1023) + "</a>",          // 1024 elements
        repeated ("<a>", 8) + repeated ("</a>", 8),        // 8 deep
    };
    for (const auto& text : accepted)
        EXPECT_TRUE (passes (text)) << text.substr (0, 200);
}

TEST (XmlGate, RefusesEverythingElse)
{
    std::string attributes;
    for (int i = 0; i < 65; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    const std::pair<const char*, std::string> refused[] = {
        { "a recursive entity", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>" },
        { "an entity declared", "<!DOCTYPE a [<!ENTITY e \"x\">]><a b=\"&e;\"/>" },
        { "an unknown entity", "<a b=\"&e;\"/>" },
        { "an instruction inside the root", "<a><?b?>c</a>" },
        { "an instruction after the declaration", "<?xml version=\"1.0\"?><?b?>c<a/>" },
        { "an instruction after the root", "<a/><?b?>" },
        { "a declaration later on", " <?xml version=\"1.0\"?><a/>" },
        { "a declaration with \"?>\" in a value", "<?xml version=\"1.0?>\"?><a/>" },
        { "an unquoted value before an instruction", "<a b=/><?c?>d</a>" },
        { "CDATA", "<a><![CDATA[x]]></a>" },
        { "a comment", "<a><!-- x --></a>" },
        { "text", "<a>text</a>" },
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
        { "a character reference beyond Unicode", "<a b=\"&#x110000;\"/>" },
        { "a character reference of many digits", "<a b=\"&#00000000065;\"/>" },
        { "an empty character reference", "<a b=\"&#;\"/>" },
        { "a raw control character", "<a b=\"\x01\"/>" },
        { "not UTF-8", "<a b=\"\xf0\"/>" },
        { "a name starting with a digit", "<1a/>" },
        { "9 deep", repeated ("<a>", 9) + repeated ("</a>", 9) },
        { "1025 elements", "<a>" + repeated ("<b/>", 1024) + "</a>" },
        { "65 attributes", "<a" + attributes + "/>" },
        { "a million nested", repeated ("<a>", 1000000) },
    };
    for (const auto& [name, text] : refused)
        EXPECT_FALSE (passes (text)) << name;

    // The size limit, with a text that would pass otherwise.
    const auto big = "<a b=\"" + std::string (Studio::stateXmlLimits.maxBytes, 'x') + "\"/>";
    // The text is maxBytes plus 9 bytes and is over the limit only through its size; raising the
    // byte limit to its length, with the other three numbers at the bounds probed above, lets it
    // through.
    EXPECT_FALSE (passes (big));
    EXPECT_TRUE (passes (big, { big.size(), 8, 1024, 64 }));
}

#include "SettingsStore.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// A file's bytes as they are (an empty block has no data to compare).
std::string bytesIn (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

using Testing::settingsFileText;
using Testing::settingsStateValue;

struct Scratch
{
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }
    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("q580-settings-" + juce::Uuid().toString()) };
    juce::File settings = dir.getChildFile ("Q580 Studio.settings");

    juce::Array<juce::File> keptFiles() const { return dir.findChildFiles (juce::File::findFiles, false, "*.refused"); }
};

juce::String value (const char* name, const juce::String& val) { return "  <VALUE name=\"" + juce::String (name) + "\" val=\"" + val + "\"/>\n"; }

const juce::String deviceSetup = "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n";

using Testing::savedState;

// A file's bytes as they are, for the hostile files that are no valid UTF-8.
void writeBytes (const juce::File& file, const std::string& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }
} // namespace

// What the wrapper writes is read back whole, the empty first-run device setup among it, with nothing
// to say and nothing kept aside.
TEST (SettingsStore, ReadsWhatTheWrapperWritesWithoutAWord)
{
    const auto state = savedState ("Saved");
    const std::pair<const char*, juce::String> usable[] = {
        { "as the wrapper writes it", settingsFileText (deviceSetup + settingsStateValue (state) + value ("windowX", "10")) },
        { "no device ever picked", settingsFileText (value ("audioSetup", "") + settingsStateValue (state)) },
        { "device setup kept as text", settingsFileText (value ("audioSetup", "&lt;DEVICESETUP/&gt;")) },
        { "an instruction and text inside", settingsFileText ("<?a?>b" + value ("windowY", "-20")) },
        { "a key the studio does not know", settingsFileText (value ("somethingNew", "x &amp; y")) },
    };
    Scratch scratch;
    for (const auto& [name, text] : usable)
    {
        scratch.settings.replaceWithText (text, false, false, "\n");
        Studio::SettingsStore store (scratch.settings);
        const auto report = store.load();
        EXPECT_EQ (report.message (scratch.settings), "") << name;
        EXPECT_EQ (scratch.settings.loadFileAsString(), text) << name;
        EXPECT_TRUE (scratch.keptFiles().isEmpty()) << name;
    }

    scratch.settings.replaceWithText (usable[0].second, false, false, "\n");
    Studio::SettingsStore store (scratch.settings);
    store.load();
    EXPECT_EQ (store.getValue ("filterState"), state.toBase64Encoding());
    EXPECT_EQ (store.getIntValue ("windowX"), 10);
    const auto setup = store.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
}

// A damaged or hostile value is left out alone; the rest is taken, the box names what was left out,
// and the old file is kept under a name of its own.
TEST (SettingsStore, LeavesOutOnlyTheValuesThatDoNotRead)
{
    const auto state = savedState ("Saved");
    const auto good = settingsStateValue (state);
    auto oversize = state.toBase64Encoding();
    oversize = "999999999" + oversize.fromFirstOccurrenceOf (".", true, false);
    const auto stateOf = [] (const std::string& xml) { return settingsStateValue (Testing::wrapState (xml.data(), xml.size())); };
    const auto window = value ("windowX", "40");

    struct Case
    {
        const char* name;
        std::string text;
        const char* left; // what the box names
        bool stateKept;
    };
    const auto file = [] (const juce::String& values) { return settingsFileText (values).toStdString(); };
    // A file with bytes that are no UTF-8 in its last value.
    const auto withRaw = [&file] (const juce::String& values, const std::string& raw) {
        auto text = file (values);
        return text.insert (text.rfind ("</PROPERTIES>"), raw);
    };
    const Case cases[] = {
        { "a state with a recursive entity",
          file (window + stateOf ("<!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>")), "the studio's state", false },
        { "a state that hangs the framework's parser", file (window + stateOf ("<a b=/><?c?>d</a>")), "the studio's state", false },
        { "a state of another program", file (window + stateOf ("<OtherPlugin/>")), "the studio's state", false },
        { "a state with an overlong '<'", file (window + stateOf ("<Q580Studio sheetTitle=\"\xc0\xbc\"/>")), "the studio's state", false },
        { "a state with encoded surrogates", file (window + stateOf ("<Q580Studio sheetTitle=\"\xed\xa0\xbd\xed\xb8\x80\"/>")), "the studio's state", false },
        { "a state with a surrogate pair's references", file (window + stateOf ("<Q580Studio sheetTitle=\"&#55357;&#56832;\"/>")), "the studio's state", false },
        { "a state nested 60,000 deep", file (window + stateOf ("<Q580Studio>" + juce::String::repeatedString ("<a>", 60000).toStdString())), "the studio's state", false },
        { "a state size the decoder would allocate unchecked", file (window + value ("filterState", oversize)), "the studio's state", false },
        { "a negative state size", file (window + value ("filterState", "-5.ABC")), "the studio's state", false },
        { "a device setup text with a DOCTYPE", file (window + good + value ("audioSetup", "&lt;!DOCTYPE a []&gt;&lt;DEVICESETUP/&gt;")), "device setup", true },
        { "a device setup of another kind", file (window + good + "<VALUE name=\"audioSetup\"><OTHER/></VALUE>"), "device setup", true },
        { "a window position that is no number", file (good + value ("windowX", "left")), "window position", true },
        { "a control character reference in the last state file", file (good + value ("lastStateFile", "/home/a&#1;b/x") + window), "last state file", true },
        { "an overlong quote in the last state file", withRaw (good + window, "<VALUE name=\"lastStateFile\" val=\"\xc0\xa2/>\n"), "last state file", true },
        { "surrogates in a value", withRaw (good + window, "<VALUE name=\"somethingNew\" val=\"\xed\xa0\xbd\"/>\n"), "somethingNew", true },
        { "cut in the last value", file (window + good).substr (0, file (window + good).size() - 60), "the studio's state", false },
        { "an entity in a key name, with a DOCTYPE",
          "<!DOCTYPE PROPERTIES [<!ENTITY k \"&k;&k;\">]><PROPERTIES><VALUE name=\"&k;\" val=\"1\"/>" + (window + good).toStdString() + "</PROPERTIES>",
          "&k;", true },
        { "a hundred values, the last one damaged",
          file (window + good + juce::String::repeatedString (value ("more", "1"), 100) + value ("broken", "&#1;")),
          "the values after the first 64", true },
        { "a million nested elements", file (window + good + "<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 1000000)),
          "the value \"x\"", true },
    };

    Scratch scratch;
    int kept = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeBytes (scratch.settings, c.text);
        Studio::SettingsStore store (scratch.settings);
        const auto report = store.load();
        EXPECT_FALSE (report.notSettings);
        EXPECT_TRUE (report.message (scratch.settings).contains (c.left)) << report.message (scratch.settings);
        EXPECT_EQ (store.getValue ("filterState").isNotEmpty(), c.stateKept);
        if (juce::String (c.left) != "window position")
        {
            EXPECT_EQ (store.getIntValue ("windowX"), 40);
        }

        // The file as it was is kept, each time under a new name.
        ++kept;
        ASSERT_EQ (scratch.keptFiles().size(), kept);
        EXPECT_EQ (bytesIn (report.keptAs), std::string (c.text));
        EXPECT_TRUE (report.message (scratch.settings).contains (report.keptAs.getFileName()));

        // Written again, the file reads back whole.
        EXPECT_TRUE (store.saveIfNeeded().wasOk());
        Studio::SettingsStore again (scratch.settings);
        EXPECT_EQ (again.load().message (scratch.settings), "");
        EXPECT_EQ (again.getAllProperties(), store.getAllProperties());
    }
}

// Only a file that is no settings file at all is set aside: the studio starts with its defaults, and a
// second such file never replaces the first one kept.
TEST (SettingsStore, SetsAsideAFileThatIsNoSettingsFile)
{
    const std::string files[] = { "", "<SETTINGS/>", "\x89PNG\r\n\x1a\n binary", "just some text" };
    Scratch scratch;
    int kept = 0;
    for (const auto& text : files)
    {
        if (text.empty())
            ASSERT_TRUE (scratch.settings.create());
        else
            writeBytes (scratch.settings, text);
        Studio::SettingsStore store (scratch.settings);
        const auto report = store.load();
        EXPECT_TRUE (report.notSettings) << text;
        EXPECT_TRUE (store.getAllProperties().size() == 0) << text;
        EXPECT_FALSE (scratch.settings.exists()) << text;
        EXPECT_EQ (scratch.keptFiles().size(), ++kept) << text;
        EXPECT_EQ (bytesIn (report.keptAs), text);
        EXPECT_TRUE (report.message (scratch.settings).startsWith ("The saved settings could not be used, so the studio starts with its defaults."));
    }
    EXPECT_TRUE (scratch.dir.getChildFile ("Q580 Studio.settings.refused").existsAsFile());
}

// What the framework hands the store is written so that it reads back: texts XML cannot carry (a
// control character from a folder's name, surrogates in a device's name) are made valid on the way out.
TEST (SettingsStore, WritesWhatItReadsBack)
{
    Scratch scratch;
    Studio::SettingsStore store (scratch.settings);
    store.load();
    juce::XmlElement setup ("DEVICESETUP");
    const juce::juce_wchar oddName[] = { 'O', 'u', 't', 0x1, 0xd83d, 0xde00, 0xd800, 0 };
    setup.setAttribute ("audioOutputDeviceName", juce::String (juce::CharPointer_UTF32 (oddName)));
    store.setValue ("audioSetup", &setup);
    const juce::juce_wchar oddPath[] = { '/', 'h', 0x1, 'x', 0xdc00, 0 };
    store.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF32 (oddPath)));
    store.setValue ("filterState", savedState ("Written").toBase64Encoding());
    store.setValue ("windowX", 12);
    store.setValue ("shouldMuteInput", true);
    ASSERT_TRUE (store.saveIfNeeded().wasOk());

    Studio::SettingsStore again (scratch.settings);
    EXPECT_EQ (again.load().message (scratch.settings), "");
    EXPECT_EQ (again.getValue ("lastStateFile"), juce::String::fromUTF8 ("/hx\xef\xbf\xbd"));
    EXPECT_EQ (again.getValue ("filterState"), store.getValue ("filterState"));
    EXPECT_EQ (again.getIntValue ("windowX"), 12);
    EXPECT_TRUE (again.getBoolValue ("shouldMuteInput"));
    const auto readBack = again.getXmlValue ("audioSetup");
    ASSERT_NE (readBack, nullptr);
    EXPECT_EQ (readBack->getStringAttribute ("audioOutputDeviceName"), juce::String::fromUTF8 ("Out\xf0\x9f\x98\x80\xef\xbf\xbd"));
}

// A folder that cannot be written: the store reads what it can and says the settings cannot be kept.
TEST (SettingsStore, SaysWhenTheSettingsCannotBeKept)
{
    Scratch scratch;
    const auto notAFolder = scratch.dir.getChildFile ("config");
    notAFolder.replaceWithText ("a file where the folder should be");
    Studio::SettingsStore store (notAFolder.getChildFile ("Q580 Studio.settings"));
    const auto report = store.load();
    EXPECT_TRUE (report.cannotKeep);
    EXPECT_FALSE (store.couldKeep());
    EXPECT_TRUE (report.message (store.getFile()).contains ("The settings cannot be kept"));
    store.setValue ("windowX", 3);
    const auto written = store.saveIfNeeded();
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains ("could not be written"));
}

/*
 * Checks which settings files Studio::setAsideUnusableSettings leaves in place and which it moves
 * aside. Each sample text is written into the same scratch settings file and the function is
 * called on it. Usable texts must return false and stay byte for byte as written. Unusable ones
 * must return true, leave no file at the original name, and turn up unchanged at
 * Studio::refusedSettingsFile.
 */
#include "SettingsCheck.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Testing::settingsFileText;
using Testing::settingsStateValue;

// Uses a fresh folder under the temp directory, named with a new Uuid so runs cannot meet. The
// folder and everything left in it are deleted when the test ends.
struct Scratch
{
    Scratch() { dir.createDirectory(); }
    ~Scratch() { dir.deleteRecursively(); }
    juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("q580-settings-" + juce::Uuid().toString()) };
    // Relies on dir being declared first, since members are initialised in declaration order.
    juce::File settings = dir.getChildFile ("Q580 Studio.settings");
};
} // namespace

TEST (SettingsCheck, KeepsGoodFilesAndSetsAsideTheOthers)
{
    // Uses a real saved state, so the good file carries exactly what getStateInformation writes.
    StudioProcessor p;
    p.setSheetTitle ("Saved");
    juce::MemoryBlock state;
    p.getStateInformation (state);

    const juce::String audio = "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n";
    const auto good = settingsFileText (audio + settingsStateValue (state) + "  <VALUE name=\"windowX\" val=\"10\"/>\n");
    // Keeps the block's encoded data but replaces the size before its first dot: "123.xyz" becomes
    // "999999999.xyz".
    auto oversize = state.toBase64Encoding();
    oversize = "999999999" + oversize.fromFirstOccurrenceOf (".", true, false);

    const std::pair<const char*, juce::String> usable[] = {
        { "as the wrapper writes it", good },
        { "no state yet", settingsFileText (audio) },
        { "device setup kept as text", settingsFileText ("  <VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP/&gt;\"/>\n") },
        { "no device ever picked", settingsFileText ("  <VALUE name=\"audioSetup\" val=\"\"/>\n" + settingsStateValue (state)) },
    };
    const std::pair<const char*, juce::String> unusable[] = {
        { "cut at 99 %", good.substring (0, good.length() * 99 / 100) },
        { "a state with a recursive entity",
          settingsFileText (settingsStateValue (Testing::wrapState ("<!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>"))) },
        { "a state that hangs the parser", settingsFileText (settingsStateValue (Testing::wrapState ("<a b=/><?c?>d</a>"))) },
        { "a state of another program", settingsFileText (settingsStateValue (Testing::wrapState ("<OtherPlugin/>"))) },
        { "a state size the decoder would allocate unchecked", settingsFileText ("  <VALUE name=\"filterState\" val=\"" + oversize + "\"/>\n") },
        { "a negative state size", settingsFileText ("  <VALUE name=\"filterState\" val=\"-5.ABC\"/>\n") },
        { "an entity in a key name",
          "<!DOCTYPE PROPERTIES [<!ENTITY k \"&k;&k;\">]><PROPERTIES><VALUE name=\"&k;\" val=\"1\"/></PROPERTIES>" },
        { "an instruction followed by text", settingsFileText ("<?a?>b") },
        { "a million nested elements", settingsFileText ("<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 1000000)) },
        { "a device setup text with a DOCTYPE",
          settingsFileText ("  <VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE a []&gt;&lt;DEVICESETUP/&gt;\"/>\n") },
        { "another root", "<SETTINGS/>" },
        { "empty", "" },
    };

    Scratch scratch;
    for (const auto& [name, text] : usable)
    {
        // Writes plain text with no byte order mark and "\n" line ends, so reading the file back
        // compares equal to text.
        scratch.settings.replaceWithText (text, false, false, "\n");
        EXPECT_FALSE (Studio::setAsideUnusableSettings (scratch.settings)) << name;
        EXPECT_EQ (scratch.settings.loadFileAsString(), text) << name;
    }
    for (const auto& [name, text] : unusable)
    {
        // Reuses the same name every round, so each refused copy must replace the one before.
        scratch.settings.replaceWithText (text, false, false, "\n");
        EXPECT_TRUE (Studio::setAsideUnusableSettings (scratch.settings)) << name;
        EXPECT_FALSE (scratch.settings.exists()) << name;
        EXPECT_EQ (Studio::refusedSettingsFile (scratch.settings).loadFileAsString(), text) << name;
    }
    EXPECT_EQ (Studio::refusedSettingsFile (scratch.settings).getFileName(), "Q580 Studio.settings.refused");
    // With no file at the path there is nothing to set aside.
    EXPECT_FALSE (Studio::setAsideUnusableSettings (scratch.dir.getChildFile ("missing.settings")));
}

#include "SettingsStore.h"

#include "TestHelpers.h"
#include "files/SafeFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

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
    explicit Scratch (const juce::File& parent = juce::File::getSpecialLocation (juce::File::tempDirectory))
        : dir (parent.getChildFile ("q580-settings-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~Scratch() { dir.deleteRecursively(); }
    juce::File dir;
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
        { "a megabyte and more", file (window + good) + std::string (1500000, ' '), "whatever followed the first megabyte", true },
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

        // What was taken is on disk before the load returns (a crash next loses nothing), and reads
        // back whole.
        Studio::SettingsStore again (scratch.settings);
        EXPECT_EQ (again.load().message (scratch.settings), "");
        EXPECT_EQ (again.getAllProperties(), store.getAllProperties());
        EXPECT_TRUE (store.saveIfNeeded().wasOk());
    }
}

// A file that is no settings file at all is kept aside: the studio starts with its defaults, a settings
// file without values takes its place, and a second such file never replaces the first one kept.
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
        Studio::SettingsStore again (scratch.settings);
        EXPECT_EQ (again.load().message (scratch.settings), "") << text;
        EXPECT_TRUE (again.getAllProperties().size() == 0) << text;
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

namespace
{
// A settings file as the studio writes it after a session: a device with a MIDI input picked, the input
// muting, the studio's state, the last state file and the window position, in the order the framework
// sets them.
std::string realSettingsFile (const juce::File& settings)
{
    Studio::SettingsStore store (settings);
    store.load();
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "default");
    setup.setAttribute ("audioDeviceRate", 48000);
    setup.setAttribute ("audioDeviceBufferSize", 512);
    auto* midi = setup.createNewChildElement ("MIDIINPUT");
    midi->setAttribute ("name", "Keys");
    midi->setAttribute ("identifier", "hw:1,0,0");
    store.setValue ("audioSetup", &setup);
    store.setValue ("shouldMuteInput", true);
    store.setValue ("filterState", savedState ("Side B").toBase64Encoding());
    store.setValue ("lastStateFile", "/home/user/Music/session.state");
    store.setValue ("windowX", 37);
    store.setValue ("windowY", 29);
    EXPECT_TRUE (store.saveIfNeeded().wasOk());
    return bytesIn (settings);
}

// Where each value's own bytes are in a settings file: from its "<VALUE" to the end of its element.
struct ValueBytes
{
    juce::String key;
    size_t begin, end;
};

std::vector<ValueBytes> valueBytes (const std::string& text, const juce::StringArray& keys)
{
    std::vector<ValueBytes> values;
    for (const auto& key : keys)
    {
        const auto begin = text.find ("<VALUE name=\"" + key.toStdString() + "\"");
        const auto tagEnd = text.find ('>', begin);
        values.push_back ({ key, begin, text[tagEnd - 1] == '/' ? tagEnd + 1 : text.find ("</VALUE>", begin) + 8 });
    }
    return values;
}

// How the box names each value of that file.
juce::String described (const juce::String& key)
{
    const std::map<juce::String, juce::String> names { { "audioSetup", "the audio and MIDI device setup" },
                                                       { "shouldMuteInput", "the input muting" },
                                                       { "filterState", "the studio's state" },
                                                       { "lastStateFile", "the place of the last state file" },
                                                       { "windowX", "the window position" },
                                                       { "windowY", "the window position" } };
    return names.at (key);
}

size_t occurrences (const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}
} // namespace

// Every byte of a real settings file changed in turn to each of a set of bytes that matter to XML (and
// to its neighbours in value, which turn "windowX" into "windowY"): every value whose own bytes are
// untouched is kept, whatever the damaged one next to it holds, and the box names every value left
// out. Where the change gave a value the name of another, the file no longer tells which is which: the
// first is taken and the box names the value.
TEST (SettingsStore, KeepsEveryValueWhoseOwnBytesAreIntact)
{
    // Each salvage is synced to disk, twice: ten thousand of them go to memory where the system has a
    // folder there.
    const juce::File memory ("/dev/shm");
    Scratch scratch (memory.isDirectory() && memory.hasWriteAccess() ? memory : juce::File::getSpecialLocation (juce::File::tempDirectory));
    const auto original = realSettingsFile (scratch.settings);
    Studio::SettingsStore intact (scratch.settings);
    ASSERT_EQ (intact.load().message (scratch.settings), "");
    const auto keys = intact.getAllProperties().getAllKeys();
    ASSERT_EQ (keys.size(), 6);
    const auto values = valueBytes (original, keys);

    // The state's base64 text is nine tenths of the file and each of its bytes like the next: every
    // 29th of them is changed, its first and last few, and every other byte of the file.
    const std::string stateStart = "<VALUE name=\"filterState\" val=\"";
    const auto stateText = original.find (stateStart) + stateStart.size();
    const auto stateEnd = original.find ('"', stateText);
    const auto changedHere = [&] (size_t at) {
        return at < stateText + 8 || at + 8 >= stateEnd || (at - stateText) % 29 == 0;
    };

    const auto started = std::chrono::steady_clock::now();
    int changes = 0, intactChecked = 0, intactLost = 0, sameNames = 0, damagedUnnamed = 0;
    for (size_t at = 0; at < original.size(); ++at)
    {
        if (! changedHere (at))
            continue;
        const auto was = (unsigned char) original[at];
        for (const int by : std::initializer_list<int> { 0, 1, ' ', '"', '&', '<', '>', '/', 'x', 0xc0, was + 1, was - 1 })
        {
            if ((unsigned char) by == was)
                continue;
            auto changed = original;
            changed[at] = (char) by;
            ++changes;
            ASSERT_TRUE (scratch.settings.deleteFile());
            writeBytes (scratch.settings, changed);
            Studio::SettingsStore store (scratch.settings);
            const auto message = store.load().message (scratch.settings);
            for (const auto& value : values)
            {
                const auto name = "name=\"" + value.key.toStdString() + "\"";
                const bool kept = store.getValue (value.key, "\1") == intact.getValue (value.key);
                const bool named = message.contains (described (value.key));
                if (at < value.begin || at >= value.end)
                {
                    ++intactChecked;
                    const bool twice = occurrences (changed, name) > 1;
                    sameNames += twice ? 1 : 0;
                    if (! kept && ! (twice && named))
                    {
                        ++intactLost;
                        ADD_FAILURE() << value.key << " lost at byte " << at << " changed to " << by << ": " << message;
                    }
                }
                // A damaged value is kept as it now reads, or named; unless its name itself changed,
                // when it is no longer that value.
                else if (! store.containsKey (value.key) && ! named && occurrences (changed, name) == 1)
                {
                    ++damagedUnnamed;
                    ADD_FAILURE() << value.key << " left out without a word at byte " << at << " changed to " << by;
                }
            }
            for (const auto& kept : scratch.keptFiles())
                kept.deleteFile();
        }
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << changes << " one-byte changes of a " << original.size() << "-byte settings file: " << intactChecked
              << " intact values checked, " << intactLost << " lost, " << sameNames << " given a second value of their name"
              << ", " << damagedUnnamed << " damaged values left out without a word (" << seconds << " s)\n";
    EXPECT_EQ (intactLost, 0);
    EXPECT_EQ (damagedUnnamed, 0);
}

namespace
{
// Loads the store on a thread of its own, failing the test if that takes a second or more; a load held
// up in an open is set free by a writer on the pipe so that the test ends.
Studio::SettingsStore::Report loadWithinASecond (Studio::SettingsStore& store, const juce::File& pipe)
{
    auto loading = std::async (std::launch::async, [&store] { return store.load(); });
    if (loading.wait_for (std::chrono::seconds (1)) == std::future_status::timeout)
    {
        ADD_FAILURE() << "the load took a second or more";
        juce::FileOutputStream unblock (pipe);
    }
    return loading.get();
}

// What a path holds, through links or not: its kind and, for a folder, what is in it.
juce::String shapeOf (const juce::File& path)
{
    if (path.isSymbolicLink())
        return "link to " + path.getNativeLinkedTarget();
    if (path.isDirectory())
    {
        juce::StringArray names;
        for (const auto& child : path.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (child.getFileName() + "=" + child.loadFileAsString());
        names.sort (false);
        return "folder " + names.joinIntoString (",");
    }
    return Studio::isRegularFile (path, false) ? "file" : "special";
}
} // namespace

// Whatever is in the settings file's place that is no plain file (a pipe, a device, a folder with or
// without files in it, a link that goes round or leads to a folder) is never opened, so it cannot hold
// the start up, nor is a file far larger than any settings file read: the studio starts at once with
// its defaults, says so, and sets the thing aside by one rename, everything in it kept; the settings
// are then written in its place.
TEST (SettingsStore, SetsAsideWhatIsNoFileWithoutWaiting)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        bool folder;
    };
    const Case cases[] = {
        { "a pipe", [] (const juce::File& at) { return mkfifo (at.getFullPathName().toRawUTF8(), 0600) == 0; }, false },
        { "a link to a device", [] (const juce::File& at) { return juce::File ("/dev/zero").createSymbolicLink (at, false); }, false },
        { "an empty folder", [] (const juce::File& at) { return at.createDirectory().wasOk(); }, true },
        { "a folder with a file in it",
          [] (const juce::File& at) { return at.createDirectory().wasOk() && at.getChildFile ("mine.txt").replaceWithText ("kept"); }, true },
        { "a link to a folder",
          [] (const juce::File& at) { return at.getSiblingFile ("elsewhere").createDirectory().wasOk() && at.getSiblingFile ("elsewhere").createSymbolicLink (at, false); },
          false },
        { "a link to itself", [] (const juce::File& at) { return at.createSymbolicLink (at, false); }, false },
        { "a file of 2 GiB", [] (const juce::File& at) { return at.create().wasOk() && truncate (at.getFullPathName().toRawUTF8(), 1LL << 31) == 0; }, false },
    };
    juce::StringArray times;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch scratch;
        ASSERT_TRUE (c.make (scratch.settings));
        const auto shape = shapeOf (scratch.settings);

        Studio::SettingsStore store (scratch.settings);
        const auto started = std::chrono::steady_clock::now();
        const auto report = loadWithinASecond (store, scratch.settings);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        times.add (juce::String (c.name) + " " + juce::String (ms, 1) + " ms");

        EXPECT_TRUE (report.notSettings);
        EXPECT_TRUE (store.getAllProperties().size() == 0);
        const auto message = report.message (scratch.settings);
        EXPECT_TRUE (message.startsWith ("The saved settings could not be used, so the studio starts with its defaults.")) << message;
        EXPECT_TRUE (message.contains (c.folder ? "The folder that was in its place is kept as \"Q580 Studio.settings.refused\""
                                                : "The old file is kept as \"Q580 Studio.settings.refused\"")) << message;
        EXPECT_EQ (shapeOf (report.keptAs), shape);
        EXPECT_EQ (report.keptAs, scratch.dir.getChildFile ("Q580 Studio.settings.refused"));

        store.setValue ("windowX", 5);
        EXPECT_TRUE (store.saveIfNeeded().wasOk());
        EXPECT_TRUE (Studio::isRegularFile (scratch.settings, false));
        Studio::SettingsStore again (scratch.settings);
        EXPECT_EQ (again.load().message (scratch.settings), "");
        EXPECT_EQ (again.getIntValue ("windowX"), 5);
    }
    std::cout << "Set aside from the settings file's place in: " << times.joinIntoString (", ") << "\n";
}

// A folder that takes the settings file's place while the studio runs is never removed, empty or not:
// the write fails and says why, and the folder stays as it was.
TEST (SettingsStore, NeverWritesOverAFolder)
{
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "empty" : "with a file in it");
        Scratch scratch;
        Studio::SettingsStore store (scratch.settings);
        store.load();
        ASSERT_TRUE (scratch.settings.createDirectory().wasOk());
        if (! empty)
        {
            ASSERT_TRUE (scratch.settings.getChildFile ("mine.txt").replaceWithText ("kept"));
        }
        const auto shape = shapeOf (scratch.settings);

        store.setValue ("windowX", 5);
        const auto written = store.saveIfNeeded();
        EXPECT_TRUE (written.failed());
        EXPECT_TRUE (written.getErrorMessage().contains ("could not be written (a folder is in its place)")) << written.getErrorMessage();
        EXPECT_EQ (shapeOf (scratch.settings), shape);
        EXPECT_EQ (scratch.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A settings file kept as a symbolic link (as dotfile managers keep them) stays one: the values are read
// through it and written to the file it leads to, which a dangling link makes, with its folder; a
// damaged file behind a link is salvaged in place, the old one kept beside the link.
TEST (SettingsStore, WritesThroughALink)
{
    const auto state = savedState ("Linked");
    const auto good = settingsFileText (settingsStateValue (state) + value ("windowX", "10"));
    const auto damaged = settingsFileText (settingsStateValue (state) + value ("windowX", "left"));
    struct Case
    {
        const char* name;
        const char* linkTo; // relative to the settings file's folder
        const char* file;   // where the links lead in the end
        juce::String text;  // what the file holds at the start; nothing when it is not there
    };
    const Case cases[] = {
        { "a link", "dotfiles/q580.settings", "dotfiles/q580.settings", good },
        { "a dangling link", "dotfiles/new/q580.settings", "dotfiles/new/q580.settings", {} },
        { "a link to a damaged file", "dotfiles/q580.settings", "dotfiles/q580.settings", damaged },
        { "a link to a link", "dotfiles/link.settings", "dotfiles/q580.settings", good },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch scratch;
        const auto target = scratch.dir.getChildFile (c.file);
        if (c.text.isNotEmpty())
        {
            ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (target.replaceWithText (c.text, false, false, "\n"));
        }
        if (juce::String (c.linkTo) != c.file)
        {
            ASSERT_EQ (symlink ("q580.settings", scratch.dir.getChildFile (c.linkTo).getFullPathName().toRawUTF8()), 0);
        }
        ASSERT_EQ (symlink (c.linkTo, scratch.settings.getFullPathName().toRawUTF8()), 0);

        Studio::SettingsStore store (scratch.settings);
        const auto report = store.load();
        EXPECT_FALSE (report.notSettings);
        EXPECT_EQ (store.getValue ("filterState").isNotEmpty(), c.text.isNotEmpty());
        if (c.text == damaged)
        {
            EXPECT_TRUE (report.message (scratch.settings).contains ("the window position"));
            EXPECT_EQ (report.keptAs, scratch.dir.getChildFile ("Q580 Studio.settings.refused"));
            EXPECT_EQ (bytesIn (report.keptAs), damaged.toStdString());
        }
        else
        {
            EXPECT_EQ (report.message (scratch.settings), "");
        }

        store.setValue ("windowY", 7);
        ASSERT_TRUE (store.saveIfNeeded().wasOk());
        EXPECT_EQ (scratch.settings.getNativeLinkedTarget(), c.linkTo);
        Studio::SettingsStore written (target);
        EXPECT_EQ (written.load().message (target), "");
        EXPECT_EQ (written.getIntValue ("windowY"), 7);
        EXPECT_EQ (written.getValue ("filterState").isNotEmpty(), c.text.isNotEmpty());
    }
}

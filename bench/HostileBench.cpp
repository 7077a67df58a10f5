/*
 * Measures how long the processor takes to refuse or salvage malformed saved states, settings
 * files and tape files, and how long it takes to restore a state close to the largest the reader
 * accepts. Each group of inputs is timed one call at a time through millisecondsOf, and only the
 * slowest time in each group is kept. State restores and tape loads share one processor, while
 * each settings file gets a new store. All results are printed on one line at the end.
 */
#include "Bench.h"
#include "SettingsStore.h"

#include <chrono>
#include <cstdio>

// What refusing or salvaging a hostile input costs, and restoring the largest state the reader takes:
// wall-clock milliseconds of the slowest of each kind, as the user would wait them.
namespace
{
using Testing::repeated;

// Measures wall-clock time with steady_clock, so any time the call spends waiting is counted too,
// unlike the CPU-time benches.
double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void measureHostileInputs()
{
    // The same processor is reused for every state and tape below, so each input arrives after the
    // earlier ones have been handled.
    StudioProcessor p;
    // The tape memory settles after start-up on a thread of its own, taking page faults: not the
    // inputs' cost (a load waits for it anyway).
    p.waitForTapeMemory();
    // This entity is reused further down, wrapped as the saved state inside a settings file.
    const std::string entity = "<!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>";
    const std::string states[] = { entity, "<a b=/><?c?>d</a>", repeated ("<a>", 1000000), repeated ("<a>", 80000),
                                   repeated ("<a>", 60000) + repeated ("</a>", 60000),
                                   "<Q580Studio>" + repeated ("<PARAM id=\"x\"/>", 20000),
                                   "<Q580Studio sheetTitle=\"\xc0\xbc\xc0\xa2\xc0\xbf\"/>",
                                   "<Q580Studio sheetTitle=\"\xed\xa0\xbd\xed\xb8\x80\"/>",
                                   "<Q580Studio sheetTitle=\"&#1;\"/>",
                                   "<Q580Studio a=\"" + repeated ("&quot;", 40000) + "\"/>" };
    // Keeps the maximum rather than a sum or median, so the printed figure is the single slowest
    // refusal.
    double refuseState = 0.0;
    for (const auto& xml : states)
    {
        // Each XML text is wrapped into the block form that setStateInformation takes; only the
        // restore call itself is inside the clock.
        const auto block = Testing::wrapState (xml.data(), xml.size());
        refuseState = std::max (refuseState, millisecondsOf ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); }));
    }
    // The largest state the reader takes: sheet texts and unknown attributes filling it up.
    const auto text = repeated ("Lorem ipsum dolor ", 3000);
    std::string attributes;
    // Forty attributes named x0 to x39, each holding the first 2000 characters of the repeated
    // text.
    for (int i = 0; i < 40; ++i)
        attributes += " x" + std::to_string (i) + "=\"" + text.substr (0, 2000) + "\"";
    const auto big = Testing::wrapState ("<Q580Studio sheetTitle=\"" + text + "\" trackName1=\"" + text + "\""
                                         + attributes + " patterns=\"" + repeated ("1 ", 3000) + "\">"
                                         + repeated ("<PARAM id=\"gu_tempo\" value=\"97\"/>", 1000) + "</Q580Studio>");
    // The title is set first so that, if the restore leaves it unchanged, the big state was
    // refused; the time is printed either way.
    p.setSheetTitle ("before");
    const double restoreBig = millisecondsOf ([&] { p.setStateInformation (big.getData(), (int) big.getSize()); });
    if (p.sheetTitle() == "before")
        std::printf ("the largest state was refused\n");

    // createTempFile only provides a fresh path, which is then made into a directory. The settings
    // file is placed inside it, and the whole folder is removed once the loop ends.
    const juce::File folder = juce::File::createTempFile ("settings");
    folder.createDirectory();
    const auto settings = folder.getChildFile ("Q580 Studio.settings");
    const auto lastStateFile = [] (const char* path) { return "  <VALUE name=\"lastStateFile\" val=\"" + juce::String (path) + "\"/>\n"; };
    const juce::String settingsFiles[] = {
        Testing::settingsFileText ("<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 1000000)),
        Testing::settingsFileText ("<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 60000)),
        Testing::settingsFileText (juce::String::repeatedString ("<VALUE name=\"&#1;\"/>", 60000)),
        Testing::settingsFileText ("<?a?>b"),
        "<!DOCTYPE PROPERTIES [<!ENTITY k \"&k;&k;\">]><PROPERTIES><VALUE name=\"&k;\" val=\"1\"/></PROPERTIES>",
        Testing::settingsFileText (Testing::settingsStateValue (Testing::wrapState (entity)) + lastStateFile ("/a&#1;b")),
        juce::String::repeatedString ("x", 900000),
    };
    double refuseSettings = 0.0;
    for (const auto& file : settingsFiles)
    {
        // The file is rewritten before a new store is built on it, so each load sees only the
        // current text. Writing the file and constructing the store stay outside the clock.
        settings.replaceWithText (file, false, false, "\n");
        Studio::SettingsStore store (settings);
        refuseSettings = std::max (refuseSettings, millisecondsOf ([&] { store.load(); }));
    }
    folder.deleteRecursively();

    // The TemporaryFile deletes its file when it goes out of scope; it is overwritten once for
    // each byte pattern.
    const juce::TemporaryFile tape (".wav");
    // The length is passed explicitly because the literal contains zero bytes, and a plain
    // C-string constructor would stop at the first one.
    const std::string header ("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\1\0\1\0\xc0\x5d\0\0\x80\xbb\0\0\2\0\x10\0", 36);
    const std::string tapes[] = {
        header + repeated (std::string ("JUNK\0\0\0\0", 8), 500000) + std::string ("data\2\0\0\0\1\0", 10),
        header + std::string ("bext\xff\xff\xff\xff", 8) + std::string (64, 'x'),
        header + std::string ("LIST\x40\0\0\0adtllabl\x20\0\0\0\1\0\0\0", 24),
        std::string ("RF64\xff\xff\xff\xffWAVE", 12) + std::string (64, '\0'),
    };
    double refuseTape = 0.0;
    for (const auto& bytes : tapes)
    {
        tape.getFile().replaceWithData (bytes.data(), bytes.size());
        refuseTape = std::max (refuseTape, millisecondsOf ([&] { p.loadTape (tape.getFile()); }));
    }

    std::printf ("%-24s refused in at most: state %.1f ms, settings file (salvaged) %.1f ms, tape file %.1f ms; "
                 "a %d kB state restored in %.1f ms\n",
                 "hostileInputs", refuseState, refuseSettings, refuseTape, (int) (big.getSize() / 1024), restoreBig);
    std::fflush (stdout);
}

// Registered with only a measuring function; the set-up and per-block slots are left empty.
const Bench::Register reg { { "hostileInputs", {}, {}, measureHostileInputs } };
} // namespace

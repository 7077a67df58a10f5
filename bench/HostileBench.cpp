#include "Bench.h"
#include "SettingsCheck.h"

#include <chrono>
#include <cstdio>

// What refusing a hostile input costs, and restoring the largest state the gate takes: wall-clock
// milliseconds of the slowest of each kind, as the user would wait them.
namespace
{
double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

std::string repeated (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

void measureHostileInputs()
{
    StudioProcessor p;
    const std::string entity = "<!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]><Q580Studio sheetTitle=\"&e;\"/>";
    const std::string states[] = { entity, "<a b=/><?c?>d</a>", repeated ("<a>", 1000000),
                                   repeated ("<a>", 80000), "<Q580Studio>" + repeated ("<PARAM id=\"x\"/>", 20000) };
    double refuseState = 0.0;
    for (const auto& xml : states)
    {
        const auto block = Testing::wrapState (juce::String::fromUTF8 (xml.data(), (int) xml.size()));
        refuseState = std::max (refuseState, millisecondsOf ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); }));
    }
    // The largest state the gate takes: a sheet title and names filling it up.
    const auto text = repeated ("Lorem ipsum dolor ", 2800);
    const auto big = Testing::wrapState ("<Q580Studio sheetTitle=\"" + text + "\" trackName1=\"" + text + "\" trackName2=\""
                                         + text + "\" trackName3=\"" + text + "\" patterns=\"" + repeated ("1 ", 3000) + "\"/>");
    const double restoreBig = millisecondsOf ([&] { p.setStateInformation (big.getData(), (int) big.getSize()); });

    const juce::TemporaryFile settings (".settings");
    const juce::String settingsFiles[] = {
        Testing::settingsFileText ("<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 1000000)),
        Testing::settingsFileText ("<?a?>b"),
        "<!DOCTYPE PROPERTIES [<!ENTITY k \"&k;&k;\">]><PROPERTIES><VALUE name=\"&k;\" val=\"1\"/></PROPERTIES>",
        Testing::settingsFileText (Testing::settingsStateValue (Testing::wrapState (entity))),
    };
    double refuseSettings = 0.0;
    for (const auto& file : settingsFiles)
    {
        settings.getFile().replaceWithText (file, false, false, "\n");
        refuseSettings = std::max (refuseSettings, millisecondsOf ([&] { Studio::isUsableSettingsFile (settings.getFile()); }));
    }

    const juce::TemporaryFile tape (".wav");
    const std::string header ("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\1\0\1\0\xc0\x5d\0\0\x80\xbb\0\0\2\0\x10\0", 36);
    const std::string tapes[] = {
        header + repeated (std::string ("JUNK\0\0\0\0", 8), 500000) + std::string ("data\2\0\0\0\1\0", 10),
        header + std::string ("bext\xff\xff\xff\xff", 8) + std::string (64, 'x'),
        header + std::string ("LIST\x40\0\0\0adtllabl\x20\0\0\0\1\0\0\0", 24),
        std::string ("RF64\xff\xff\xff\xffWAVE", 12) + std::string (64, '\0'),
    };
    // A load first waits for the tape memory to settle after start-up: not the file's cost.
    p.waitForTapeMemory();
    double refuseTape = 0.0;
    for (const auto& bytes : tapes)
    {
        tape.getFile().replaceWithData (bytes.data(), bytes.size());
        refuseTape = std::max (refuseTape, millisecondsOf ([&] { p.loadTape (tape.getFile()); }));
    }

    std::printf ("%-24s refused in at most: state %.1f ms, settings file %.1f ms, tape file %.1f ms; "
                 "a %d kB state restored in %.1f ms\n",
                 "hostileInputs", refuseState, refuseSettings, refuseTape, (int) (big.getSize() / 1024), restoreBig);
    std::fflush (stdout);
}

const Bench::Register reg { { "hostileInputs", {}, {}, measureHostileInputs } };
} // namespace

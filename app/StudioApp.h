#pragma once

#include "SettingsStore.h"
#include "StudioWindow.h"

#include <memory>

namespace Studio
{
// The stand-alone application: the framework's own stand-alone shell (its window with the Options
// menu, the audio/MIDI settings and the state kept in the settings), with these additions. The
// settings are the program's own store (SettingsStore.h), read before the window and salvaged value by
// value, the app saying once what it left out; a quit whose settings cannot be written says so. The
// state is written on every way out, SIGTERM, SIGHUP (a session's logout) and SIGINT included, from
// the first instant. A recording that hasn't been saved is asked about before the window closes or the
// studio resets (StudioWindow), or, when an end signal leaves no time to ask, saved to the music
// folder (or, when that cannot take it, elsewhere: Recovery.h), the next start saying where.
class StudioApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StudioApp();
    ~StudioApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    static inline const juce::String recoveredTitle { "Recovered tape" };

private:
    // The end signals reach the message thread through a pipe its loop watches (a timer where
    // there is no such loop).
    void watchEndSignals();
    void stopWatchingEndSignals();
    void endSignalled();
    void timerCallback() override;
    bool settingsKeptForQuit();
    void keepUnsavedRecording();
    void tellWhereTheRecordingWasKept();
    void quitKeepingState();

    // The answers of the box that says the settings cannot be written.
    enum { stay = 2, quitAnyway = 1 };
    bool askingAboutSettings = false;
    bool quitWithoutSettings = false;

    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<StudioWindow> mainWindow;
};
} // namespace Studio

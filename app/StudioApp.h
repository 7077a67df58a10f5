#pragma once

#include "StudioWindow.h"

#include <memory>

namespace Studio
{
// The stand-alone application: the framework's own stand-alone shell (its window with the Options
// menu, the audio/MIDI settings, the settings file and the state kept in it), with these additions.
// The settings file is checked before the framework reads it, and one that cannot be used is kept
// aside, the app starting with its defaults and saying so once. The state is written on every way
// out, SIGTERM, SIGHUP (a session's logout) and SIGINT included, from the first instant. A recording
// that hasn't been saved is asked about before the window closes or the studio resets (StudioWindow),
// or, when an end signal leaves no time to ask, saved to the music folder, the next start saying where.
class StudioApp : public juce::JUCEApplication, private juce::Timer
{
public:
    StudioApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    static inline const juce::String refusedTitle { "Settings" };
    static inline const juce::String recoveredTitle { "Recovered tape" };

private:
    // The end signals reach the message thread through a pipe its loop watches (a timer where
    // there is no such loop).
    void watchEndSignals();
    void stopWatchingEndSignals();
    void endSignalled();
    void timerCallback() override;
    void tellSettingsWereRefused();
    void keepUnsavedRecording();
    void tellWhereTheRecordingWasKept();
    void quitKeepingState();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<StudioWindow> mainWindow;
};
} // namespace Studio

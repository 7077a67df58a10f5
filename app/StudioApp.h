#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

#include "SettingsStore.h"

namespace Studio
{
// The stand-alone application: the framework's own stand-alone shell (its window with the Options
// menu, the audio/MIDI settings and the state kept in the settings), with three additions. The
// settings are the program's own store (SettingsStore.h), read before the window and salvaged value by
// value, the app saying once what it left out; a quit whose settings cannot be written says so. The
// state is written on every way out, SIGTERM and SIGHUP (a session's logout) included.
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

private:
    // The end signals reach the message thread through a pipe its loop watches (a timer where
    // there is no such loop).
    void watchEndSignals();
    void stopWatchingEndSignals();
    void endSignalled();
    void timerCallback() override;
    bool settingsKeptForQuit();

    // The answers of the box that says the settings cannot be written.
    enum { stay = 2, quitAnyway = 1 };
    bool askingAboutSettings = false;
    bool quitWithoutSettings = false;

    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace Studio

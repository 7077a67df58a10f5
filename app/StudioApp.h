#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace Studio
{
// The stand-alone application: the framework's own stand-alone shell (its window with the Options
// menu, the audio/MIDI settings, the settings file and the state kept in it), with three additions.
// The settings file is checked before the framework reads it, and one that cannot be used is kept
// aside, the app starting with its defaults and saying so once. The state is written on every way
// out, SIGTERM and SIGHUP (a session's logout) included.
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

private:
    // The end signals reach the message thread through a pipe its loop watches (a timer where
    // there is no such loop).
    void watchEndSignals();
    void stopWatchingEndSignals();
    void endSignalled();
    void timerCallback() override;
    void tellSettingsWereRefused();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace Studio

#include "StudioApp.h"

#include "SettingsCheck.h"

#include <atomic>
#include <csignal>

namespace
{
// Raised by the end signals; the message thread looks at it on a timer, as a signal handler may do
// no more than this.
std::atomic<bool> endRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

constexpr int signalPollMs = 100;

void requestEnd (int) { endRequested.store (true); }

void watchEndSignals()
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct sigaction action {};
    action.sa_handler = requestEnd;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
   #endif
}
} // namespace

Studio::StudioApp::StudioApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    appProperties.setStorageParameters (options);
}

const juce::String Studio::StudioApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String Studio::StudioApp::getApplicationVersion() { return JucePlugin_VersionString; }

void Studio::StudioApp::initialise (const juce::String&)
{
    // Before the framework parses the file: getUserSettings below reads it.
    const bool refused = setAsideUnusableSettings (appProperties.getStorageParameters().getDefaultFile());

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false);
    mainWindow->setVisible (true);

    watchEndSignals();
    startTimer (signalPollMs);
    if (refused)
        tellSettingsWereRefused();
}

void Studio::StudioApp::tellSettingsWereRefused()
{
    const auto kept = refusedSettingsFile (appProperties.getStorageParameters().getDefaultFile());
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::WarningIcon, refusedTitle,
        "The saved settings could not be used, so the studio starts with its defaults. The old file is kept as \""
            + kept.getFileName() + "\" in " + kept.getParentDirectory().getFullPathName() + ".",
        "OK", mainWindow.get());
}

void Studio::StudioApp::shutdown()
{
    stopTimer();
    // Every way out keeps the studio's state, an interrupt from the terminal among them.
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void Studio::StudioApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // An open box or menu is closed first; the quit is asked again once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    else
        quit();
}

void Studio::StudioApp::timerCallback()
{
    if (endRequested.exchange (false))
        systemRequestedQuit();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new Studio::StudioApp(); }

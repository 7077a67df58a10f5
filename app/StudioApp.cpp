#include "StudioApp.h"

#include "SettingsCheck.h"

#include <atomic>
#include <csignal>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
// Raised by the end signals, as a signal handler may do no more than this and write to a pipe.
std::atomic<bool> endRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free);

#if JUCE_LINUX || JUCE_BSD
// The handler's byte in this pipe wakes the message loop, which watches its read end: no timer has
// to look for the flag while nothing happens.
int endPipe[2] { -1, -1 };
#endif

// Where there is no such pipe, a timer looks at the flag this often.
constexpr int signalPollMs = 100;

void requestEnd (int)
{
    endRequested.store (true);
   #if JUCE_LINUX || JUCE_BSD
    const char byte = 1;
    [[maybe_unused]] const auto written = write (endPipe[1], &byte, 1);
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
    stopWatchingEndSignals();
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

void Studio::StudioApp::watchEndSignals()
{
   #if JUCE_LINUX || JUCE_BSD
    if (pipe2 (endPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        juce::LinuxEventLoop::registerFdCallback (endPipe[0], [this] (int fd)
        {
            char bytes[16];
            while (read (fd, bytes, sizeof (bytes)) > 0)
            {
            }
            endSignalled();
        });
    else
        startTimer (signalPollMs);
   #else
    startTimer (signalPollMs);
   #endif
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct sigaction action {};
    action.sa_handler = requestEnd;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
   #endif
}

void Studio::StudioApp::stopWatchingEndSignals()
{
   #if JUCE_LINUX || JUCE_BSD
    if (endPipe[0] >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (endPipe[0]);
   #endif
    stopTimer();
}

void Studio::StudioApp::endSignalled()
{
    if (endRequested.exchange (false))
        systemRequestedQuit();
}

void Studio::StudioApp::timerCallback()
{
    endSignalled();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new Studio::StudioApp(); }

#include "StudioApp.h"

#include "Boxes.h"
#include "Recovery.h"
#include "SettingsStore.h"
#include "StudioEditor.h"

#include <atomic>
#include <csignal>
#include <iostream>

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

// Where a settings file written before the recoveries' notes holds its one recovered tape, until the
// next start has told of it.
const juce::String recoveredKey { "recoveredTape" };

void requestEnd (int)
{
    endRequested.store (true);
   #if JUCE_LINUX || JUCE_BSD
    const char byte = 1;
    [[maybe_unused]] const auto written = write (endPipe[1], &byte, 1);
   #endif
}

// Where the framework's own settings file would be.
juce::File settingsFile (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options.getDefaultFile();
}

// Places on other disks than the home's, for a recording when the home's disk is full: the system's
// temporary folder, then the user's runtime folder (last, as it goes at logout). Either may be
// emptied when the computer restarts.
juce::Array<juce::File> passingPlaces()
{
    juce::Array<juce::File> places { juce::File::getSpecialLocation (juce::File::tempDirectory) };
    if (const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}); juce::File::isAbsolutePath (runtime))
        places.addIfNotAlreadyThere (juce::File (runtime));
    return places;
}

// Where a recording is kept on the way out: the music folder first, then the home folder, then the
// passing places. Its note goes beside the settings, or to the passing places.
Studio::RecoveryPlaces recoveryPlaces (const juce::File& settingsFile)
{
    Studio::RecoveryPlaces places;
    places.tapes = { StudioEditor::tapeFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory) };
    places.notes = { settingsFile.getParentDirectory() };
    for (const auto& place : passingPlaces())
    {
        places.tapes.addIfNotAlreadyThere (place);
        places.notes.addIfNotAlreadyThere (place);
    }
    return places;
}
} // namespace

Studio::StudioApp::StudioApp() : settings (std::make_unique<SettingsStore> (settingsFile (getApplicationName()))) {}

Studio::StudioApp::~StudioApp() = default;

const juce::String Studio::StudioApp::getApplicationName() { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String Studio::StudioApp::getApplicationVersion() { return JucePlugin_VersionString; }

void Studio::StudioApp::initialise (const juce::String&)
{
    // First of all: a signal while the window is made waits in the pipe, and ends the app, with its
    // state, as soon as the message loop runs.
    watchEndSignals();
    Boxes::takeOver(); // before any window: every box and dialog takes its look and keys from there
    // Before the window: the framework reads the settings as it makes it.
    const auto loaded = settings->load();

    mainWindow = std::make_unique<StudioWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings.get(), false);
    mainWindow->setVisible (true);

    if (const auto message = loaded.message (settings->getFile()); message.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, SettingsStore::boxTitle, message,
                                                "OK", mainWindow.get());
    tellWhereTheRecordingWasKept();
}

// The settings are written before the app goes; when they cannot be (a full disk), the user is told
// and may stay. A second request to end while the box asks (a signal, the desktop's logout) ends the
// app without the settings.
bool Studio::StudioApp::settingsKeptForQuit()
{
    if (quitWithoutSettings)
        return true;
    const auto written = settings->saveIfNeeded();
    if (written.wasOk() || ! settings->couldKeep())
        return true; // a folder that could not be written was reported at the start
    if (askingAboutSettings)
        return true;

    askingAboutSettings = true;
    auto* box = new juce::AlertWindow (SettingsStore::boxTitle,
                                       "The settings and the studio's state cannot be kept: " + written.getErrorMessage()
                                           + ". If the studio ends now, this session's program, patterns and track sheet are lost.",
                                       juce::MessageBoxIconType::WarningIcon, mainWindow.get());
    box->addButton ("Stay", stay, juce::KeyPress (juce::KeyPress::escapeKey));
    box->addButton ("Quit anyway", quitAnyway);
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int result) {
        // Closed from outside (result 0: by a quit closing every box, or from the window manager), the
        // request to end stands, and the next one goes through without asking again.
        askingAboutSettings = result == 0;
        if (result == quitAnyway)
        {
            quitWithoutSettings = true;
            quitKeepingState();
        }
    }), true);
    return false;
}

void Studio::StudioApp::shutdown()
{
    stopWatchingEndSignals();
    // Every way out keeps the studio's state, an interrupt from the terminal among them.
    if (mainWindow != nullptr)
    {
        mainWindow->finishWriting();
        mainWindow->pluginHolder->savePluginState();
    }
    mainWindow = nullptr;
    settings->saveIfNeeded();
}

void Studio::StudioApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->whenTapeIsSafe ([this] { quitKeepingState(); });
    else
        quit();
}

void Studio::StudioApp::quitKeepingState()
{
    // A name still being written is the user's too: it is committed before the state is kept (the
    // boxes closed below would otherwise drop it).
    if (mainWindow != nullptr)
    {
        mainWindow->finishWriting();
        mainWindow->pluginHolder->savePluginState();
    }
    if (! settingsKeptForQuit())
        return;

    // An open box or menu is closed first; the quit is made again once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        juce::Timer::callAfterDelay (100, [this] { quitKeepingState(); });
    else
        quit();
}

void Studio::StudioApp::keepUnsavedRecording()
{
    auto* studio = mainWindow != nullptr ? dynamic_cast<StudioProcessor*> (mainWindow->getAudioProcessor()) : nullptr;
    if (studio == nullptr)
        return;
    // Said on the standard error too: where the take went, or that nowhere took it.
    if (const auto said = keepForNextStart (*studio, recoveryPlaces (settings->getFile()), juce::Time::getCurrentTime());
        said.isNotEmpty())
        std::cerr << said << std::endl;
}

void Studio::StudioApp::tellWhereTheRecordingWasKept()
{
    auto tapes = takeRecoveryNotes (recoveryPlaces (settings->getFile()).notes);
    if (const auto path = settings->getValue (recoveredKey); path.isNotEmpty())
    {
        settings->removeValue (recoveredKey); // told once
        settings->saveIfNeeded();
        if (juce::File::isAbsolutePath (path))
            tapes.addIfNotAlreadyThere (juce::File (path));
    }
    // A box for each tape: copies of the studio ended together each kept one.
    for (const auto& kept : tapes)
    {
        auto message = "The studio was ended while the tape held a recording that hadn't been saved. The tape was saved as \""
                       + kept.getFileName() + "\" in " + kept.getParentDirectory().getFullPathName() + ".";
        if (passingPlaces().contains (kept.getParentDirectory()))
            message << " The music folder couldn't take it, and this folder may be emptied when the computer restarts: move "
                       "the tape somewhere safe.";
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, recoveredTitle, message, "OK", mainWindow.get());
    }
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
    for (const int endSignal : { SIGTERM, SIGHUP, SIGINT })
        sigaction (endSignal, &action, nullptr);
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
    // No box could be answered now: a recording that hasn't been saved is kept in a file instead.
    if (! endRequested.exchange (false))
        return;
    if (mainWindow != nullptr)
        mainWindow->finishWriting(); // the kept tape carries the name being written
    keepUnsavedRecording();
    quitKeepingState();
}

void Studio::StudioApp::timerCallback()
{
    endSignalled();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new Studio::StudioApp(); }

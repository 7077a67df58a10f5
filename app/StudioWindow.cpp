/*
 * The stand-alone window's own behaviour: border drags pass their start and end on to the desk's
 * constrainer, the close button and "Reset to default state" wait until the tape is safe, and the
 * Options menu's save and load go through StateFiles. The menu's answer reaches the static
 * menuChosen, which sends save and load to askForStateFile with a member-function pointer. The
 * dialog's callback calls that member only while the window still exists, and a refused file
 * brings a warning box titled like its dialog.
 */
#include "StudioWindow.h"

#include "StateFiles.h"
#include "StudioEditor.h"

namespace
{
// The dialogs' titles, which the boxes saying why a file was refused or not written take too.
const juce::String saveStateTitle { "Save current state" };
const juce::String loadStateTitle { "Load a saved state" };
} // namespace

Studio::StudioWindow::StudioWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                                    bool ownSettings)
    : juce::StandaloneFilterWindow (title, background, settings, ownSettings)
{
    // borderDrags was built, before this body ran, around the constrainer the framework's window
    // had already set; from here on every border drag goes through it.
    setConstrainer (&borderDrags);
}

Studio::StudioWindow::BorderDrags::BorderDrags (StudioWindow& w, juce::ComponentBoundsConstrainer& f)
    : window (w), framework (f)
{
}

// Null while no StudioEditor is shown, and then only the framework's constrainer hears of a drag.
juce::ComponentBoundsConstrainer* Studio::StudioWindow::BorderDrags::deskSizing() const
{
    auto* editor = window.studioEditor();
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

void Studio::StudioWindow::BorderDrags::resizeStart()
{
    framework.resizeStart();
    if (auto* desk = deskSizing())
        desk->resizeStart();
}

void Studio::StudioWindow::BorderDrags::resizeEnd()
{
    // Ended in the reverse order of resizeStart, so the desk's drag lies inside the framework's.
    if (auto* desk = deskSizing())
        desk->resizeEnd();
    framework.resizeEnd();
}

void Studio::StudioWindow::BorderDrags::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                     const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                     bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    // Only the framework's constrainer checks the bounds; this class adds nothing but the start
    // and the end.
    framework.checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
}

StudioEditor* Studio::StudioWindow::studioEditor()
{
    auto* processor = getAudioProcessor();
    // Null when there is no processor or no editor, or when the active editor is of another type.
    return dynamic_cast<StudioEditor*> (processor != nullptr ? processor->getActiveEditor() : nullptr);
}

void Studio::StudioWindow::whenTapeIsSafe (std::function<void()> goOn)
{
    // With no desk there is no tape to ask about, so `goOn` runs at once.
    if (auto* editor = studioEditor())
        editor->whenTapeIsSafe (std::move (goOn));
    else
        goOn();
}

void Studio::StudioWindow::finishWriting()
{
    if (auto* editor = studioEditor())
        editor->finishWriting();
}

void Studio::StudioWindow::closeButtonPressed()
{
    // The one way out: it asks about an unsaved recording, keeps the state and settings, and says
    // when the settings cannot be written.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void Studio::StudioWindow::buttonClicked (juce::Button*)
{
    // The framework's menu, item for item: only its answer is taken differently (menuChosen).
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));
    m.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuChosen, this));
}

void Studio::StudioWindow::menuChosen (int result, StudioWindow* window)
{
    constexpr int saveItem = 2, loadItem = 3;
    constexpr int resetItem = 4; // a new processor, and with it a blank tape
    // `window` is null when the window went before the menu answered; 0 is a menu closed without a
    // choice.
    if (window == nullptr || result == 0)
        return;
    if (result == saveItem)
        window->askForStateFile (saveStateTitle,
                                 juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                                 &StudioWindow::saveStateChosen);
    else if (result == loadItem)
        window->askForStateFile (loadStateTitle, juce::FileBrowserComponent::openMode, &StudioWindow::loadStateChosen);
    else if (result != resetItem)
        window->handleMenuResult (result);
    else
        window->whenTapeIsSafe ([safe = SafePointer<StudioWindow> (window)]
                                {
                                    // The question may be answered after the window is gone.
                                    if (safe != nullptr)
                                        safe->resetToDefaultState();
                                });
}

void Studio::StudioWindow::askForStateFile (const juce::String& title, int flags, StateFileChosen chosen)
{
    // The framework's dialog in the framework's place for it, starting where the last state file was.
    auto& chooser = pluginHolder->stateFileChooser;
    // Kept in the holder rather than on the stack, so the chooser outlives this call while its
    // asynchronous dialog is open; a new one replaces any earlier one.
    chooser = std::make_unique<juce::FileChooser> (title, pluginHolder->getLastFile());
    chooser->launchAsync (flags | juce::FileBrowserComponent::canSelectFiles,
                          [safe = SafePointer<StudioWindow> (this), chosen] (const juce::FileChooser& c)
                          {
                              if (safe != nullptr)
                                  (safe.getComponent()->*chosen) (c);
                          });
}

void Studio::StudioWindow::saveStateChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();
    // An empty File is a dialog cancelled.
    if (file == juce::File())
        return;
    // Unlike a load, the place is remembered before the write, so a failed save still moves where
    // the next dialog starts.
    pluginHolder->setLastFile (chooser);
    juce::MemoryBlock state;
    getAudioProcessor()->getStateInformation (state);
    if (const auto problem = writeStateFile (file, state); problem != StateFileProblem::none)
        warn (saveStateTitle, stateFileMessage (problem, file));
}

void Studio::StudioWindow::loadStateChosen (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();
    if (file == juce::File())
        return;
    // A file refused changes nothing, not even the place the next dialog starts from.
    juce::MemoryBlock state;
    if (const auto problem = readStateFile (file, state); problem != StateFileProblem::none)
    {
        warn (loadStateTitle, stateFileMessage (problem, file));
        return;
    }
    pluginHolder->setLastFile (chooser);
    // The cast cannot overflow, as readStateFile accepts no more than
    // StudioProcessor::maxStateBytes.
    getAudioProcessor()->setStateInformation (state.getData(), (int) state.getSize());
}

void Studio::StudioWindow::warn (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", this);
}

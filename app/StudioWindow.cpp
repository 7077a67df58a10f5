#include "StudioWindow.h"

#include "StudioEditor.h"

StudioEditor* Studio::StudioWindow::studioEditor()
{
    auto* processor = getAudioProcessor();
    return dynamic_cast<StudioEditor*> (processor != nullptr ? processor->getActiveEditor() : nullptr);
}

void Studio::StudioWindow::whenTapeIsSafe (std::function<void()> goOn)
{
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
    constexpr int resetItem = 4; // a new processor, and with it a blank tape
    if (window == nullptr || result == 0)
        return;
    if (result != resetItem)
    {
        window->handleMenuResult (result);
        return;
    }
    window->whenTapeIsSafe ([safe = SafePointer<StudioWindow> (window)]
                            {
                                if (safe != nullptr)
                                    safe->resetToDefaultState();
                            });
}

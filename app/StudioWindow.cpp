#include "StudioWindow.h"

#include "StudioEditor.h"

Studio::StudioWindow::StudioWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings,
                                    bool ownSettings)
    : juce::StandaloneFilterWindow (title, background, settings, ownSettings)
{
    setConstrainer (&borderDrags);
}

Studio::StudioWindow::BorderDrags::BorderDrags (StudioWindow& w, juce::ComponentBoundsConstrainer& f)
    : window (w), framework (f)
{
}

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
    if (auto* desk = deskSizing())
        desk->resizeEnd();
    framework.resizeEnd();
}

void Studio::StudioWindow::BorderDrags::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                     const juce::Rectangle<int>& limits, bool isStretchingTop,
                                                     bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    framework.checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
}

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

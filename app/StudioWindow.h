#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>

class StudioEditor;

namespace Studio
{
// The framework's stand-alone window, whose close button and "Reset to default state" ask first when
// they would lose a recording that hasn't been saved, and whose state files are read and written as
// StateFiles.h does.
class StudioWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    // Runs `goOn` at once, or after the desk's question when the tape holds an unsaved recording.
    void whenTapeIsSafe (std::function<void()> goOn);

    // Commits a name the desk's pen holds (StudioEditor::finishWriting).
    void finishWriting();

    void closeButtonPressed() override;

private:
    // The desk, while the window shows it.
    StudioEditor* studioEditor();

    // The Options menu.
    void buttonClicked (juce::Button*) override;
    static void menuChosen (int result, StudioWindow* window);

    // Its state files, through the framework's dialog and remembered place (StateFiles.h).
    using StateFileChosen = void (StudioWindow::*) (const juce::FileChooser&);
    void askForStateFile (const juce::String& title, int flags, StateFileChosen chosen);
    void saveStateChosen (const juce::FileChooser& chooser);
    void loadStateChosen (const juce::FileChooser& chooser);
    void warn (const juce::String& title, const juce::String& message);
};
} // namespace Studio

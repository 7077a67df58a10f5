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
    StudioWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings, bool ownSettings);

    // Runs `goOn` at once, or after the desk's question when the tape holds an unsaved recording.
    void whenTapeIsSafe (std::function<void()> goOn);

    // Commits a name the desk's pen holds (StudioEditor::finishWriting).
    void finishWriting();

    void closeButtonPressed() override;

private:
    // The framework's constrainer fits a drag of the window's border to the desk's own constrainer,
    // but does not tell it when the drag starts and ends: this one passes that on, so that the desk
    // tells the user's drag, which keeps its shape and stays on the screen, from a size the window
    // manager gives.
    class BorderDrags : public juce::ComponentBoundsConstrainer
    {
    public:
        BorderDrags (StudioWindow& window, juce::ComponentBoundsConstrainer& framework);
        void resizeStart() override;
        void resizeEnd() override;
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

    private:
        juce::ComponentBoundsConstrainer* deskSizing() const;

        StudioWindow& window;
        juce::ComponentBoundsConstrainer& framework;
    };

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

    BorderDrags borderDrags { *this, *getConstrainer() };
};
} // namespace Studio

#pragma once

#include "Look.h"

#include <functional>
#include <memory>

// The studio's boxes and dialogs: the boxes it asks and warns with, and what every box and dialog
// it shows (its own, the framework's message boxes, file choosers and audio settings) takes from one
// place: a look that rings the button holding the keyboard, and keys that press that button.
namespace Studio
{
// A box built from `options`, not yet shown: its buttons in the options' order answer 1, 2, ..., and
// the last, the one that keeps everything, answers 0. That one comes first in focus order, so the
// box opens with it focused, and it takes Escape whatever holds the focus; Return and Space press
// the focused button.
std::unique_ptr<juce::AlertWindow> makeBox (const juce::MessageBoxOptions& options);

// Shows the box `makeBox` builds, modal, and hands its answer to `answered`.
void showOnScreen (const juce::MessageBoxOptions& options, std::function<void (int)> answered);

// The boxes' look made the framework's default, and their keys, in every box and dialog: the keyboard
// starts on the button that keeps everything (a dialog that takes it itself, as a file chooser does,
// hands it to the button answering Escape); Tab and Shift+Tab move it, also into a dialog that holds
// it itself (the audio settings); Return and Space press the button holding it, and no other; the
// keeping button answers Escape wherever the keyboard is. Message thread only.
class Boxes : private juce::DeletedAtShutdown, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    Boxes();
    ~Boxes() override;

    // The studio's boxes from now on, for the rest of the run: the framework ends them at shutdown,
    // after the last window.
    static void takeOver();

    Hardware::BoxLook look;

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE (Boxes)
};

// Hands the framework the window events that the display connection has read but the message loop
// has not seen. The loop learns of events only when the connection has bytes to read, and the
// framework reads some itself outside the loop: closing a window waits for the display server
// (XSync), and so reads the events that uncover the windows beneath; those would wait, the closed
// box still drawn over the desk, until the pointer moved. Called on every display frame; costs
// nothing while no event waits.
void deliverWaitingWindowEvents();
} // namespace Studio

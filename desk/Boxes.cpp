// The framework's X11 declarations, which its own modules include this way, for the display
// connection's queue (deliverWaitingWindowEvents).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Boxes.h"

#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Studio
{
namespace
{
Boxes* running = nullptr; // the one made by takeOver

// The button holding the keyboard in a box or dialog, if one does.
juce::Button* focusedBoxButton()
{
    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    return button != nullptr && Hardware::BoxLook::showsFocus (*button) ? button : nullptr;
}

bool pressesAButton (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::returnKey) || key == juce::KeyPress (juce::KeyPress::spaceKey);
}

// The button in `window` that keeps everything: the one that answers Escape.
juce::Button* keepingButtonIn (juce::Component& window)
{
    for (auto* child : window.getChildren())
    {
        auto* button = dynamic_cast<juce::Button*> (child);
        if (button != nullptr && button->isShowing() && button->isEnabled()
            && button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)))
            return button;
        if (auto* inside = keepingButtonIn (*child))
            return inside;
    }
    return nullptr;
}
} // namespace

std::unique_ptr<juce::AlertWindow> makeBox (const juce::MessageBoxOptions& options)
{
    auto box = std::make_unique<juce::AlertWindow> (options.getTitle(), options.getMessage(), options.getIconType(),
                                                    options.getAssociatedComponent());
    const int last = options.getNumButtons() - 1;
    for (int i = 0; i < last; ++i)
        box->addButton (options.getButtonText (i), i + 1);
    // Escape only: Return belongs to the focused button, and a shortcut would press this one too.
    box->addButton (options.getButtonText (last), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The box gives the keyboard focus to its first button in focus order: the safe one.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getCommandID() != 0)
            button->setExplicitFocusOrder (2);
    return box;
}

void showOnScreen (const juce::MessageBoxOptions& options, std::function<void (int)> answered)
{
    auto onResult = [answered] (int result)
    {
        if (answered)
            answered (result);
    };
    // The modal manager deletes the box once it is answered.
    makeBox (options).release()->enterModalState (true, juce::ModalCallbackFunction::create (onResult), true);
}

Boxes::Boxes()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Boxes::~Boxes()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        desktop.getComponent (i)->removeKeyListener (this);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (running == this)
        running = nullptr;
}

void Boxes::takeOver()
{
    if (running == nullptr)
        running = new Boxes(); // a DeletedAtShutdown: the framework deletes it
}

void Boxes::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;
    // A dialog that takes the keyboard itself (a file chooser does) has no button in focus, while
    // Return would press its confirming one: it hands the keyboard to its keeping button, as a box does.
    const bool dialogItself = focused->isCurrentlyModal (false);
    if (dialogItself)
        if (auto* keeping = keepingButtonIn (*focused))
        {
            keeping->grabKeyboardFocus();
            return;
        }
    // The keys are heard at the window, from the moment anything in it takes the keyboard: the
    // focused button's own handlers come first, and the window's shortcuts after this listener, the
    // last one added.
    if (dialogItself || Hardware::BoxLook::isInBox (*focused))
        focused->getTopLevelComponent()->addKeyListener (this);
}

bool Boxes::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Tab moves the focus from one control of a window to the next, never from the window itself
    // (the audio settings hold it so): it goes to the window's first control, Shift+Tab to its last.
    if (focused != nullptr && focused->isCurrentlyModal (false) && key.isKeyCode (juce::KeyPress::tabKey))
    {
        const auto controls = focused->createKeyboardFocusTraverser()->getAllComponents (focused);
        if (controls.empty())
            return false;
        (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
        return true;
    }
    auto* button = focusedBoxButton();
    if (button == nullptr || ! button->isEnabled() || ! pressesAButton (key))
        return false;
    button->triggerClick();
    return true;
}

bool Boxes::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // A window's shortcuts watch the keys going down and press their button when they come up: while
    // Return or Space is down over a focused button, no other button of the window takes it (the file
    // chooser's confirming button takes Return whatever holds the focus).
    return isKeyDown && focusedBoxButton() != nullptr
           && (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey)
               || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey));
}

void deliverWaitingWindowEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* xlib = juce::X11Symbols::getInstance();
    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = xlib->xEventsQueued (display, QueuedAlready); // counts without reading the connection
    }
    if (waiting == 0)
        return;
    // From the message loop, as the framework runs its own reader: the events may close windows.
    static bool posted = false;
    if (std::exchange (posted, true))
        return;
    juce::MessageManager::callAsync ([fd = xlib->xConnectionNumber (display)]
                                     {
                                         posted = false;
                                         juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
                                     });
   #endif
}
} // namespace Studio

// The framework's X11 declarations, for its error handler (BoxesTest::SetUp). Xlib's macros would
// clash with the test framework's names: it comes first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include "Boxes.h"
#include "DeskTesting.h"
#include "WritingTesting.h"

#include <optional>

namespace
{
// A window without a display: a peer that draws nowhere and always has the system's focus, so that
// a box inside it takes the keyboard focus and gets its keys the way the framework hands a window's
// keys on (ComponentPeer::handleKeyPress), Tab and Shift+Tab included.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    explicit HeadlessPeer (juce::Component& c) : juce::ComponentPeer (c, 0) {}

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }

private:
    juce::Rectangle<int> bounds;
};

// The screen a box is shown on: a desktop window with the headless peer, the box inside it.
class Screen : public juce::Component
{
public:
    Screen()
    {
        setSize (800, 600);
        setVisible (true);
        addToDesktop (0);
    }
    ~Screen() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int, void*) override { return new HeadlessPeer (*this); }

    // Shows `box` modal, as the studio does, and notes its answer.
    void show (juce::AlertWindow& box)
    {
        addAndMakeVisible (box);
        box.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int result) { answer = result; }), false);
        Testing::dispatchMessages(); // the focus listeners hear of the focus
    }

    // Presses the keys, as xdotool names them ("Tab", "shift+Tab", "Return", "space", "Escape"), one
    // after the other, and lets every message they post be handled.
    void press (const juce::StringArray& keys)
    {
        for (const auto& name : keys)
        {
            const bool shift = name.startsWith ("shift+");
            const auto key = name.fromLastOccurrenceOf ("+", false, false);
            const int code = key == "Tab" ? juce::KeyPress::tabKey
                             : key == "Return" ? juce::KeyPress::returnKey
                             : key == "space" ? juce::KeyPress::spaceKey
                                              : juce::KeyPress::escapeKey;
            getPeer()->handleKeyPress (juce::KeyPress (code, shift ? juce::ModifierKeys::shiftModifier : 0, 0));
            Testing::dispatchMessages();
        }
    }

    std::optional<int> answer;
};

juce::TextButton* buttonNamed (juce::AlertWindow& box, const juce::String& name)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == name)
            return button;
    return nullptr;
}

juce::String focusedButtonText()
{
    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    return button != nullptr ? button->getButtonText() : juce::String ("(no button)");
}

// Where the desk's amber is in a picture of the box: the ring's bounds, empty when there is none.
// Its edges are nearly solid amber: a stroke ending on a pixel's edge leaves that pixel a shade short.
juce::Rectangle<int> ringIn (const juce::Image& picture)
{
    juce::Rectangle<int> ring;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (Testing::channelDistance (picture.getPixelAt (x, y), Hardware::colours::amber) <= 16)
                ring = ring.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ring.getUnion ({ x, y, 1, 1 });
    return ring;
}

const juce::String save = juce::String::fromUTF8 ("Save tape\xe2\x80\xa6");

juce::MessageBoxOptions unsavedTape()
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::QuestionIcon)
        .withTitle ("Unsaved tape")
        .withMessage ("The tape holds a recording that hasn't been saved.")
        .withButton (save)
        .withButton ("Don't save")
        .withButton ("Cancel");
}

int ignoreXError (Display*, XErrorEvent*) { return 0; }

class BoxesTest : public ::testing::Test
{
protected:
    // A box is a window from the moment it is made. Made with a display, before it moves onto the
    // headless screen, its peer asks the server for what only a window manager sets, and Xlib's own
    // error handler would end the test on the error, as the app's handlers do not.
    void SetUp() override
    {
        // The framework lays a box out on the screen it is made on: it needs one (CTest runs the
        // tests on a virtual display).
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display to make a box on";
        xlibHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
    }

    void TearDown() override
    {
        // The box goes before the screen, as a closed box does.
        box.reset();
        Testing::dispatchMessages();
        if (xlibHandler != nullptr)
            juce::X11Symbols::getInstance()->xSetErrorHandler (xlibHandler);
    }

    XErrorHandler xlibHandler = nullptr;

    Studio::Boxes boxes; // the studio's look and keys, as the app has them from its start
    Screen screen;
    std::unique_ptr<juce::AlertWindow> box;
};

TEST_F (BoxesTest, TheUnsavedBoxOpensWithTheRingOnCancelAndTabMovesItButtonByButton)
{
    box = Studio::makeBox (unsavedTape());
    screen.show (*box);

    // Each key, and where the ring is after it: the picture of the box shows it round that button only.
    const struct
    {
        const char* key;
        juce::String ringed;
    } steps[] = { { "", "Cancel" }, { "Tab", save }, { "Tab", "Don't save" }, { "shift+Tab", save },
                  { "shift+Tab", "Cancel" } };
    for (const auto& step : steps)
    {
        if (*step.key != 0)
            screen.press ({ step.key });
        EXPECT_EQ (focusedButtonText(), step.ringed) << "after " << step.key;
        auto* button = buttonNamed (*box, step.ringed);
        ASSERT_NE (button, nullptr);
        const auto ring = ringIn (Testing::paintComponent (*box, 1.0f, juce::Colours::black));
        EXPECT_EQ (ring, button->getBoundsInParent()) << "ring after " << step.key << " round "
                                                                        << step.ringed;
    }
}

TEST_F (BoxesTest, TheKeysPressTheRingedButtonAndEscapeAlwaysKeepsEverything)
{
    // The keys typed in a fresh "Unsaved tape" box, and its answer: 1 "Save tape…", 2 "Don't save",
    // 0 "Cancel".
    const struct
    {
        const char* keys;
        int answer;
    } cases[] = { { "Return", 0 },          { "space", 0 },          { "Tab Return", 1 },     { "Tab space", 1 },
                  { "Tab Tab Return", 2 },  { "Tab Tab space", 2 },  { "Escape", 0 },         { "Tab Escape", 0 },
                  { "Tab Tab Escape", 0 },  { "Tab Tab shift+Tab space", 1 } };
    for (const auto& c : cases)
    {
        box = Studio::makeBox (unsavedTape());
        screen.answer.reset();
        screen.show (*box);
        screen.press (juce::StringArray::fromTokens (c.keys, " ", ""));
        EXPECT_EQ (screen.answer, c.answer) << c.keys;
        box.reset();
        Testing::dispatchMessages();
    }
}

TEST_F (BoxesTest, ReturnIsNoButtonsShortcutAndEscapeIsCancels)
{
    // A shortcut presses its button whatever holds the focus, as the key comes up: Return would
    // press "Cancel" as well as the ringed button.
    box = Studio::makeBox (unsavedTape());
    for (const auto& name : { save, juce::String ("Don't save"), juce::String ("Cancel") })
    {
        auto* button = buttonNamed (*box, name);
        ASSERT_NE (button, nullptr) << name;
        EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey))) << name;
        EXPECT_EQ (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)), name == "Cancel")
            << name;
    }
}

TEST_F (BoxesTest, BoxesMadeElsewhereTakeTheRingAndTheKeysToo)
{
    // The framework's own message box, as the app's "Settings" and "Recovered tape" boxes are shown,
    // and a box built by hand as the app asks before quitting without its settings.
    const auto frameworkBox = [this]
    {
        return std::unique_ptr<juce::AlertWindow> (boxes.look.createAlertWindow (
            "Recovered tape", "The tape was saved.", "OK", {}, {}, juce::MessageBoxIconType::InfoIcon, 1, nullptr));
    };
    const auto settingsBox = []
    {
        auto b = std::make_unique<juce::AlertWindow> ("Settings", "The settings cannot be kept.",
                                                      juce::MessageBoxIconType::WarningIcon);
        b->addButton ("Stay", 1, juce::KeyPress (juce::KeyPress::escapeKey));
        b->addButton ("Quit anyway", 2);
        return b;
    };
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<juce::AlertWindow>()> make;
        const char* ringed;
        const char* keys;
        int answer;
    } cases[] = { { "the framework's box, Space", frameworkBox, "OK", "space", 0 },
                  { "the framework's box, Return", frameworkBox, "OK", "Return", 0 },
                  { "the settings box, Space", settingsBox, "Stay", "space", 1 },
                  { "the settings box, Tab Space", settingsBox, "Stay", "Tab space", 2 },
                  { "the settings box, Tab Escape", settingsBox, "Stay", "Tab Escape", 1 } };
    for (const auto& c : cases)
    {
        box = c.make();
        screen.answer.reset();
        screen.show (*box);
        auto* ringed = buttonNamed (*box, c.ringed);
        ASSERT_NE (ringed, nullptr) << c.what;
        EXPECT_EQ (ringIn (Testing::paintComponent (*box, 1.0f, juce::Colours::black)), ringed->getBoundsInParent())
            << c.what;
        screen.press (juce::StringArray::fromTokens (c.keys, " ", ""));
        EXPECT_EQ (screen.answer, c.answer) << c.what;
        box.reset();
        Testing::dispatchMessages();
    }
}

TEST_F (BoxesTest, AFileChooserOpensWithTheRingOnCancelWhichReturnPresses)
{
    // The framework's file chooser takes the keyboard itself as it opens, while Return would press
    // its confirming button: the studio's hands it to "Cancel".
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("q580-boxes-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    {
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                            folder.getChildFile ("Tape.wav"), nullptr, nullptr);
        juce::FileChooserDialogBox dialog ("Save the tape", {}, browser, false, juce::Colours::darkgrey, &screen);
        dialog.setBounds (0, 0, 600, 500);
        dialog.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int result) { screen.answer = result; }),
                                false);
        Testing::dispatchMessages();
        Testing::dispatchMessages(); // the focus handed on is heard of in turn

        EXPECT_EQ (focusedButtonText(), "Cancel");
        auto* cancel = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (cancel, nullptr);
        const auto picture = Testing::paintComponent (dialog, 1.0f, juce::Colours::black);
        EXPECT_EQ (ringIn (picture), cancel->getBounds() + cancel->getParentComponent()->getPosition());

        screen.press ({ "Return" });
        EXPECT_EQ (screen.answer, 0);
    }
    folder.deleteRecursively();
}

TEST_F (BoxesTest, TabTakesTheKeyboardIntoADialogThatHoldsItItself)
{
    // As the audio settings do: a window of its own with buttons, none of which keeps everything,
    // that takes the keyboard itself. The framework's Tab moves only from one control to another.
    struct Dialog : Screen
    {
        Dialog()
        {
            setWantsKeyboardFocus (true);
            test.setBounds (10, 10, 80, 24);
            reset.setBounds (100, 10, 80, 24);
            addAndMakeVisible (test);
            addAndMakeVisible (reset);
        }
        juce::TextButton test { "Test" }, reset { "Reset" };
    };
    for (const auto& [key, ringed] : { std::pair<const char*, const char*> { "Tab", "Test" }, { "shift+Tab", "Reset" } })
    {
        Dialog dialog;
        dialog.enterModalState (true, nullptr, false);
        Testing::dispatchMessages();
        ASSERT_TRUE (dialog.hasKeyboardFocus (false));

        dialog.press ({ key });
        EXPECT_EQ (focusedButtonText(), ringed) << key;
        auto& button = juce::String (ringed) == "Test" ? dialog.test : dialog.reset;
        EXPECT_EQ (ringIn (Testing::paintComponent (dialog, 1.0f, juce::Colours::black)), button.getBounds()) << key;
        dialog.exitModalState (0);
        Testing::dispatchMessages();
    }
}

TEST_F (BoxesTest, AFocusedButtonOutsideABoxHasNoRingAndTakesNoSpace)
{
    // The studio's own window is no box: its buttons look and answer as before.
    juce::TextButton button ("Options");
    button.setBounds (10, 10, 80, 24);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    screen.addAndMakeVisible (button);
    button.grabKeyboardFocus();
    Testing::dispatchMessages();
    ASSERT_TRUE (button.hasKeyboardFocus (false));

    EXPECT_TRUE (ringIn (Testing::paintComponent (button, 1.0f, juce::Colours::black)).isEmpty());
    screen.press ({ "space" });
    EXPECT_EQ (clicks, 0);
}
} // namespace

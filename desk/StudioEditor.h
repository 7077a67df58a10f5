#pragma once

#include "processor/DeskLink.h"
#include "Hardware.h"
#include "Q580Panel.h"
#include "Nq4.h"
#include "Gu16.h"
#include "Yb1.h"
#include "Hy2.h"
#include "TrackSheet.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>
#include <functional>
#include <memory>
#include <optional>

// The whole studio in one window: a wooden desk of 1440 x 1000 units, scaled to the window, carrying
// every unit's face, the track sheet, the synthesizer's panel and keyboard, the program display and the
// tape buttons. One tick every 33 ms keeps the keyboard focused and lets the faces poll the engine. It
// runs on the window's display frames, which wake the message thread anyway, so it wakes nothing of
// its own. Message thread only.
class StudioEditor : public juce::AudioProcessorEditor
{
public:
    // `owner` is the processor whose window this is; the desk reaches it only through `studio`, its link.
    StudioEditor (juce::AudioProcessor& owner, Studio::DeskLink studio);
    ~StudioEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // The desk's tick: the keyboard focus, the display, the faces, the panel and the sheet.
    void tick();

    // Called on every display frame: hands on the window events already read and runs the tick when
    // it is due.
    void frame();

    static constexpr juce::uint32 tickMs = 33;

    // The millisecond counter the ticks run on (wrapping, as the framework's); tests put a clock
    // of their own here.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    // The desk's design size; the window shows it scaled, always at this aspect ratio.
    static constexpr int designWidth = 1440;
    static constexpr int designHeight = 1000;

    // The first window size for a screen: the desk as large as fits beside the screen's bars, at
    // 0.5 to 1 of its design size (the design size when there is no screen).
    static juce::Rectangle<int> windowSizeFor (const juce::Displays::Display* primary);

    // The editor's size while the user drags the window's corner or edge: within the size limits, at
    // the desk's aspect ratio, and never past the screen's work area. Any other size (the window
    // manager maximising or tiling the window) is taken as it comes, and the desk letterboxed in it:
    // a window that kept the desk's shape there would grow past the screen.
    class Sizing : public juce::ComponentBoundsConstrainer
    {
    public:
        void resizeStart() override { dragging = true; }
        void resizeEnd() override { dragging = false; }
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        // Where the editor may lie while it is dragged, relative to its top-left corner: the screen's
        // work area less the window's frame around the editor; empty when there is no screen to keep
        // to. Tests put a screen of their own here.
        std::function<juce::Rectangle<int>()> room;

    private:
        bool dragging = false;
    };

    // The folder the tape choosers start in: the user's music folder, made when it is missing, or the
    // home folder when it cannot be made.
    static juce::File tapeFolder();

    // The wooden desk: parent of everything else, drawn once into an image.
    class Desk : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        juce::Image cache; // at the design size, rendered once

    private:
        void render();

        // The cache resampled to the scale the window shows it at, so that a paint is one copy.
        juce::Image shown;
        float shownScale = 0.0f;
    };

    // The amber one-line program display.
    class Display : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        juce::String text;
    };

    // The on-screen keyboard, with ivory and ebony keys and "z" / "x" as octave keys. Keys played from
    // elsewhere (MIDI, a mouse press) are drawn down by the editor's tick.
    class Keys : public juce::MidiKeyboardComponent
    {
    public:
        explicit Keys (juce::MidiKeyboardState& keyboardState);

        // Repaints the keys that went down or up since the last call; says whether any did. Lets go of
        // keys held for the window once the focus has gone on elsewhere.
        bool tick();

        bool keyPressed (const juce::KeyPress& key) override;
        // The framework's keyboard lets go of its keys whenever it loses the focus. This one keeps
        // them while the focus goes to the window that holds it: the window takes the focus for itself
        // as the display gives it the system focus, which can come in the middle of a key press (the
        // keyboard asked for it on that key), and the key's release still reaches the keyboard,
        // through the window's key listener or once the tick has handed the focus back.
        void focusLost (FocusChangeType cause) override;
        void focusGained (FocusChangeType cause) override;
        void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour noteFillColour) override;

        std::function<void (int)> onOctave;

    private:
        // Whether the focus is on one of the components that hold the keyboard.
        bool focusAbove() const;
        void letGo();

        juce::MidiKeyboardState& notes;
        std::bitset<128> shownDown;
        bool heldForWindow = false;
    };

    // What the tape buttons do once their chooser or box has answered. The choosers and boxes call
    // them; so can tests, without any dialog. `afterSaved` runs (later, from the message loop) once
    // the tape has been written.
    void saveFileChosen (const juce::File& chosen, std::function<void()> afterSaved = {});
    void loadFileChosen (const juce::File& chosen);
    void blankTapeConfirmed (int result);

    // Runs `goOn` (closing the studio, resetting it) when that loses no recording: at once while the
    // tape holds nothing unsaved; otherwise after asking, once the tape has been saved ("Save tape…")
    // or at once ("Don't save"); "Cancel" and Escape keep everything. Asked again while its box is
    // open, it does nothing.
    void whenTapeIsSafe (std::function<void()> goOn);

    // Commits what the pen holds, on the sheet or a name plate, as Return does: called before the
    // studio's state is kept on the way out, so that a name being written is not lost.
    void finishWriting();
    static inline const juce::String unsavedTitle { "Unsaved tape" };

    // Shows a message box and hands its result to the callback: 1, 2, ... for the buttons in order, 0
    // for the last one, which keeps everything: it has the focus when the box opens and answers Escape
    // (Studio::makeBox). Tests put their own in to read and answer the boxes.
    using BoxShower = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;
    BoxShower showBox;

    Studio::DeskLink link; // before the faces, which are built from it
    Sizing sizing;
    Hardware::Look look;
    Desk desk;
    Units::Nq4 nq4;
    Units::Gu16 gu16;
    Units::Yb1 yb1;
    Units::Hy2 hy2;
    Units::TrackSheet sheet;
    Q580PanelComponent panel;
    Keys keys;
    Display display;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton newTapeButton { "New tape" };
    juce::TextButton loadTapeButton { "Load tape..." };
    juce::TextButton saveTapeButton { "Save tape..." };
    std::unique_ptr<Hardware::Control> octaveKnob;
    std::unique_ptr<juce::FileChooser> chooser;
    int touchedParam = -1;
    float touchedValue = 0.0f;
    juce::uint32 touchedAtMs = 0;

private:
    void layOut();
    void wireCallbacks();
    void sizeWindow();
    juce::Rectangle<int> roomOnScreen() const;
    // Draws the whole desk once, as the window will show it.
    void paintAhead();
    void keepKeyboardFocus();
    void updateDisplay();
    juce::String programLine();

    void shiftOctave (int delta);
    void stepProgram (int delta);
    void panelTouched (int row);
    void saveTapeClicked (std::function<void()> afterSaved = {});
    void loadTapeClicked();
    void newTapeClicked();
    void writeTape (const juce::File& file, std::function<void()> afterSaved);
    void readTape (const juce::File& file);
    bool tapeHoldsRecording() const;
    void warn (const juce::String& title, const juce::String& message);
    void ask (const juce::String& title, const juce::String& message, const juce::String& yes,
              std::function<void (int)> answered);
    // A question with the buttons given and "Cancel" after them; `answered` gets 1, 2, ... or 0 for
    // Cancel, and nothing once the editor has gone.
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& choices,
              std::function<void (int)> answered);
    // Runs `act` at once, or only after a yes to the question when `askFirst` is set.
    void askFirstIf (bool askFirst, const juce::String& title, const juce::String& message, const juce::String& yes,
                     std::function<void()> act);

    // Keys that reach the window itself while the desk's keyboard does not hold the focus: the
    // window takes the focus back from the keyboard when it is activated (on a display without a
    // window manager, by the first key press itself), so that press would be lost. The keyboard
    // plays it, and takes the focus for the keys that follow.
    struct WindowKeys : juce::KeyListener
    {
        explicit WindowKeys (StudioEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;
        bool forKeyboard() const;

        StudioEditor& editor;
    };
    void listenToWindow (juce::Component* window);

    // What the focus keeper last saw when it left the focus alone. It asks the display server only
    // when this has changed: the answer cannot have changed otherwise, since the window's gaining the
    // system focus moves the framework's focus too.
    struct FocusScene
    {
        juce::Component* focused = nullptr;
        juce::WeakReference<juce::Component> stillThere;
        juce::Component* modal = nullptr;
        bool mouseDown = false;
        bool foreground = false;
    };
    static FocusScene currentFocusScene();
    static bool sameScene (const FocusScene& a, const FocusScene& b);
    std::optional<FocusScene> focusLeftAloneIn;

    WindowKeys windowKeys { *this };
    juce::Component::SafePointer<juce::Component> keyWindow;
    juce::uint32 lastTickMs = 0;
    bool askingAboutUnsavedTape = false;
    // Last, so that it goes first: no frame reaches a half-destroyed editor.
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioEditor)
};

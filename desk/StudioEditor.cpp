#include "StudioEditor.h"

#include "Boxes.h"
#include "processor/StudioProcessor.h"

#include <cmath>

namespace
{
// A tick runs on the first frame no more than this before it is due, so that it lands on the
// frame nearest its time rather than one frame late.
constexpr juce::uint32 frameSlackMs = 5;
constexpr juce::uint32 touchShownMs = 1999;
constexpr float keyboardWidth = 1400.0f;
constexpr int lowestKey = 36;
constexpr int highestKey = 96;
constexpr int whiteKeys = 36;

const juce::String loseTapeWarning { "Everything on this one is lost unless you've saved it." };
} // namespace

juce::AudioProcessorEditor* Studio::makeStudioEditor (StudioProcessor& studio)
{
    return new StudioEditor (studio, Studio::DeskLink (studio));
}

StudioEditor::StudioEditor (juce::AudioProcessor& owner, Studio::DeskLink studio)
    : juce::AudioProcessorEditor (owner),
      showBox (Studio::showOnScreen),
      link (studio),
      nq4 (link, desk),
      gu16 (link, desk),
      yb1 (link, desk),
      hy2 (link, desk),
      sheet (link),
      panel (link.parameters),
      keys (link.keyboardState)
{
    setLookAndFeel (&look);
    layOut();
    wireCallbacks();
    addAndMakeVisible (desk);
    sizeWindow();
    tick(); // the display has its text before the first paint
    frames = juce::VBlankAttachment (this, [this] { frame(); });
}

StudioEditor::~StudioEditor()
{
    frames = {};
    listenToWindow (nullptr);
    setLookAndFeel (nullptr);
}

void StudioEditor::layOut()
{
    desk.setBounds (0, 0, designWidth, designHeight);
    // The whole desk is kept as one picture at the window's scale: uncovering the window copies it,
    // and a face that repaints renders again only its own part of the picture.
    desk.setOpaque (true);
    desk.setBufferedToImage (true);
    for (auto* child : std::initializer_list<juce::Component*> { &nq4, &gu16, &yb1, &hy2, &sheet, &panel, &keys,
                                                                  &display, &prevButton, &nextButton, &newTapeButton,
                                                                  &loadTapeButton, &saveTapeButton })
        desk.addAndMakeVisible (child);

    nq4.setBounds (24, 62, 620, 590);
    gu16.setBounds (662, 62, 474, 384);
    hy2.setBounds (662, 470, 474, 160);
    yb1.setBounds (1180, 70, 210, 290);
    sheet.setBounds (1158, 392, 258, 250);
    sheet.setTransform (juce::AffineTransform::rotation (-0.012f, 1287.0f, 517.0f)); // the paper lies slightly askew
    panel.setTopLeftPosition (20, 664);
    keys.setBounds (20, 834, 1400, 150);

    keys.setAvailableRange (lowestKey, highestKey);
    keys.setKeyWidth (keyboardWidth / (float) whiteKeys); // the white keys fill the width exactly
    keys.setScrollButtonsVisible (false);
    keys.setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colours::transparentBlack);
    keys.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xffb9b2a3));

    display.setBounds (840, 16, 230, 30);
    prevButton.setBounds (806, 16, 30, 30);
    nextButton.setBounds (1074, 16, 30, 30);

    octaveKnob = Hardware::makeControl (link.parameters, Studio::Q580Id::octave, "Keys octave",
                                        juce::Slider::RotaryVerticalDrag, "black", desk);
    desk.addAndMakeVisible (octaveKnob->slider);
    octaveKnob->slider.setBounds (1150, 12, 36, 36);

    newTapeButton.setBounds (1196, 17, 70, 28);
    loadTapeButton.setBounds (1270, 17, 72, 28);
    saveTapeButton.setBounds (1346, 17, 72, 28);
    for (auto* button : { &prevButton, &nextButton, &newTapeButton, &loadTapeButton, &saveTapeButton })
        button->getProperties().set ("style", "flat");
}

void StudioEditor::wireCallbacks()
{
    keys.onOctave = [this] (int delta) { shiftOctave (delta); };
    prevButton.onClick = [this] { stepProgram (-1); };
    nextButton.onClick = [this] { stepProgram (1); };
    panel.onControl = [this] (int row) { panelTouched (row); };
    saveTapeButton.onClick = [this] { saveTapeClicked(); };
    loadTapeButton.onClick = [this] { loadTapeClicked(); };
    newTapeButton.onClick = [this] { newTapeClicked(); };
}

juce::Rectangle<int> StudioEditor::windowSizeFor (const juce::Displays::Display* primary)
{
    float s = 1.0f;
    if (primary != nullptr)
    {
        // Room for the window's frame and the screen's bars.
        const auto area = primary->userArea;
        s = juce::jlimit (0.5f, 1.0f, juce::jmin ((float) (area.getWidth() - 40) / (float) designWidth,
                                                   (float) (area.getHeight() - 80) / (float) designHeight));
    }
    return { juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s) };
}

void StudioEditor::sizeWindow()
{
    const auto size = windowSizeFor (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
    sizing.setSizeLimits (designWidth / 2, designHeight / 2, designWidth * 3 / 2, designHeight * 3 / 2);
    sizing.setFixedAspectRatio ((double) designWidth / (double) designHeight);
    sizing.room = [this] { return roomOnScreen(); };
    setConstrainer (&sizing);
    setResizable (true, true);
    setSize (size.getWidth(), size.getHeight());
}

juce::Rectangle<int> StudioEditor::roomOnScreen() const
{
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();
    if (peer == nullptr)
        return {};
    const auto frame = peer->getFrameSizeIfPresent();
    const auto outer = frame ? frame->addedTo (window->getScreenBounds()) : window->getScreenBounds();
    const auto* screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (screen == nullptr)
        return {};
    // The window's title bar and borders stay around the editor as it grows. Its top-left corner
    // stays put; its right and bottom edges are those of what holds it (the window's content), which
    // takes its new size first when the window's border is dragged.
    const auto here = getScreenPosition();
    const auto holder = (getParentComponent() != nullptr ? getParentComponent() : this)->getScreenBounds();
    const juce::BorderSize<int> around (here.y - outer.getY(), here.x - outer.getX(), outer.getBottom() - holder.getBottom(),
                                        outer.getRight() - holder.getRight());
    return around.subtractedFrom (screen->userArea) - here;
}

void StudioEditor::Sizing::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                        const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                        bool isStretchingBottom, bool isStretchingRight)
{
    if (! dragging)
        return;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    const auto area = (room ? room() : juce::Rectangle<int>()) + previous.getPosition();
    if (area.isEmpty() || bounds.isEmpty())
        return;

    // The edges not dragged stay where they are; the dragged ones stop at the room's edges. A window
    // that is past them already need not shrink at once.
    const int roomWidth = isStretchingLeft ? previous.getRight() - area.getX() : area.getRight() - previous.getX();
    const int roomHeight = isStretchingTop ? previous.getBottom() - area.getY() : area.getBottom() - previous.getY();
    const int maxWidth = juce::jmax (roomWidth, juce::jmin (bounds.getWidth(), previous.getWidth()));
    const int maxHeight = juce::jmax (roomHeight, juce::jmin (bounds.getHeight(), previous.getHeight()));
    // Shrunk as a whole, so that the desk keeps its shape.
    const double shrink = juce::jmin (1.0, maxWidth / (double) bounds.getWidth(), maxHeight / (double) bounds.getHeight());
    if (shrink >= 1.0)
        return;
    const int width = juce::jmin (maxWidth, juce::roundToInt (bounds.getWidth() * shrink));
    const int height = juce::jmin (maxHeight, juce::roundToInt (bounds.getHeight() * shrink));
    bounds = { isStretchingLeft ? previous.getRight() - width : bounds.getX(),
               isStretchingTop ? previous.getBottom() - height : bounds.getY(), width, height };
}

void StudioEditor::paintAhead()
{
    // At the scale the window will show it: the window's first paint is then a copy of the desk's
    // picture, and a key pressed as soon as the window appears is not held up behind the drawing of
    // the wood and every face.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    createComponentSnapshot (getLocalBounds(), true, primary != nullptr ? (float) primary->scale : 1.0f);
}

void StudioEditor::paint (juce::Graphics& g)
{
    // Only where the desk leaves a gap, beside a letterboxed desk: the desk paints everything else, and
    // covering a large window twice costs time.
    g.excludeClipRegion (desk.getLocalBounds().toFloat().transformedBy (desk.getTransform()).toNearestIntEdges());
    g.fillAll (juce::Colour (0xff2e1d13));
}

void StudioEditor::resized()
{
    if (getLocalBounds().isEmpty())
        return; // a window given no room at all: a transform to nothing would have no inverse
    // One transform scales the whole desk, so nothing on it lays out again. The desk keeps its shape
    // at any size the window is given: as large as fits, centred, the surround beside it. It covers
    // whole pixels (its shape kept to within one), so that its edges are clean.
    const float scale = juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    const float width = std::round (scale * (float) designWidth);
    const float height = std::round (scale * (float) designHeight);
    desk.setTransform (juce::AffineTransform::scale (width / (float) designWidth, height / (float) designHeight)
                           .translated (std::round (((float) getWidth() - width) / 2.0f),
                                        std::round (((float) getHeight() - height) / 2.0f)));
}

void StudioEditor::frame()
{
    Studio::deliverWaitingWindowEvents();
    const auto now = clock();
    if (now - lastTickMs + frameSlackMs >= tickMs)
        tick();
}

void StudioEditor::tick()
{
    lastTickMs = clock();
    keepKeyboardFocus();
    // Every face polls on every tick (no short cut past one).
    updateDisplay();
    nq4.tick();
    gu16.tick();
    hy2.tick();
    keys.tick();
    // The panel's own timer runs while it animates; between animations the tick looks for changes
    // made elsewhere (a program, a restored state), which start it again.
    if (! panel.isTimerRunning())
        panel.refresh();
    if (sheet.text() != sheet.shownText())
        sheet.repaint();
}

void StudioEditor::keepKeyboardFocus()
{
    // Nothing to do while the keyboard has the focus: the usual case, and asking whether the window
    // is showing costs a round trip to the display server.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == &keys)
    {
        focusLeftAloneIn.reset();
        return;
    }

    // Left alone before, and nothing has moved since: after a box closes on a display without a
    // window manager, nothing has the focus until the user comes back, and asking again and again
    // would keep the display server busy for nothing.
    const auto scene = currentFocusScene();
    if (focusLeftAloneIn.has_value() && sameScene (*focusLeftAloneIn, scene))
        return;
    focusLeftAloneIn = scene;

    // Leave the focus alone while the user is busy elsewhere: another application, a box or chooser,
    // the pen, or a drag that is still going on.
    if (scene.modal != nullptr || scene.mouseDown || ! scene.foreground || ! isShowing())
        return;

    if (focused != nullptr)
    {
        // The window that holds the desk takes the focus itself when it is brought to the front, so it
        // counts as the desk: typing plays at once, without a click first. The pen's text editor keeps
        // its focus while the user writes.
        const bool onDesk = isParentOf (focused) || focused->isParentOf (this);
        if (onDesk && dynamic_cast<juce::TextEditor*> (focused) == nullptr)
            keys.grabKeyboardFocus();
        return;
    }
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        keys.grabKeyboardFocus();
}

StudioEditor::FocusScene StudioEditor::currentFocusScene()
{
    FocusScene scene;
    scene.focused = juce::Component::getCurrentlyFocusedComponent();
    scene.stillThere = scene.focused;
    scene.modal = juce::Component::getCurrentlyModalComponent();
    scene.mouseDown = juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown();
    scene.foreground = juce::Process::isForegroundProcess();
    return scene;
}

bool StudioEditor::sameScene (const FocusScene& a, const FocusScene& b)
{
    // A focused component that was deleted and replaced at the same address is a new one.
    const bool sameFocus = a.focused == b.focused && (a.focused == nullptr || a.stillThere.get() == b.focused);
    return sameFocus && a.modal == b.modal && a.mouseDown == b.mouseDown && a.foreground == b.foreground;
}

void StudioEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    auto* window = getTopLevelComponent();
    listenToWindow (window != this ? window : nullptr);
    // In a window that has not shown yet: the desk is drawn now, before it shows.
    if (window != this && window->isOnDesktop() && ! window->isVisible())
        paintAhead();
}

void StudioEditor::listenToWindow (juce::Component* window)
{
    if (keyWindow.getComponent() == window)
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);
    keyWindow = window;
    if (window != nullptr)
        window->addKeyListener (&windowKeys);
}

bool StudioEditor::WindowKeys::forKeyboard() const
{
    // Only what no one on the way up used: the keyboard itself, the pen's editor and a box's own
    // keys are left alone.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != &editor.keys && dynamic_cast<juce::TextEditor*> (focused) == nullptr
           && juce::Component::getCurrentlyModalComponent() == nullptr && editor.keys.isShowing();
}

bool StudioEditor::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! forKeyboard())
        return false;
    const bool used = editor.keys.keyPressed (key);
    if (used)
        editor.keys.grabKeyboardFocus();
    return used;
}

bool StudioEditor::WindowKeys::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (! forKeyboard())
        return false;
    const bool used = editor.keys.keyStateChanged (isKeyDown);
    if (used && isKeyDown)
        editor.keys.grabKeyboardFocus();
    return used;
}

void StudioEditor::updateDisplay()
{
    const auto now = clock();
    juce::String text;
    if (touchedParam >= 0)
    {
        const float v = link.q580Raw[(size_t) touchedParam]->load();
        // A touched row stays watched: any later change of its value shows it again.
        if (std::abs (v - touchedValue) > 0.000001f)
        {
            touchedValue = v;
            touchedAtMs = now;
        }
        if (now - touchedAtMs <= touchShownMs)
        {
            auto value = Studio::q580Text (touchedParam, v);
            if (touchedParam == Studio::Q580Row::mode && value == "III Square"
                && link.q580Raw[Studio::Q580Row::squarePulse]->load() >= 0.5f)
                value = "III Pulse";
            text = juce::String (Studio::q580Params[(size_t) touchedParam].name) + "  " + value;
        }
    }
    if (text.isEmpty())
        text = programLine();

    if (text == display.text)
        return;
    display.text = text;
    display.repaint();
}

juce::String StudioEditor::programLine()
{
    const int p = link.getCurrentProgram();
    return juce::String (p + 1).paddedLeft ('0', 2) + " " + link.getProgramName (p);
}

void StudioEditor::shiftOctave (int delta)
{
    auto* param = link.parameters.getParameter (Studio::Q580Id::octave);
    if (param == nullptr)
        return;
    const int current = juce::roundToInt (param->convertFrom0to1 (param->getValue()));
    // At a limit the gesture still runs and sends the same value, as a knob pushed against its stop.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 ((float) juce::jlimit (-2, 2, current + delta)));
    param->endChangeGesture();
}

void StudioEditor::stepProgram (int delta)
{
    const int n = link.getNumPrograms();
    link.setCurrentProgram ((n + link.getCurrentProgram() + delta) % n);
    touchedParam = -1; // back to the program line, for good
}

void StudioEditor::panelTouched (int row)
{
    touchedParam = row;
    touchedValue = link.q580Raw[(size_t) row]->load();
    touchedAtMs = clock();
}

juce::File StudioEditor::tapeFolder()
{
    // A fresh account may have no music folder yet; saving there would fail.
    auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return folder;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void StudioEditor::saveTapeClicked (std::function<void()> afterSaved)
{
    chooser = std::make_unique<juce::FileChooser> ("Save the tape", tapeFolder().getChildFile ("Tape.wav"), "*.wav");
    // No overwrite warning from the chooser: it would ask about the name as typed, while the file
    // written always ends in ".wav". saveFileChosen asks about that one.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, afterSaved] (const juce::FileChooser& c) { saveFileChosen (c.getResult(), afterSaved); });
}

void StudioEditor::saveFileChosen (const juce::File& chosen, std::function<void()> afterSaved)
{
    if (chosen == juce::File())
        return;
    // The file written always ends in ".wav", whatever was typed: that is the one to ask about. With
    // nothing recorded there is nothing to ask: the save refuses and says so.
    const auto file = chosen.withFileExtension ("wav");
    askFirstIf (tapeHoldsRecording() && file.existsAsFile(), "Save tape",
                "\"" + file.getFileName() + "\" is already there. Replace it with this tape?", "Replace",
                [this, file, afterSaved] { writeTape (file, afterSaved); });
}

void StudioEditor::writeTape (const juce::File& file, std::function<void()> afterSaved)
{
    auto problem = Studio::SaveProblem::none;
    if (! link.saveTape (file, &problem))
        warn ("Save tape", Studio::saveProblemMessage (problem, file));
    // From the message loop: what follows a save may close the window, and with it this editor and
    // the chooser whose callback is running.
    else if (afterSaved)
        juce::MessageManager::callAsync (std::move (afterSaved));
}

void StudioEditor::whenTapeIsSafe (std::function<void()> goOn)
{
    if (! link.holdsUnsavedRecording())
    {
        goOn();
        return;
    }
    if (askingAboutUnsavedTape)
        return;
    askingAboutUnsavedTape = true;
    ask (unsavedTitle, "The tape holds a recording that hasn't been saved.",
         { juce::String::fromUTF8 ("Save tape\xe2\x80\xa6"), "Don't save" },
         [this, goOn] (int result)
         {
             askingAboutUnsavedTape = false;
             if (result == 1)
                 saveTapeClicked (goOn);
             else if (result == 2)
                 goOn();
         });
}

void StudioEditor::finishWriting()
{
    sheet.finishWriting();
    nq4.pen.finish (true);
}

void StudioEditor::loadTapeClicked()
{
    chooser = std::make_unique<juce::FileChooser> ("Load a tape", tapeFolder(), "*.wav");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& c) { loadFileChosen (c.getResult()); });
}

void StudioEditor::loadFileChosen (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return;
    // Loading replaces the tape, as a new tape does: ask first when there is something to lose.
    askFirstIf (link.holdsUnsavedRecording(), "Load tape",
                "Load \"" + chosen.getFileName() + "\" in place of this tape? " + loseTapeWarning, "Load tape",
                [this, chosen] { readTape (chosen); });
}

void StudioEditor::readTape (const juce::File& file)
{
    // The tick picks the loaded tape up: the sheet and the deck's plates, cassette and counter.
    if (! link.loadTape (file))
        warn ("Load tape", "That file couldn't be read as a tape.");
}

void StudioEditor::newTapeClicked()
{
    if (! link.holdsUnsavedRecording())
    {
        blankTapeConfirmed (1);
        return;
    }
    ask ("New tape", "Put in a blank tape? " + loseTapeWarning, "Blank tape",
         [this] (int result) { blankTapeConfirmed (result); });
}

void StudioEditor::blankTapeConfirmed (int result)
{
    if (result == 1)
        link.newTape();
}

bool StudioEditor::tapeHoldsRecording() const
{
    return link.recordedLength() > 0;
}

void StudioEditor::askFirstIf (bool askFirst, const juce::String& title, const juce::String& message,
                               const juce::String& yes, std::function<void()> act)
{
    if (! askFirst)
    {
        act();
        return;
    }
    ask (title, message, yes, [act] (int result)
         {
             if (result == 1)
                 act();
         });
}

void StudioEditor::warn (const juce::String& title, const juce::String& message)
{
    showBox (juce::MessageBoxOptions()
                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                 .withTitle (title)
                 .withMessage (message)
                 .withButton ("OK")
                 .withAssociatedComponent (this),
             {});
}

void StudioEditor::ask (const juce::String& title, const juce::String& message, const juce::String& yes,
                        std::function<void (int)> answered)
{
    ask (title, message, juce::StringArray { yes }, std::move (answered));
}

void StudioEditor::ask (const juce::String& title, const juce::String& message, const juce::StringArray& choices,
                        std::function<void (int)> answered)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle (title)
                       .withMessage (message)
                       .withAssociatedComponent (this);
    for (const auto& choice : choices)
        options = options.withButton (choice);
    showBox (options.withButton ("Cancel"),
             [self = juce::Component::SafePointer<StudioEditor> (this), answered] (int result)
             {
                 // A box still open when the window goes is answered after the editor has gone.
                 if (self != nullptr)
                     answered (result);
             });
}

StudioEditor::Keys::Keys (juce::MidiKeyboardState& keyboardState)
    : juce::MidiKeyboardComponent (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      notes (keyboardState)
{
    setKeyPressBaseOctave (5); // the key row starts at note 60 on "a"
    // The framework's keyboard looks for keys played elsewhere on a 50 ms timer of its own, which
    // would wake the message thread twenty times a second whatever happens; tick() does that work
    // on the editor's tick instead. The timer is a private base, which only a C-style cast reaches.
    ((juce::Timer*) this)->stopTimer();
}

void StudioEditor::Keys::focusLost (FocusChangeType cause)
{
    heldForWindow = focusAbove();
    if (! heldForWindow)
        juce::MidiKeyboardComponent::focusLost (cause);
}

void StudioEditor::Keys::focusGained (FocusChangeType cause)
{
    heldForWindow = false;
    juce::MidiKeyboardComponent::focusGained (cause);
}

bool StudioEditor::Keys::focusAbove() const
{
    auto* focused = getCurrentlyFocusedComponent();
    return focused != nullptr && focused->isParentOf (this);
}

void StudioEditor::Keys::letGo()
{
    heldForWindow = false;
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);
}

bool StudioEditor::Keys::tick()
{
    // The focus went on from the window before the tick could hand it back (to the pen, a box, another
    // application): the key's release would not come here any more.
    if (heldForWindow && ! hasKeyboardFocus (false) && ! focusAbove())
        letGo();
    bool changed = false;
    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const bool down = notes.isNoteOnForChannels (0xffff, note);
        if (down != shownDown[(size_t) note])
        {
            shownDown[(size_t) note] = down;
            repaint (getRectangleForKey (note).getSmallestIntegerContainer());
            changed = true;
        }
    }
    return changed;
}

bool StudioEditor::Keys::keyPressed (const juce::KeyPress& key)
{
    const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    if ((c == 'z' || c == 'x') && ! key.getModifiers().isCommandDown())
    {
        if (onOctave)
            onOctave (c == 'z' ? -1 : 1);
        return true;
    }
    return juce::MidiKeyboardComponent::keyPressed (key);
}

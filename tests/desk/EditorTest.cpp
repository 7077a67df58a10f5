#include "DeskTesting.h"
#include "StudioEditor.h"
#include "TestHelpers.h"
#include "WritingTesting.h"

#include <gtest/gtest.h>

namespace
{
// An editor on a fresh processor whose message boxes are caught instead of shown, with a folder of
// its own for tape files.
class EditorTest : public ::testing::Test
{
protected:
    struct Box
    {
        juce::MessageBoxOptions options;
        std::function<void (int)> answer;
    };

    void SetUp() override
    {
        editor.showBox = [this] (const juce::MessageBoxOptions& options, std::function<void (int)> answer)
        { boxes.push_back ({ options, std::move (answer) }); };
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Something on track 1, as a recording leaves it.
    void recordSomething()
    {
        for (int i = 0; i < 24000; ++i)
            proc->tapeDeck.tracks[0][(size_t) i] = (int16_t) (1000 + i % 200);
        proc->tapeDeck.recordedLength.store (24000);
        Studio::TapeDeckProbe::markRecorded (proc->tapeDeck);
    }

    // Answers the only open box: 1 for its first button, 0 for Cancel (what Escape gives, and Return or
    // Space as the box opens).
    void answer (int result)
    {
        ASSERT_EQ (boxes.size(), 1u);
        auto box = boxes.back();
        boxes.clear();
        if (box.answer)
            box.answer (result);
    }

    juce::String displayAfterTick()
    {
        editor.tick();
        return editor.display.text;
    }

    std::unique_ptr<StudioProcessor> proc = Testing::makePrepared();
    StudioEditor editor { *proc, Studio::DeskLink (*proc) };
    std::vector<Box> boxes;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("q580-editor-" + juce::Uuid().toString());
};

TEST (EditorWindow, SizeFollowsTheScreenWithinHalfAndFullDesign)
{
    struct Case
    {
        int screenWidth, screenHeight, width, height;
    };
    for (const auto& c : { Case { 1366, 728, 933, 648 }, Case { 1920, 1080, 1440, 1000 }, Case { 800, 500, 720, 500 },
                           Case { 3840, 2160, 1440, 1000 } })
    {
        juce::Displays::Display screen;
        screen.userArea = { 0, 0, c.screenWidth, c.screenHeight };
        const auto size = StudioEditor::windowSizeFor (&screen);
        EXPECT_EQ (size.getWidth(), c.width) << c.screenWidth << " x " << c.screenHeight;
        EXPECT_EQ (size.getHeight(), c.height) << c.screenWidth << " x " << c.screenHeight;
    }
    EXPECT_EQ (StudioEditor::windowSizeFor (nullptr), juce::Rectangle<int> (0, 0, 1440, 1000));
}

TEST_F (EditorTest, ResizesWithinItsLimitsAtTheDesksAspectAndTheDeskFillsTheWindow)
{
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 500);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2160);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1500);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.44);

    for (int width : { 720, 1080, 2160 })
    {
        editor.setSize (width, juce::roundToInt (width / 1.44));
        EXPECT_EQ (editor.desk.getBoundsInParent(), editor.getLocalBounds()) << width;
    }
}

// Where the desk lies in the editor.
juce::Rectangle<float> deskIn (const StudioEditor& editor)
{
    return editor.desk.getLocalBounds().toFloat().transformedBy (editor.desk.getTransform());
}

TEST_F (EditorTest, AnySizeTheWindowIsGivenIsTakenAndTheDeskKeepsItsShapeAsLargeAsFitsCentred)
{
    struct Case
    {
        int width, height;
    };
    // Maximised on a 1600 x 1200 screen (less the title bar and borders), 4:3, 5:4, tall, wide, the
    // desk's own shape, and the desk's shape rounded to whole pixels.
    for (const auto& c : { Case { 1592, 1166 }, Case { 1600, 1200 }, Case { 1280, 1024 }, Case { 892, 1070 },
                           Case { 1492, 666 }, Case { 1440, 1000 }, Case { 933, 648 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // As the window's content passes on a size the window manager chose: no drag is going on.
        editor.setBoundsConstrained ({ 0, 0, c.width, c.height });
        ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

        const auto desk = deskIn (editor);
        const float fit = juce::jmin ((float) c.width / 1440.0f, (float) c.height / 1000.0f);
        EXPECT_NEAR (desk.getWidth(), 1440.0f * fit, 0.5f);
        EXPECT_NEAR (desk.getHeight(), 1000.0f * fit, 0.5f);
        // Inside the editor, with as much room on either side.
        EXPECT_GE (desk.getX(), -0.01f);
        EXPECT_GE (desk.getY(), -0.01f);
        EXPECT_LE (desk.getRight(), (float) c.width + 0.01f);
        EXPECT_LE (desk.getBottom(), (float) c.height + 0.01f);
        EXPECT_NEAR (desk.getX(), (float) c.width - desk.getRight(), 1.0f);
        EXPECT_NEAR (desk.getY(), (float) c.height - desk.getBottom(), 1.0f);
    }
}

TEST_F (EditorTest, ADragKeepsTheDesksShapeWithinItsLimitsAndStopsAtTheScreensEdge)
{
    // A screen's work area, less the window's frame, where the editor lies at (0, 0): 1500 wide and
    // 1100 high right of and below it, 100 and 50 left of and above it.
    const juce::Rectangle<int> screen (-100, -50, 1600, 1150);
    editor.sizing.room = [this, screen] { return screen - editor.getPosition(); };
    auto& sizing = *editor.getConstrainer();
    editor.setSize (1440, 1000);

    struct Case
    {
        juce::Rectangle<int> asked;
        bool fromTopLeft;
        juce::Rectangle<int> expected;
    };
    // One drag after the other: out by the bottom-right corner, far past the screen (the right edge
    // stops at the screen's); back in; out by the top-left corner, far past the screen (the top edge
    // stops at the screen's); in, past the smallest size.
    using R = juce::Rectangle<int>;
    for (const auto& c : { Case { { 0, 0, 2400, 1500 }, false, { 0, 0, 1500, 1042 } },
                           Case { { 0, 0, 1000, 700 }, false, { 0, 0, 1008, 700 } },
                           Case { R::leftTopRightBottom (-700, -700, 1008, 700), true, { -72, -50, 1080, 750 } },
                           Case { R::leftTopRightBottom (900, 650, 1008, 700), true, { 288, 200, 720, 500 } } })
    {
        SCOPED_TRACE (c.asked.toString());
        sizing.resizeStart();
        sizing.setBoundsForComponent (&editor, c.asked, c.fromTopLeft, c.fromTopLeft, ! c.fromTopLeft, ! c.fromTopLeft);
        sizing.resizeEnd();
        EXPECT_EQ (editor.getBounds(), c.expected);
        EXPECT_TRUE (screen.contains (editor.getBounds()));
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1.44, 0.002);
    }

    // With no screen to keep to, the size limits hold.
    editor.sizing.room = [] { return juce::Rectangle<int>(); };
    editor.setBounds (0, 0, 1440, 1000);
    sizing.resizeStart();
    sizing.setBoundsForComponent (&editor, { 0, 0, 4000, 3000 }, false, false, true, true);
    sizing.resizeEnd();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 2160, 1500));
}

TEST_F (EditorTest, ProgramButtonsStepAndWrapAndTheDisplayShowsTheProgram)
{
    const int last = proc->getNumPrograms() - 1;
    EXPECT_EQ (displayAfterTick(), "01 " + proc->getProgramName (0));

    editor.prevButton.onClick();
    EXPECT_EQ (proc->getCurrentProgram(), last);
    EXPECT_EQ (displayAfterTick(), juce::String (last + 1) + " " + proc->getProgramName (last));

    editor.nextButton.onClick();
    EXPECT_EQ (proc->getCurrentProgram(), 0);
    editor.nextButton.onClick();
    EXPECT_EQ (proc->getCurrentProgram(), 1);
    EXPECT_EQ (displayAfterTick(), "02 " + proc->getProgramName (1));
}

TEST_F (EditorTest, ATouchedControlShowsForTwoSecondsAndAgainWhenItsValueChanges)
{
    constexpr int modeRow = 5;
    Testing::setParam (*proc, "q580_mode", 5.0f); // "III Square"
    Testing::setParam (*proc, "q580_squarePulse", 1.0f);
    editor.panel.onControl (modeRow);
    EXPECT_EQ (displayAfterTick(), "Mode  III Pulse");
    Testing::setParam (*proc, "q580_squarePulse", 0.0f);
    EXPECT_EQ (displayAfterTick(), "Mode  III Square");

    editor.touchedAtMs -= 2000; // two seconds on
    EXPECT_EQ (displayAfterTick(), "01 " + proc->getProgramName (0));

    // A change from elsewhere shows the row again; "<" and ">" end the watch for good.
    Testing::setParam (*proc, "q580_mode", 1.0f);
    EXPECT_EQ (displayAfterTick(), "Mode  " + Studio::q580Text (modeRow, 1.0f));
    editor.nextButton.onClick();
    proc->setCurrentProgram (0);
    EXPECT_EQ (displayAfterTick(), "01 " + proc->getProgramName (0));
}

TEST_F (EditorTest, TicksEvery33MsOnTheDisplayFrames)
{
    juce::uint32 now = 100000;
    editor.clock = [&now] { return now; };
    editor.tick();
    proc->setCurrentProgram (1);
    const auto before = editor.display.text;

    // Frames of a 100 Hz display: the tick falls on the third, the frame nearest its 33 ms.
    for (int frame = 1; frame <= 2; ++frame)
    {
        now += 10;
        editor.frame();
        EXPECT_EQ (editor.display.text, before) << "frame " << frame;
    }
    now += 10;
    editor.frame();
    EXPECT_EQ (editor.display.text, "02 " + proc->getProgramName (1));

    // A 60 Hz display ticks on every other frame.
    proc->setCurrentProgram (2);
    now += 17;
    editor.frame();
    EXPECT_EQ (editor.display.text, "02 " + proc->getProgramName (1));
    now += 16;
    editor.frame();
    EXPECT_EQ (editor.display.text, "03 " + proc->getProgramName (2));
}

TEST_F (EditorTest, TheTickDrawsKeysPlayedFromElsewhere)
{
    editor.keys.tick();
    EXPECT_FALSE (editor.keys.tick());
    proc->keyboardState.noteOn (1, 60, 1.0f);
    EXPECT_TRUE (editor.keys.tick());
    EXPECT_FALSE (editor.keys.tick()) << "drawn once";
    proc->keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_TRUE (editor.keys.tick());
}

TEST_F (EditorTest, ZAndXStepTheKeyboardOctaveWithinItsRangeAsGestures)
{
    struct GestureCount : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { begun += starting ? 1 : 0; }
        int begun = 0;
    } gestures;
    auto* octave = proc->parameters.getParameter ("q580_octave");
    octave->addListener (&gestures);
    auto octaveNow = [octave] { return juce::roundToInt (octave->convertFrom0to1 (octave->getValue())); };

    Testing::setParam (*proc, "q580_octave", -2.0f);
    EXPECT_TRUE (editor.keys.keyPressed (juce::KeyPress ('z', {}, 'z')));
    EXPECT_EQ (octaveNow(), -2);
    EXPECT_EQ (gestures.begun, 1); // at the limit the host still sees a gesture
    EXPECT_TRUE (editor.keys.keyPressed (juce::KeyPress ('X', juce::ModifierKeys::shiftModifier, 'X')));
    EXPECT_EQ (octaveNow(), -1);

    // With the command key, "z" is no octave key: undo and the like stay the host's.
    EXPECT_FALSE (editor.keys.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')));
    EXPECT_EQ (octaveNow(), -1);
    EXPECT_EQ (gestures.begun, 2);
    octave->removeListener (&gestures);
}

TEST_F (EditorTest, SavingAsksAboutTheWavFileThatWillReallyBeWritten)
{
    recordSomething();
    struct Case
    {
        juce::String typed, existing, written;
    };
    for (const auto& c : { Case { "Tape", "Tape.wav", "Tape.wav" }, Case { "Song.mp3", "Song.wav", "Song.wav" },
                           Case { "Take.wav", "Take.wav", "Take.wav" } })
    {
        const auto existing = folder.getChildFile (c.existing);
        existing.replaceWithText ("keep me");

        editor.saveFileChosen (folder.getChildFile (c.typed));
        ASSERT_EQ (boxes.size(), 1u) << c.typed;
        EXPECT_EQ (boxes[0].options.getTitle(), "Save tape");
        EXPECT_TRUE (boxes[0].options.getMessage().contains ("\"" + c.written + "\"")) << boxes[0].options.getMessage();
        EXPECT_EQ (boxes[0].options.getButtonText (1), "Cancel");
        answer (0);
        EXPECT_EQ (existing.loadFileAsString(), "keep me") << c.typed;

        editor.saveFileChosen (folder.getChildFile (c.typed));
        answer (1);
        EXPECT_TRUE (boxes.empty());
        EXPECT_GT (existing.getSize(), 24000 * 4 * 3) << c.typed;
    }
    EXPECT_FALSE (folder.getChildFile ("Tape").exists());
    EXPECT_FALSE (folder.getChildFile ("Song.mp3").exists());
}

TEST_F (EditorTest, SavingANewNameWritesAtOnceAndACancelledChooserDoesNothing)
{
    recordSomething();
    editor.saveFileChosen (folder.getChildFile ("Fresh"));
    EXPECT_TRUE (boxes.empty());
    EXPECT_TRUE (folder.getChildFile ("Fresh.wav").existsAsFile());

    editor.saveFileChosen (juce::File());
    EXPECT_TRUE (boxes.empty());
}

TEST_F (EditorTest, SavingWithNothingRecordedWarnsAndWritesNothing)
{
    const auto existing = folder.getChildFile ("Tape.wav");
    existing.replaceWithText ("keep me");
    for (const juce::String name : { "Tape", "Empty" })
    {
        editor.saveFileChosen (folder.getChildFile (name));
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].options.getTitle(), "Save tape");
        EXPECT_EQ (boxes[0].options.getMessage(), "Nothing has been recorded yet, so there is nothing to save.");
        EXPECT_EQ (boxes[0].options.getIconType(), juce::MessageBoxIconType::WarningIcon);
        answer (0);
    }
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A save that cannot be written says what failed, and that the tape is still in the studio.
TEST_F (EditorTest, AFailedSaveSaysWhatFailedAndKeepsTheTape)
{
    recordSomething();
    editor.saveFileChosen (folder.getChildFile ("Gone").getChildFile ("Take"));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getTitle(), "Save tape");
    EXPECT_EQ (boxes[0].options.getMessage(),
               "\"Take.wav\" couldn't be written: its folder isn't there any more. The tape is still in the studio: save it "
               "somewhere else.");
    answer (0);
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 24000);
    EXPECT_EQ (proc->tapeDeck.tracks[0][100], 1100);
}

TEST_F (EditorTest, LoadingAFileThatIsNoTapeWarnsAndLeavesTapeAndSheetAlone)
{
    recordSomething();
    proc->setSheetTitle ("My song");
    const auto notATape = folder.getChildFile ("notes.wav");
    notATape.replaceWithText ("these are not samples");

    editor.loadFileChosen (notATape);
    answer (1); // yes, load it in place of the recording
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getTitle(), "Load tape");
    EXPECT_EQ (boxes[0].options.getMessage(), "That file couldn't be read as a tape.");
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 24000);
    EXPECT_NE (proc->tapeDeck.tracks[0][100], 0);
    EXPECT_EQ (proc->sheetTitle(), "My song");
}

TEST_F (EditorTest, LoadingOverARecordingAsksFirstAndCancelLosesNothing)
{
    recordSomething();
    const auto other = folder.getChildFile ("Other.wav");
    ASSERT_TRUE (proc->saveTape (other));
    proc->tapeDeck.tracks[0][100] = 1234;
    Studio::TapeDeckProbe::markRecorded (proc->tapeDeck);
    proc->setSheetTitle ("Before");

    editor.loadFileChosen (other);
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getTitle(), "Load tape");
    EXPECT_EQ (boxes[0].options.getButtonText (1), "Cancel");
    answer (0);
    EXPECT_EQ (proc->tapeDeck.tracks[0][100], 1234);
    EXPECT_EQ (proc->sheetTitle(), "Before");

    editor.loadFileChosen (other);
    answer (1);
    EXPECT_TRUE (boxes.empty());
    EXPECT_NE (proc->tapeDeck.tracks[0][100], 1234);

    // A blank tape loses nothing, so nothing is asked; a folder or a missing file does nothing.
    proc->newTape();
    editor.loadFileChosen (other);
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 24000);
    editor.loadFileChosen (folder);
    editor.loadFileChosen (folder.getChildFile ("missing.wav"));
    EXPECT_TRUE (boxes.empty());
}

TEST_F (EditorTest, NewTapeBlanksOnlyWhenConfirmed)
{
    recordSomething();
    proc->setSheetTitle ("Keep");
    editor.newTapeButton.onClick();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].options.getTitle(), "New tape");
    EXPECT_EQ (boxes[0].options.getMessage(), "Put in a blank tape? Everything on this one is lost unless you've saved it.");
    EXPECT_EQ (boxes[0].options.getButtonText (0), "Blank tape");
    EXPECT_EQ (boxes[0].options.getButtonText (1), "Cancel");
    answer (0);
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 24000);
    EXPECT_EQ (proc->sheetTitle(), "Keep");

    editor.newTapeButton.onClick();
    answer (1);
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 0);
    EXPECT_EQ (proc->sheetTitle(), "Demo 1");
}

TEST_F (EditorTest, TheTapeFolderIsMadeWhenMissing)
{
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    const auto chosen = StudioEditor::tapeFolder();
    setenv ("HOME", home.toRawUTF8(), 1);
    EXPECT_TRUE (chosen.isDirectory());
    EXPECT_TRUE (chosen.isAChildOf (folder)) << chosen.getFullPathName();
}

TEST_F (EditorTest, TheDeskIsTheSameOnEveryStart)
{
    StudioEditor::Desk a, b;
    a.setBounds (0, 0, 1440, 1000);
    b.setBounds (0, 0, 1440, 1000);
    const auto first = Testing::paintComponent (a);
    EXPECT_TRUE (Testing::sameImages (first, Testing::paintComponent (b)));
    // Dark wood, and the panel's shadow under the keyboard's edge.
    EXPECT_LT (Testing::pixelAt (first, 700, 500).getBrightness(), 0.35f);
    EXPECT_LT (Testing::pixelAt (first, 700, 990).getBrightness(), Testing::pixelAt (first, 700, 1).getBrightness());
}

TEST_F (EditorTest, ThePressedWhiteKeyReachesFurtherAndOnlyAReleasedKeyShowsHover)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 150.0f);
    auto key = [this, area] (bool down, bool over)
    {
        return Testing::paintImage (40, 150, [&] (juce::Graphics& g)
                                    { editor.keys.drawWhiteNote (60, g, area, down, over, {}, {}); },
                                    1.0f, juce::Colours::red);
    };
    const auto up = key (false, false);
    const auto down = key (true, false);
    EXPECT_EQ (Testing::pixelAt (up, 20, 149), juce::Colours::red);
    EXPECT_NE (Testing::pixelAt (down, 20, 149), juce::Colours::red);
    EXPECT_LT (Testing::pixelAt (down, 20, 130).getBrightness(), Testing::pixelAt (up, 20, 130).getBrightness());
    EXPECT_NE (Testing::pixelAt (key (false, true), 20, 60), Testing::pixelAt (up, 20, 60));
    EXPECT_EQ (Testing::pixelAt (key (true, true), 20, 60), Testing::pixelAt (down, 20, 60));
}

TEST_F (EditorTest, TheDisplayShowsItsTextInCapitals)
{
    StudioEditor::Display lower, upper;
    for (auto* d : { &lower, &upper })
        d->setBounds (0, 0, 230, 30);
    lower.text = "01 Soft lead";
    upper.text = "01 SOFT LEAD";
    EXPECT_TRUE (Testing::sameImages (Testing::paintComponent (lower), Testing::paintComponent (upper)));
    EXPECT_EQ (Testing::pixelAt (Testing::paintComponent (lower), 3, 15), juce::Colour (0xff0e0b07));
}
} // namespace

TEST_F (EditorTest, WithNothingUnsavedNothingAsksAndTheStudioGoesOnAtOnce)
{
    int wentOn = 0;
    const auto goOn = [&wentOn] { ++wentOn; };

    // A blank tape, then a recording just saved: closing, resetting, a new tape and a load go on
    // without a box.
    editor.whenTapeIsSafe (goOn);
    editor.newTapeButton.onClick();
    recordSomething();
    editor.saveFileChosen (folder.getChildFile ("Saved"), goOn);
    EXPECT_EQ (wentOn, 1) << "the continuation of a save waits for the message loop";
    Testing::dispatchMessages();
    EXPECT_EQ (wentOn, 2);
    EXPECT_FALSE (proc->tapeDeck.holdsUnsavedRecording());
    editor.whenTapeIsSafe (goOn);
    EXPECT_EQ (wentOn, 3);
    EXPECT_TRUE (boxes.empty());

    editor.loadFileChosen (folder.getChildFile ("Saved.wav"));
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (proc->sheetTitle(), "Demo 1");
    editor.newTapeButton.onClick();
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 0);
}

TEST_F (EditorTest, AnUnsavedRecordingIsAskedAboutOnceAndOnlyDontSaveGoesOnWithoutSaving)
{
    recordSomething();
    int wentOn = 0;
    const auto goOn = [&wentOn] { ++wentOn; };

    editor.whenTapeIsSafe (goOn);
    editor.whenTapeIsSafe (goOn); // the close button again while the box is open
    ASSERT_EQ (boxes.size(), 1u);
    const auto& box = boxes[0].options;
    EXPECT_EQ (box.getTitle(), StudioEditor::unsavedTitle);
    EXPECT_EQ (box.getMessage(), "The tape holds a recording that hasn't been saved.");
    ASSERT_EQ (box.getNumButtons(), 3);
    EXPECT_EQ (box.getButtonText (0), juce::String::fromUTF8 ("Save tape\xe2\x80\xa6"));
    EXPECT_EQ (box.getButtonText (1), "Don't save");
    EXPECT_EQ (box.getButtonText (2), "Cancel");

    answer (0); // Cancel, Return or Escape
    EXPECT_EQ (wentOn, 0);
    EXPECT_TRUE (proc->tapeDeck.holdsUnsavedRecording());
    EXPECT_EQ (proc->tapeDeck.recordedLength.load(), 24000);

    editor.whenTapeIsSafe (goOn);
    answer (2); // Don't save
    EXPECT_EQ (wentOn, 1);
    EXPECT_TRUE (boxes.empty());
}

// "Save tape…" runs the usual save: the studio goes on only once the tape is really written, not
// after a refused overwrite nor a failed save.
TEST_F (EditorTest, AfterSaveTapeTheStudioGoesOnOnlyWhenTheTapeWasWritten)
{
    recordSomething();
    int wentOn = 0;
    const auto goOn = [&wentOn] { ++wentOn; };
    const auto taken = folder.getChildFile ("Taken.wav");
    taken.replaceWithText ("keep me");

    editor.saveFileChosen (taken, goOn);
    answer (0); // not replaced
    editor.saveFileChosen (folder.getChildFile ("missing folder").getChildFile ("Take"), goOn);
    answer (0); // the warning
    Testing::dispatchMessages();
    EXPECT_EQ (wentOn, 0);
    EXPECT_TRUE (proc->tapeDeck.holdsUnsavedRecording());

    editor.saveFileChosen (taken, goOn);
    answer (1); // replaced
    EXPECT_TRUE (boxes.empty());
    Testing::dispatchMessages();
    EXPECT_EQ (wentOn, 1);
    EXPECT_FALSE (proc->tapeDeck.holdsUnsavedRecording());
}

// A name being written when the studio closes is kept as Return would keep it, whichever way the
// pen is closed: by the way out itself, before the state is kept, or by the quit closing every box.
TEST_F (EditorTest, ANameBeingWrittenIsKeptWhenTheStudioCloses)
{
    editor.sheet.writeLine (2);
    Testing::type (*editor.sheet.paperPen().openEditor(), "Choir");
    editor.finishWriting();
    EXPECT_EQ (proc->trackName (2), "Choir") << "committed at once, before the state is kept";
    EXPECT_EQ (editor.sheet.paperPen().openEditor(), nullptr);

    Testing::Mouse().press (editor.nq4, { 200.0f, 560.0f });
    ASSERT_NE (editor.nq4.pen.openEditor(), nullptr);
    Testing::type (*editor.nq4.pen.openEditor(), "Lead");
    editor.finishWriting();
    EXPECT_EQ (proc->trackName (1), "Lead");

    editor.sheet.writeTitle();
    Testing::type (*editor.sheet.paperPen().openEditor(), "Night take");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    Testing::dispatchMessages();
    EXPECT_EQ (proc->sheetTitle(), "Night take");
    EXPECT_EQ (editor.sheet.paperPen().openEditor(), nullptr);
}

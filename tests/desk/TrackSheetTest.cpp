/*
 * Tests the track sheet: the text it builds from the processor's title, track names, track inputs,
 * arm states and recorded tape length; the pen, a text editor that a click opens over the title or
 * a track line; and how Return, Escape and loss of focus store or drop an edit, even when posted
 * messages are handled only after the next click. Each test gets a fresh processor, desk link and
 * sheet sized 258 by 250, and every pixel position in the cases holds only at that size. The
 * destructor dispatches what is still posted while the sheet exists.
 */
#include "DeskTesting.h"
#include "WritingTesting.h"
#include "TestHelpers.h"
#include "TrackSheet.h"

#include <gtest/gtest.h>

namespace
{
using Testing::dispatchMessages;
using Testing::press;
using Testing::setParam;
using Testing::type;

const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");

struct TrackSheetTest : ::testing::Test
{
    // Declared in this order so the processor exists before the link that refers to it, and the
    // link before the sheet; they are destroyed the other way round.
    StudioProcessor proc;
    Studio::DeskLink link { proc };
    Units::TrackSheet sheet { link };

    TrackSheetTest() { sheet.setSize (258, 250); }
    ~TrackSheetTest() override { dispatchMessages(); }

    void click (float x, float y) { Testing::Mouse().press (sheet, { x, y }); }
    // Null whenever no pen is open, which the tests rely on to see that a click opened nothing.
    juce::TextEditor* pen() const { return sheet.paperPen().openEditor(); }
    void arm (int track, bool on) { setParam (proc, Studio::trackId (track, Studio::TrackControl::Arm), on ? 1.0f : 0.0f); }
    juce::String line (int i) const { return juce::StringArray::fromLines (sheet.text())[i]; }
};

TEST_F (TrackSheetTest, AFreshSheetShowsTheDefaultSourcesAndTheWholeTape)
{
    EXPECT_EQ (sheet.text(), "Demo 1\nDrums\nQ580\nQ580\nBounce\n10:00 of tape left");
    // Nothing is shown until the sheet has been painted once.
    EXPECT_TRUE (sheet.shownText().isEmpty());
}

TEST_F (TrackSheetTest, NamesReplaceSourcesAndArmedTracksAreMarked)
{
    proc.setSheetTitle ("Night drive");
    proc.setTrackName (1, "Lead");
    // A track whose input is off reads "free", and an armed track gets "  (rec)" after its name.
    setParam (proc, Studio::trackId (0, Studio::TrackControl::Input), (float) Studio::TrackInput::Off);
    arm (1, true);
    arm (3, true);
    EXPECT_EQ (sheet.text(), "Night drive\nfree\nLead  (rec)\nQ580\nBounce  (rec)\n10:00 of tape left");
}

TEST_F (TrackSheetTest, TapeLeftCountsRecordedTimeAsARealNumber)
{
    const struct
    {
        int64_t samples;
        const char* left;
    } cases[] = {
        { 0, "10:00 of tape left" },
        { 12000, "9:59 of tape left" }, // half a second
        { 150 * 24000, "7:30 of tape left" },
        { Studio::TapeDeck::trackLength, "0:00 of tape left" },
    };
    // 12000 samples is half a second, so 599.5 seconds are left and shown as 9:59; 150 * 24000
    // samples leave 450 seconds, 7:30.
    for (const auto& c : cases)
    {
        // The text is read without painting, so it follows the deck's length at once.
        proc.tapeDeck.recordedLength = c.samples;
        EXPECT_EQ (line (5), c.left) << c.samples;
    }
}

TEST_F (TrackSheetTest, PaintingRemembersTheText)
{
    proc.setTrackName (2, "Pad");
    Testing::paintComponent (sheet);
    EXPECT_EQ (sheet.shownText(), sheet.text());
}

TEST_F (TrackSheetTest, ClicksOpenThePenOnTheTitleOrATrackLine)
{
    proc.setSheetTitle ("Night drive");
    proc.setTrackName (1, "Lead");
    const struct
    {
        float x, y;
        juce::Rectangle<int> area; // empty: nothing opens
        const char* text;
    } cases[] = {
        { 130, 20, { 126, 18, 118, 24 }, "Night drive" },
        { 243.9f, 45.9f, { 126, 18, 118, 24 }, "Night drive" },
        { 10, 90, { 64, 88, 182, 24 }, "Lead" },
        { 4, 55, { 64, 58, 182, 24 }, "" },
        { 200, 84.9f, { 64, 58, 182, 24 }, "" },
        { 250, 170, { 64, 148, 182, 24 }, "" },
        { 125.9f, 20, {}, "" }, // left of the title, above the lines
        { 244, 20, {}, "" },
        { 130, 13.9f, {}, "" },
        { 130, 50, {}, "" },    // between the title and the first line
        { 3.9f, 90, {}, "" },
        { 100, 175, {}, "" },   // the tape-left line
        { 100, 230, {}, "" },
    };
    // The title opens for x from 126 to just under 244 and y from 14 to just under 46. A track
    // line opens from x 4 in bands 30 tall: y 55 and 84.9 both open track 0, whose pen sits at y
    // 58, and y 90 opens track 1 at y 88.
    for (const auto& c : cases)
    {
        click (c.x, c.y);
        if (c.area.isEmpty())
        {
            EXPECT_EQ (pen(), nullptr) << c.x << ", " << c.y;
            continue;
        }
        ASSERT_NE (pen(), nullptr) << c.x << ", " << c.y;
        EXPECT_EQ (pen()->getBounds(), c.area) << c.x << ", " << c.y;
        EXPECT_EQ (pen()->getText(), c.text) << c.x << ", " << c.y;
        // The opened pen has all of its text selected.
        EXPECT_EQ (pen()->getHighlightedRegion().getLength(), pen()->getText().length());
        press (*pen(), juce::KeyPress::escapeKey);
        // Lets the posted close run before the next click, so each case starts with no pen open.
        dispatchMessages();
    }
}

TEST_F (TrackSheetTest, ReturnStoresTheLineAndEscapeKeepsTheStoredOne)
{
    proc.setTrackName (2, "Pad");
    click (10, 125);
    type (*pen(), "  Choir  ");
    press (*pen(), juce::KeyPress::returnKey);
    dispatchMessages();
    EXPECT_EQ (proc.trackName (2), "Choir") << "the processor trims";
    EXPECT_EQ (line (3), "Choir");

    click (10, 125);
    type (*pen(), "Strings");
    press (*pen(), juce::KeyPress::escapeKey);
    dispatchMessages();
    EXPECT_EQ (proc.trackName (2), "Choir");
    EXPECT_EQ (pen(), nullptr);

    click (130, 20);
    type (*pen(), "Take 2");
    // Losing focus to a mouse click stores the edit, just as Return does.
    pen()->focusLost (juce::Component::focusChangedByMouseClick);
    dispatchMessages();
    EXPECT_EQ (proc.sheetTitle(), "Take 2");
}

TEST_F (TrackSheetTest, AStaleEscapeNeitherCommitsNorClosesTheNextEdit)
{
    // Escape, then a click on another line before anything posted has been handled.
    click (10, 60);
    type (*pen(), "Vox");
    press (*pen(), juce::KeyPress::escapeKey);
    // Clicking before dispatch means the Escape's posted work runs only after the second pen is
    // open.
    click (10, 90);
    dispatchMessages();

    EXPECT_EQ (proc.trackName (0), "") << "the cancelled edit stays cancelled";
    ASSERT_NE (pen(), nullptr) << "the new edit stays open";
    EXPECT_EQ (pen()->getBounds().getY(), 88);

    type (*pen(), "Bass");
    // There is no dispatch here: Return stores the name without waiting for posted messages.
    press (*pen(), juce::KeyPress::returnKey);
    EXPECT_EQ (proc.trackName (1), "Bass");
}

TEST_F (TrackSheetTest, AStaleReturnLeavesTheNextEditOpen)
{
    proc.setTrackName (1, "Lead");
    click (10, 60);
    type (*pen(), "Vox");
    // Return stores "Vox" before the click, and the second edit must survive whatever that Return
    // posted.
    press (*pen(), juce::KeyPress::returnKey);
    click (10, 90);
    type (*pen(), "Solo");
    dispatchMessages();

    EXPECT_EQ (proc.trackName (0), "Vox");
    EXPECT_EQ (proc.trackName (1), "Lead") << "nothing committed the second edit";
    ASSERT_NE (pen(), nullptr);
    EXPECT_EQ (pen()->getText(), "Solo");
}

// Ink colours told apart by the darkest pixel of a line's field: the red is warm, the blue cool.
bool isRed (juce::Colour c) { return c.getRed() > c.getBlue() + 40; }
// Each colour needs a margin of 40 between red and blue, so dark greys count as neither.
bool isBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 40; }

TEST_F (TrackSheetTest, ArmedLinesAreRedWhateverTheirNames)
{
    proc.setTrackName (0, "Vox (rec) take");
    arm (1, true);
    const auto image = Testing::paintComponent (sheet, 2.0f);
    // At scale 2 the field of track 1 is (44, 88, 200, 24) * 2, which is (88, 176, 400, 48).
    const auto field = [] (int track) { return juce::Rectangle<int> (44, 58 + 30 * track, 200, 24) * 2; };

    // The colour follows the arm state, not the words in the name.
    EXPECT_TRUE (isBlue (Testing::darkestIn (image, field (0)))) << "unarmed, though its name says (rec)";
    EXPECT_TRUE (isRed (Testing::darkestIn (image, field (1))));
    EXPECT_TRUE (isBlue (Testing::darkestIn (image, field (2))));
    // The tape-left line sits at y 178, where a fifth track line would be.
    EXPECT_TRUE (isRed (Testing::darkestIn (image, juce::Rectangle<int> (44, 178, 200, 24) * 2))) << "tape left";
}

TEST_F (TrackSheetTest, TheOpenPenHidesTheLineUnderItUntilItCloses)
{
    // The pen's area over track 1.
    const auto field = juce::Rectangle<int> (64, 88, 182, 24);
    const auto inkIn = [&] { return isBlue (Testing::darkestIn (Testing::paintComponent (sheet), field)); };
    sheet.writeLine (1);
    pen()->setVisible (false); // look at the sheet alone
    EXPECT_FALSE (inkIn());
    press (*pen(), juce::KeyPress::escapeKey);
    dispatchMessages();
    EXPECT_TRUE (inkIn());
    // Escape stored nothing, so the line still shows its default source.
    EXPECT_EQ (line (2), "Q580");
}
} // namespace

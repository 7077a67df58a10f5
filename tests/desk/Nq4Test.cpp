/*
 * Tests for the Nq4 tape deck face. The DeckFace fixture builds a processor, a DeskLink to it, a
 * desk and the face, and attaches a RepaintLog that records each area the desk is asked to
 * repaint. Most tests follow one order: publish values into the processor's tapeDeck atomics, call
 * face.tick(), then check toggle states, the dirty area or a painted image. settle() sets the
 * baseline for that, so the log holds only what one tick changed. Key clicks reach the processor
 * only through its tapeCommands queue. Static counter, meter and cassette helpers are checked as
 * pure functions, and a final test runs a real audio thread against the ticking face.
 */
#include "DeskTesting.h"
#include "Nq4.h"
#include "RepaintLog.h"
#include "TestHelpers.h"
#include "WritingTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using State = Studio::TransportState;

// The face on a desk at (0, 0), so face and desk coordinates agree; the desk logs what is repainted.
class DeckFace : public ::testing::Test
{
protected:
    DeckFace()
    {
        // This is cleared again in the destructor, before the members are torn down, so no
        // component is left pointing at look once it is gone.
        desk.setLookAndFeel (&look);
        desk.setBounds (0, 0, 620, 590);
        desk.addAndMakeVisible (face);
        face.setBounds (0, 0, 620, 590);
        desk.setVisible (true);
    }

    ~DeckFace() override { desk.setLookAndFeel (nullptr); }

    // Paints everything once (so every display has drawn what is published) and forgets the repaints.
    void settle()
    {
        // The first paint lets each display draw what it holds. The tick then picks up anything
        // newly published, and the second paint draws that.
        Testing::paintComponent (desk);
        face.tick();
        Testing::paintComponent (desk);
        // The log is emptied last, so a test's next tick is judged only by what it changes itself.
        log.dirty.clear();
    }

    void publish (State state, bool paused = false)
    {
        // Only the display atomics are written. Nothing appears on the face until the next tick
        // reads them.
        proc.tapeDeck.displayTransport.store (state);
        proc.tapeDeck.displayPaused.store (paused);
    }

    std::vector<int> takeCommands()
    {
        std::vector<int> commands;
        // Draining empties the queue, so a second call returns only commands pushed after the
        // first.
        proc.tapeCommands.drain ([&] (Studio::TapeCommand command) { commands.push_back ((int) command); });
        return commands;
    }

    void clickPlate (juce::Point<float> p) { Testing::Mouse().press (face, p); }

    StudioProcessor proc;
    Studio::DeskLink link { proc };
    Hardware::Look look;
    juce::Component desk;
    Units::Nq4 face { link, desk };
    Testing::RepaintLog& log = Testing::RepaintLog::attach (desk);
};

bool sameArea (const juce::RectangleList<int>& a, const juce::RectangleList<int>& b)
{
    // Subtracting each list from the other compares covered area rather than rectangle lists. For
    // example, one 10x10 square and its two 5x10 halves count as the same area.
    auto onlyA = a, onlyB = b;
    onlyA.subtract (b);
    onlyB.subtract (a);
    return onlyA.isEmpty() && onlyB.isEmpty();
}

TEST_F (DeckFace, KeysPushTheirTapeCommandsAndKeepNoStateOfTheirOwn)
{
    // Each key pushes exactly one command, in the order it was clicked, so the expected vector
    // maps key order to command order.
    for (auto* key : { &face.recButton, &face.playButton, &face.rewButton, &face.ffwButton, &face.stopButton,
                       &face.pauseButton, &face.resetCounterButton, &face.returnToZeroButton })
        key->onClick();
    EXPECT_EQ (takeCommands(), (std::vector<int> { 2, 1, 6, 5, 3, 4, 8, 7 }));
    // The click does not light the record key. Lamps come only from the transport the processor
    // publishes back.
    EXPECT_FALSE (face.recButton.getToggleState());
}

TEST_F (DeckFace, KeyLampsAndRecordLedFollowThePublishedTransport)
{
    struct Case
    {
        State state;
        bool paused;
        bool rec, play, rew, ffw, pause, led;
    };
    // The paused recording case still lights rec and play and adds pause, but it turns the record
    // LED off. No case ever lights stop.
    const Case cases[] = {
        { State::Recording, false, true, true, false, false, false, true },
        { State::Recording, true, true, true, false, false, true, false },
        { State::Playing, false, false, true, false, false, false, false },
        { State::Rewinding, false, false, false, true, false, false, false },
        { State::FastForwarding, false, false, false, false, true, false, false },
        { State::Stopped, false, false, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Since paused is 0 or 1, state * 2 + paused gives each case its own trace number.
        SCOPED_TRACE ((int) c.state * 2 + (int) c.paused);
        publish (c.state, c.paused);
        face.tick();
        EXPECT_EQ (face.recButton.getToggleState(), c.rec);
        EXPECT_EQ (face.playButton.getToggleState(), c.play);
        EXPECT_EQ (face.rewButton.getToggleState(), c.rew);
        EXPECT_EQ (face.ffwButton.getToggleState(), c.ffw);
        EXPECT_EQ (face.pauseButton.getToggleState(), c.pause);
        EXPECT_FALSE (face.stopButton.getToggleState());
        EXPECT_EQ (face.recLedOn, c.led);
    }
}

TEST_F (DeckFace, RecordingRepaintsOnlyTheLedTheKeysThatLightAndTheStatusLine)
{
    settle();
    publish (State::Recording);
    face.tick();
    juce::RectangleList<int> expected;
    // This is the record LED's square. The pixel checked below, (557, 63), is its centre: 544 + 13
    // and 50 + 13.
    expected.add ({ 544, 50, 26, 26 });
    expected.add (face.recButton.getBounds());
    expected.add (face.playButton.getBounds());
    // The cassette is included because its status line names the new state.
    expected.add (face.cassette.getBounds());
    EXPECT_TRUE (sameArea (log.dirty, expected));

    const auto lit = Testing::paintComponent (desk);
    EXPECT_GT (lit.getPixelAt (557, 63).getRed(), 200);
    publish (State::Recording, true);
    face.tick();
    // Pausing the recording drops the LED's red below 120, where lit it was above 200.
    EXPECT_LT (Testing::paintComponent (desk).getPixelAt (557, 63).getRed(), 120);
}

TEST_F (DeckFace, ATickWithNothingChangedRepaintsNothing)
{
    settle();
    face.tick();
    face.tick();
    EXPECT_TRUE (log.dirty.isEmpty());
}

TEST_F (DeckFace, APlayingTickRepaintsOnlyTheCounterMetersAndCassette)
{
    settle();
    publish (State::Playing);
    // Settling a second time flushes the key lamp changes for Playing, so the tick below is
    // charged only for the moving values.
    settle();
    proc.tapeDeck.positionSeconds.store (0.1);
    proc.tapeDeck.counterSeconds.store (0.1);
    for (auto& level : proc.meterLevels)
        level.store (0.2f);
    face.tick();

    juce::RectangleList<int> expected;
    for (auto* display : std::initializer_list<juce::Component*> { &face.cassette, &face.counter })
        expected.add (display->getBounds());
    for (auto& meter : face.meters)
        expected.add (meter->getBounds());
    EXPECT_TRUE (sameArea (log.dirty, expected));
}

TEST_F (DeckFace, SmallMovesStayBelowTheRepaintThresholds)
{
    settle();
    proc.tapeDeck.positionSeconds.store (0.0025);
    proc.tapeDeck.counterSeconds.store (0.0035);
    proc.meterLevels[2].store (0.0004f);
    // None of these small changes is large enough to make its display repaint.
    face.tick();
    EXPECT_TRUE (log.dirty.isEmpty());
}

TEST (Nq4Counter, WheelsRollLikeAnOdometer)
{
    struct Case
    {
        double seconds;
        int hundreds, tens, units;
        double hundredsRoll, tensRoll, unitsRoll;
    };
    // The reading wraps at 1000, so 1083.4 shows 083. A wheel rolls with the one to its right only
    // while that one is leaving 9. At 9.5 the units roll 0.5 from 9 toward 0 and carry the tens
    // with them, while at 15.5 the tens hold still.
    const Case cases[] = {
        { 0.0, 0, 0, 0, 0.0, 0.0, 0.0 },
        { -0.25, 9, 9, 9, 0.75, 0.75, 0.75 },   // just below zero reads 999, all three rolling to 0
        { 9.5, 0, 0, 9, 0.0, 0.5, 0.5 },        // the tens turn with the units from 9 to 0
        { 15.5, 0, 1, 5, 0.0, 0.0, 0.5 },
        { 999.9, 9, 9, 9, 0.9, 0.9, 0.9 },
        { 1083.4, 0, 8, 3, 0.0, 0.0, 0.4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        const auto w = Units::Nq4::Counter::wheels (c.seconds);
        EXPECT_EQ (w[0].digit, c.hundreds);
        EXPECT_EQ (w[1].digit, c.tens);
        EXPECT_EQ (w[2].digit, c.units);
        EXPECT_NEAR (w[0].roll, c.hundredsRoll, 1e-9);
        EXPECT_NEAR (w[1].roll, c.tensRoll, 1e-9);
        EXPECT_NEAR (w[2].roll, c.unitsRoll, 1e-9);
    }
}

TEST (Nq4VuMeter, NeedleSitsOnZeroVuAtMinus18dBFSBetweenItsStops)
{
    EXPECT_FLOAT_EQ (Units::Nq4::VuMeter::needleAngle (0.0f), -0.75f);
    EXPECT_FLOAT_EQ (Units::Nq4::VuMeter::needleAngle (1.0f), 0.75f);  // +18 dB rests on the +3 stop
    // An amplitude of 0.125893 is -18 dBFS, which is 0 VU. The needle there sits at about 0.554,
    // inside the +0.75 stop.
    EXPECT_NEAR (Units::Nq4::VuMeter::needleAngle (0.125893f), 0.5543479f, 1e-5f);
    // An amplitude of 0.01 is -40 dBFS, or -22 VU. That is below the scale, so the needle rests on
    // the left stop just as it does at -20 VU.
    EXPECT_FLOAT_EQ (Units::Nq4::VuMeter::needleAngle (0.01f), -0.75f); // -22 VU, below the scale
    EXPECT_NEAR (Units::Nq4::VuMeter::needleAngle (0.0125893f), -0.75f, 1e-5f); // -20 VU, its left end
}

TEST (Nq4Cassette, PacksMoveFromTheSupplyReelToTheTakeUpReel)
{
    // Over a 600-second tape, the supply pack shrinks from 24 to 10 while the take-up pack grows
    // from 10 to 24. Halfway, at 300 seconds, both are 17, and a negative position is held at the
    // start.
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (0.0).left, 24.0f);
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (0.0).right, 10.0f);
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (600.0).left, 10.0f);
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (600.0).right, 24.0f);
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (-5.0).left, 24.0f);
    EXPECT_FLOAT_EQ (Units::Nq4::Cassette::packs (300.0).right, 17.0f);
}

TEST_F (DeckFace, StatusLineNamesTheStateAndTheTapePosition)
{
    proc.tapeDeck.positionSeconds.store (83.4);
    // A position of 83.4 seconds shows as 1:23 against the 10:00 length. A paused recording is
    // named "Paused", not "Recording".
    EXPECT_EQ (face.cassette.status(), "Stopped   1:23 / 10:00");
    publish (State::FastForwarding);
    EXPECT_EQ (face.cassette.status(), "Fast forward   1:23 / 10:00");
    publish (State::Recording, true);
    EXPECT_EQ (face.cassette.status(), "Paused   1:23 / 10:00");

    EXPECT_EQ (face.cassette.recordedTo(), "");
    // Lengths count 24000 per second here, so 65 * 24000 reads as 1:05. A zero length gives an
    // empty string.
    proc.tapeDeck.recordedLength.store (65 * 24000);
    EXPECT_EQ (face.cassette.recordedTo(), "recorded to 1:05");
}

TEST_F (DeckFace, CassetteRepaintsWhenATapeIsBlankedWhereItStands)
{
    proc.tapeDeck.recordedLength.store (65 * 24000);
    settle();
    // The position does not move, so only the recorded length changing can make the cassette
    // repaint.
    proc.tapeDeck.recordedLength.store (0); // a new tape at position 0
    face.tick();
    EXPECT_TRUE (log.dirty.containsRectangle (face.cassette.getBounds()));
}

TEST_F (DeckFace, CassetteLabelCarriesTheSheetTitleAndFollowsIt)
{
    EXPECT_EQ (face.cassette.label(), juce::String::fromUTF8 ("Demo 1  \xc2\xb7  side A"));
    settle();
    proc.setSheetTitle ("Song");
    face.tick();
    EXPECT_EQ (face.cassette.label(), juce::String::fromUTF8 ("Song  \xc2\xb7  side A"));
    EXPECT_TRUE (log.dirty.containsRectangle (face.cassette.getBounds()));
}

TEST_F (DeckFace, PlatesShowTheNameOrAnUnnamedTracksSource)
{
    // The empty text belongs to source 0. Without a track name, plate 2 shows the source chosen by
    // nq3_input, and a name set later replaces it.
    const char* sourceTexts[] = { "", "Q580", "Drums", "Bounce" };
    for (int source = 0; source < 4; ++source)
    {
        Testing::setParam (proc, "nq3_input", (float) source);
        EXPECT_EQ (face.plateText (2), sourceTexts[source]);
    }
    proc.setTrackName (2, "Bass");
    EXPECT_EQ (face.plateText (2), "Bass");
}

TEST_F (DeckFace, ChangingASourceRendersTheFaceAgain)
{
    settle();
    // Any change of source repaints the whole face, not one plate.
    Testing::setParam (proc, "nq4_input", 0.0f);
    EXPECT_TRUE (log.dirty.containsRectangle (face.getLocalBounds()));
}

TEST_F (DeckFace, PlateClicksOpenThePenOnlyInsideTheZone)
{
    // All four clicks fall just outside the zone that opens on the next click, (146, 548) with
    // size 98 x 22. They are to its left, to its left by half a unit, on its bottom edge, and just
    // above its top, so the right and bottom edges are exclusive.
    clickPlate ({ 127.5f, 569.5f });
    EXPECT_EQ (face.pen.openEditor(), nullptr);
    clickPlate ({ 136.0f + 9.5f, 560.0f });
    EXPECT_EQ (face.pen.openEditor(), nullptr);
    clickPlate ({ 136.0f + 10.0f, 570.0f });
    EXPECT_EQ (face.pen.openEditor(), nullptr);
    clickPlate ({ 136.0f + 107.9f, 547.9f });
    EXPECT_EQ (face.pen.openEditor(), nullptr);

    proc.setTrackName (1, "Keys");
    clickPlate ({ 146.0f, 548.0f });
    auto* editor = face.pen.openEditor();
    ASSERT_NE (editor, nullptr);
    // The editor covers the plate zone exactly, opens on the current name and has it all selected,
    // so typing replaces it.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (146, 548, 98, 22));
    EXPECT_EQ (editor->getText(), "Keys");
    EXPECT_EQ (editor->getHighlightedText(), "Keys");
}

TEST_F (DeckFace, ReturnOnAPlateStoresTheTrimmedName)
{
    clickPlate ({ 200.0f, 560.0f });
    auto* editor = face.pen.openEditor();
    ASSERT_NE (editor, nullptr);
    // The surrounding spaces are removed before the name is stored, and Return closes the editor.
    Testing::type (*editor, "  Lead line  ");
    Testing::press (*editor, juce::KeyPress::returnKey);
    EXPECT_EQ (proc.trackName (1), "Lead line");
    EXPECT_EQ (face.plateText (1), "Lead line");
    EXPECT_EQ (face.pen.openEditor(), nullptr);
    // Lets pending messages run while the face still exists.
    Testing::dispatchMessages();
}

TEST_F (DeckFace, EscapeOnAPlateKeepsTheNameAndShowsItAgain)
{
    proc.setTrackName (0, "Vocals");
    face.tick();
    const auto before = Testing::paintComponent (desk);

    clickPlate ({ 60.0f, 555.0f });
    auto* editor = face.pen.openEditor();
    ASSERT_NE (editor, nullptr);
    // With the editor hidden, the picture differs from before because the plate leaves its name
    // out while the pen is open.
    editor->setVisible (false); // leaves only the plate beneath it in the picture
    EXPECT_FALSE (Testing::sameImages (before, Testing::paintComponent (desk))); // the name is left out under the pen
    editor->setVisible (true);

    Testing::type (*editor, "Drums");
    Testing::press (*editor, juce::KeyPress::escapeKey);
    EXPECT_EQ (proc.trackName (0), "Vocals");
    // Escape keeps the old name and draws the plate exactly as before.
    EXPECT_TRUE (Testing::sameImages (before, Testing::paintComponent (desk)));
    Testing::dispatchMessages();
}

TEST_F (DeckFace, NamesAreComparedOneByOneNotJoined)
{
    // "a|" + "" and "a" + "|" joined with "|" read the same.
    proc.setTrackName (0, "a|");
    face.tick();
    settle();
    proc.setTrackName (0, "a");
    proc.setTrackName (1, "|");
    face.tick();
    // Even though the joined strings are equal, the name change must still repaint the whole face.
    EXPECT_TRUE (log.dirty.containsRectangle (face.getLocalBounds()));
}

TEST_F (DeckFace, ANameChangedElsewhereReachesThePlatesWithinOneTick)
{
    settle();
    const auto before = Testing::paintComponent (desk);
    proc.setTrackName (3, "Choir");   // as a loaded tape or a restored state would
    face.tick();
    // A name set straight on the processor repaints the whole face on the next tick.
    EXPECT_TRUE (log.dirty.containsRectangle (face.getLocalBounds()));
    EXPECT_FALSE (Testing::sameImages (before, Testing::paintComponent (desk)));
}

TEST_F (DeckFace, HatchOpensAndShutsTheInspectionPanel)
{
    EXPECT_FALSE (face.inspection.isVisible());
    Testing::Mouse().click (face.hatch, { 20.0f, 20.0f });
    EXPECT_TRUE (face.inspection.isVisible());
    EXPECT_TRUE (face.hatch.open);
    // An open panel is the face's last child, so it paints over everything else.
    EXPECT_EQ (face.getChildComponent (face.getNumChildComponents() - 1), &face.inspection);
    EXPECT_EQ (face.inspection.knobs[6]->slider.getBounds(), juce::Rectangle<int> (512, 121, 44, 44));
    EXPECT_EQ (face.inspection.closeButton.getBounds(), juce::Rectangle<int> (468, 252, 110, 26));

    Testing::Mouse().click (face.hatch, { 20.0f, 20.0f });
    EXPECT_FALSE (face.inspection.isVisible());
    EXPECT_FALSE (face.hatch.open);

    Testing::Mouse().click (face.hatch, { 20.0f, 20.0f });
    // The panel's own close button also shuts it and sets the hatch back to closed.
    face.inspection.closeButton.onClick();
    EXPECT_FALSE (face.inspection.isVisible());
    EXPECT_FALSE (face.hatch.open);
}

// The audio thread renders blocks at real-time pace while the face ticks on this thread, as in the app.
TEST_F (DeckFace, PlayMovesTheCounterAboutOneSecondPerSecondOnTheFace)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    proc.setRateAndBufferSizeDetails (rate, block);
    proc.prepareToPlay (rate, block);
    settle();

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // One block of 512 at 48000 Hz lasts about 10666 microseconds.
        const auto period = std::chrono::microseconds ((int) (block * 1.0e6 / rate));
        auto due = std::chrono::steady_clock::now();
        while (running.load())
        {
            buffer.clear();
            proc.processBlock (buffer, midi);
            due += period;
            // Sleeping until a running deadline, rather than for a fixed period, keeps the thread
            // from drifting behind real time.
            std::this_thread::sleep_until (due);
        }
    });

    face.playButton.onClick();
    const auto start = std::chrono::steady_clock::now();
    auto image = juce::Image (juce::Image::ARGB, 620, 590, true);
    int counterPaints = 0;
    double elapsed = 0.0;
    while (elapsed < 2.0)
    {
        // A tick about every 33 ms over 2 seconds gives roughly 60 ticks. Any tick whose dirty
        // paint changed the shown count adds one to counterPaints.
        std::this_thread::sleep_for (std::chrono::milliseconds (33));
        face.tick();
        const double shownBefore = face.counter.shownCount;
        log.paintDirty (image, 1.0f);
        counterPaints += face.counter.shownCount != shownBefore ? 1 : 0;
        elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    running.store (false);
    // The audio thread is joined before the checks, so it no longer touches proc while they run.
    audio.join();

    EXPECT_TRUE (face.playButton.getToggleState());
    EXPECT_GT (counterPaints, 10);
    // Generous: a loaded machine may run the audio thread late, never ahead of the clock.
    EXPECT_GT (face.counter.shownCount, 0.5 * elapsed - 0.3);
    EXPECT_LT (face.counter.shownCount, elapsed + 0.1);
    // The cassette's shown position has to agree with the counter within 0.2 seconds.
    EXPECT_NEAR (face.cassette.shownPosition, face.counter.shownCount, 0.2);
}
} // namespace

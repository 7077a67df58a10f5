/*
 * Tests for the tape deck's transport. Each test drives a TapeDeck with commands, or the processor
 * through its command ring, then runs whole blocks and compares the published atomics with values
 * worked out from the easing. A test starts from a chosen state by writing position, counter mark
 * and speed through TapeDeckProbe, then checks what the deck does from there. At 48 kHz nominal
 * play moves the tape half a sample per host sample, so tape position divided by 24000 gives
 * seconds.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/Smoothing.h"

#include <cmath>
#include <vector>

using Studio::TapeDeck;
using Probe = Studio::TapeDeckProbe;

namespace
{
// Short names keep the rows of the command table readable.
constexpr auto playCmd = Studio::TapeCommand::Play, record = Studio::TapeCommand::Record,
              stopCmd = Studio::TapeCommand::Stop, pauseCmd = Studio::TapeCommand::Pause,
              ff = Studio::TapeCommand::FastForward, rew = Studio::TapeCommand::Rewind,
              rtz = Studio::TapeCommand::ReturnToZero, resetCounter = Studio::TapeCommand::ResetCounter;
// Values the type holds that no command has.
constexpr auto unknownLow = (Studio::TapeCommand) 0, unknownHigh = (Studio::TapeCommand) 9;

// A deck with wow and flutter off, so its motion is exactly the transport's easing.
struct Deck
{
    // Wow and flutter are switched off in the constructor, so the deck's speed follows only the
    // transport's easing and the distance it covers can be predicted exactly.
    TapeDeck deck;
    Studio::TapeSettings settings;
    // Four scratch output channels of 8192 samples each, which is enough for the default
    // 512-sample block.
    std::vector<float> out[4];

    explicit Deck (double rate = 48000.0)
    {
        settings.wow = settings.flutter = 0.0f;
        deck.prepare (rate, 512);
        for (auto& o : out)
            o.resize (8192);
    }

    // Processes about `seconds` of host audio in blocks of `block` samples, and makes the last
    // block shorter so the total matches exactly.
    void run (double seconds, int block = 512)
    {
        // For example, 1.0 second at 48 kHz gives 48000 samples, which is 93 full blocks of 512
        // plus one block of 384.
        auto remaining = (int64_t) std::llround (seconds * Probe::hostRate (deck));
        float* channels[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
        while (remaining > 0)
        {
            const int n = (int) std::min<int64_t> (block, remaining);
            deck.process (channels, n, settings);
            remaining -= n;
        }
    }

    // Commands are applied in the order given, before the next block is processed.
    void command (const std::vector<Studio::TapeCommand>& commands)
    {
        for (const auto c : commands)
            deck.handleCommand (c);
    }
};

// Distance covered by a speed that eases from 0 toward `step` per sample with coefficient c.
double easedDistance (double step, double c, int64_t samples)
{
    // The speed after sample k is step·(1−(1−c)^k), and summing it over samples 1..N gives a
    // geometric series. With N = 48000 and a 40 ms easing, the shortfall is about 0.04 s of
    // travel.
    return step * (double) samples - step * (1.0 - c) * (1.0 - std::pow (1.0 - c, (double) samples)) / c;
}
} // namespace

TEST (TapeTransport, PlayForOneSecondAt48kHz)
{
    Deck d;
    d.command ({ playCmd });
    d.run (1.0);
    const double c = (double) Studio::easing (0.04, 48000.0);
    // A deck starting at rest with a 40 ms easing covers slightly less than 24000 tape samples in
    // its first second.
    EXPECT_NEAR (Probe::position (d.deck), easedDistance (0.5, c, 48000), 0.01);
    EXPECT_NEAR (d.deck.positionSeconds.load(), Probe::position (d.deck) / 24000.0, 1e-12);
    EXPECT_EQ (d.deck.displayTransport.load(), Studio::TransportState::Playing);
    EXPECT_FALSE (d.deck.displayPaused.load());

    // Settled at nominal speed a 512-sample block moves the tape by 256 tape samples.
    const double before = Probe::position (d.deck);
    d.run (512.0 / 48000.0);
    EXPECT_NEAR (Probe::position (d.deck) - before, 256.0, 1e-6);
}

TEST (TapeTransport, TapeStepFollowsTheHostRate)
{
    Deck d (44100.0);
    // The tape step is 24000 divided by the host rate, so at 44.1 kHz it is 24000/44100 ≈
    // 0.5442177 tape samples per host sample.
    EXPECT_NEAR (Probe::tapeStep (d.deck), 0.5442177, 1e-7);
}

TEST (TapeTransport, FastForwardWindsAtThirtyTimesSpeed)
{
    Deck d;
    d.command ({ ff });
    d.run (3.0); // the 300 ms easing has settled
    const double before = d.deck.positionSeconds.load();
    d.run (1.0);
    // Once the easing has settled, one host second at 30 times speed covers 30 seconds of tape.
    EXPECT_NEAR (d.deck.positionSeconds.load() - before, 30.0, 0.01);
    EXPECT_EQ (d.deck.displayTransport.load(), Studio::TransportState::FastForwarding);
}

// Command sequences and the published values they lead to.
TEST (TapeTransport, CommandTable)
{
    struct Case
    {
        const char* name;
        double startPosition, startMark;
        std::vector<Studio::TapeCommand> commands;
        double seconds;
        // This integer is compared with displayTransport cast to int. In the table, stop gives 0,
        // play 1, record 2 and fast-forward 3.
        int transport;
        bool paused;
        double position; // < 0: not checked
        // The expected counter is (position − start mark)/24000. For the rewind case, (0 −
        // 1200)/24000 = −0.05.
        double counter;  // checked only with position
    };
    const double end = TapeDeck::tapeEnd;
    const std::vector<Case> cases {
        { "play into the end stops there", end - 2000.0, 0.0, { playCmd }, 1.0, 0, false, end, end / 24000.0 },
        { "play at the end stops at once", end, 0.0, { playCmd }, 0.01, 0, false, end, end / 24000.0 },
        { "fast-forward at the end stops at once", end, 0.0, { ff }, 0.01, 0, false, end, end / 24000.0 },
        { "rewind past the start stops at 0", 3000.0, 1200.0, { rew }, 2.0, 0, false, 0.0, -0.05 },
        { "rewind at 0 stops again at 0", 0.0, 0.0, { rew }, 0.01, 0, false, 0.0, 0.0 },
        { "return to zero rewinds onto the mark", 240000.0, 48000.0, { playCmd, rtz }, 2.0, 0, false, 48000.0, 0.0 },
        { "return to zero winds forward onto the mark", 1000.0, 300000.0, { rtz }, 2.0, 0, false, 300000.0, 0.0 },
        { "return to zero with the mark at 0", 96000.0, 0.0, { rtz }, 2.0, 0, false, 0.0, 0.0 },
        { "return to zero within a sample stops in place", 5000.5, 5000.0, { playCmd, rtz }, 0.1, 0, false, 5000.5, 0.5 / 24000.0 },
        { "pause while stopped does nothing", 100.0, 0.0, { pauseCmd }, 0.1, 0, false, 100.0, 100.0 / 24000.0 },
        { "pause while winding does nothing", 100.0, 0.0, { ff, pauseCmd }, 0.01, 3, false, -1.0, 0.0 },
        { "play then pause: playing and paused", 0.0, 0.0, { playCmd, pauseCmd }, 0.1, 1, true, 0.0, 0.0 },
        { "pause twice resumes", 0.0, 0.0, { playCmd, pauseCmd, pauseCmd }, 0.1, 1, false, -1.0, 0.0 },
        { "record then pause", 0.0, 0.0, { record, pauseCmd }, 0.1, 2, true, 0.0, 0.0 },
        { "play clears the pause", 0.0, 0.0, { record, pauseCmd, playCmd }, 0.1, 1, false, -1.0, 0.0 },
        { "stop during a locate cancels it", 240000.0, 0.0, { rtz, stopCmd }, 0.1, 0, false, -1.0, 0.0 },
        { "play during a locate cancels it", 240000.0, 0.0, { rtz, playCmd }, 0.1, 1, false, -1.0, 0.0 },
        { "reset counter marks the position", 7200.0, 0.0, { resetCounter }, 0.1, 0, false, 7200.0, 0.0 },
        { "values outside the commands leave a stopped deck", 100.0, 0.0, { unknownLow, unknownHigh }, 0.1, 0, false, 100.0,
          100.0 / 24000.0 },
        { "values outside the commands leave a playing deck", 0.0, 0.0, { playCmd, unknownLow, unknownHigh }, 0.1, 1, false,
          -1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Deck d;
        // The probe places the tape and the counter mark before any command runs, so each case
        // starts from a known point.
        Probe::position (d.deck) = c.startPosition;
        Probe::counterZero (d.deck) = c.startMark;
        d.command (c.commands);
        d.run (c.seconds);
        EXPECT_EQ ((int) d.deck.displayTransport.load(), c.transport);
        EXPECT_EQ (d.deck.displayPaused.load(), c.paused);
        // A deck that ends up stopped must not still be in a locate.
        EXPECT_FALSE (c.transport == 0 && Probe::locating (d.deck));
        if (c.position >= 0.0)
        {
            // Exact equality is required because the transport must stop exactly on the end, on 0
            // or on the mark, not just near it.
            EXPECT_EQ (Probe::position (d.deck), c.position);
            EXPECT_NEAR (d.deck.counterSeconds.load(), c.counter, 1e-9);
            EXPECT_NEAR (d.deck.positionSeconds.load(), c.position / 24000.0, 1e-9);
        }
    }
}

// Stopping from winding speed eases with 300 ms until the tape is within twice its play speed, then
// with 40 ms.
TEST (TapeTransport, StopFromWindingSwitchesItsEasing)
{
    Deck d;
    d.command ({ Studio::TapeCommand::FastForward });
    d.run (2.0);
    const double winding = Probe::speed (d.deck) / Probe::tapeStep (d.deck);
    // After 2 s of a 300 ms easing toward 30, the speed is 30·(1−e^(−2/0.3)) ≈ 29.96 times play
    // speed.
    EXPECT_NEAR (winding, 30.0 * (1.0 - std::exp (-2.0 / 0.3)), 0.05);
    d.command ({ Studio::TapeCommand::Stop });
    // Decaying by e^(−t/0.3), the speed falls to twice play speed after 0.3·ln(29.96/2) ≈ 0.81 s.
    const double switchAt = 0.3 * std::log (winding / 2.0);
    d.run (0.5);
    EXPECT_NEAR (Probe::speed (d.deck) / Probe::tapeStep (d.deck), winding * std::exp (-0.5 / 0.3), 0.05);
    d.run (switchAt - 0.5 + 0.04);
    // After the switch point plus 40 ms of the 40 ms easing, the speed is 2·e^(−1) ≈ 0.74 times
    // play speed.
    EXPECT_NEAR (Probe::speed (d.deck) / Probe::tapeStep (d.deck), 2.0 * std::exp (-1.0), 0.05);
}

TEST (TapeTransport, PlayWhileRewindingNearTheStartStopsAtZero)
{
    Deck d;
    Probe::position (d.deck) = 2000000.0;
    d.command ({ rew });
    d.run (1.0); // winding backwards at full speed
    ASSERT_EQ (Probe::transport (d.deck), Studio::TransportState::Rewinding);
    // The tape is moved close to the start while it is still winding back at full speed. Play then
    // brings it down from that speed, and it runs into 0 and stops there.
    Probe::position (d.deck) = 3000.0;
    d.command ({ playCmd });
    d.run (1.0);
    EXPECT_EQ (Probe::position (d.deck), 0.0);
    EXPECT_EQ (d.deck.displayTransport.load(), Studio::TransportState::Stopped);
}

TEST (TapeTransport, ZeroSampleBlockStillPublishes)
{
    Deck d;
    Probe::position (d.deck) = 48000.0;
    Probe::counterZero (d.deck) = 24000.0;
    d.command ({ playCmd, pauseCmd });
    float* none[4] = {};
    d.deck.process (none, 0, d.settings);
    // Even with no samples processed, the values are published: 48000/24000 = 2 s for position and
    // (48000−24000)/24000 = 1 s for the counter.
    EXPECT_EQ (d.deck.positionSeconds.load(), 2.0);
    EXPECT_EQ (d.deck.counterSeconds.load(), 1.0);
    EXPECT_EQ (d.deck.displayTransport.load(), Studio::TransportState::Playing);
    EXPECT_TRUE (d.deck.displayPaused.load());
}

// Through the processor: commands go through the ring; while the message thread holds the lock
// they wait, and they act in the first block after it is released, in the order pushed.
TEST (TapeTransport, CommandsWaitWhileTheLockIsHeld)
{
    auto p = Testing::makePrepared (48000.0, 512);
    auto& deck = p->tapeDeck;
    Testing::render (*p, 512, 512);

    deck.lock.enter();
    // Values outside the command set are pushed between real commands to show that they are
    // skipped without changing the order of the others.
    p->pushTapeCommand (unknownLow); // ignored
    p->pushTapeCommand (playCmd);
    p->pushTapeCommand (unknownHigh); // ignored
    p->pushTapeCommand (pauseCmd);
    // Four blocks run while the lock is held. The queued commands must wait, so the deck stays
    // stopped at 0.
    Testing::render (*p, 2048, 512);
    EXPECT_EQ (deck.displayTransport.load(), Studio::TransportState::Stopped);
    EXPECT_EQ (Probe::position (deck), 0.0);
    deck.lock.exit();

    // In the first block after the lock is released, play and then pause take effect in the order
    // they were pushed.
    Testing::render (*p, 512, 512);
    EXPECT_EQ (deck.displayTransport.load(), Studio::TransportState::Playing);
    EXPECT_TRUE (deck.displayPaused.load());

    p->pushTapeCommand (pauseCmd);
    Testing::render (*p, 48000, 512);
    EXPECT_FALSE (deck.displayPaused.load());
    // The second pause resumes playback. With the 40 ms easing, one second covers about 0.96 s of
    // tape, which is above 0.9.
    EXPECT_GT (deck.positionSeconds.load(), 0.9);
}

// While the message thread holds the lock a recording tape neither moves nor records.
TEST (TapeTransport, RecordingPausesWhileTheLockIsHeld)
{
    auto p = Testing::makePrepared (48000.0, 512);
    auto& deck = p->tapeDeck;
    // Arming track 1 gives the record command something to write.
    Testing::setParam (*p, Studio::trackId (1, Studio::TrackControl::Arm), 1.0f);
    p->pushTapeCommand (record);
    Testing::render (*p, 24000, 512);
    const auto length = deck.recordedLength.load();
    const double position = Probe::position (deck), head = Probe::recordHead (deck);
    // Half a second of recording must already have written more than 5000 samples.
    ASSERT_GT (length, 5000);

    deck.lock.enter();
    // While the lock is held, the recorded length, the tape position and the record head must all
    // stay unchanged, and the audio must still come out finite.
    const auto out = Testing::render (*p, 24000, 512);
    EXPECT_EQ (deck.recordedLength.load(), length);
    EXPECT_EQ (Probe::position (deck), position);
    EXPECT_EQ (Probe::recordHead (deck), head);
    EXPECT_TRUE (Testing::allFinite (out));
    deck.lock.exit();

    Testing::render (*p, 24000, 512);
    // Once the lock is released, recording continues and grows by more than another 5000 samples
    // in half a second.
    EXPECT_GT (deck.recordedLength.load(), length + 5000);
}

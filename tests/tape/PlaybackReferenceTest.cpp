#include <gtest/gtest.h>

#include "ReferenceTesting.h"
#include "TestHelpers.h"
#include "tape/reference/PlaybackReference.h"

#include <vector>

using Studio::TapeDeck;
using Probe = Studio::TapeDeckProbe;

// The deck's playback against its plain reference: the four tracks' samples, bit for bit, in blocks
// of every length, with every artefact's setting moving between blocks, through play, pause, fast
// wind, stop, rewind, return to the counter mark and record (with no track armed, or with tracks the
// record write is given, which play silence under the write and what they recorded once the heads
// come back over it), over recorded material and off both ends of the tape.
namespace
{
struct PlaybackCase
{
    const char* name;
    double rate;
    double start;         // where the tape stands
    unsigned recordMask;  // the tracks the record write records
};

std::ostream& operator<< (std::ostream& os, const PlaybackCase& c) { return os << c.name << " at " << c.rate << " Hz"; }
} // namespace

TEST (PlaybackReference, TheDeckPlaysTheReferenceBitForBit)
{
    const PlaybackCase cases[] = { { "from the start", 48000.0, 0.0, 0 },
                                   { "from the start", 44100.0, 0.0, 0 },
                                   { "near the end", 96000.0, TapeDeck::tapeEnd - 15000.0, 0 },
                                   { "recording track 2", 48000.0, 0.0, 0b0010 },
                                   { "recording tracks 1 and 4", 44100.0, 0.0, 0b1001 } };
    // When each command comes, as a fraction of the run.
    const std::pair<double, Studio::TapeCommand> commands[] = { { 0.0, Studio::TapeCommand::Play },          { 0.02, Studio::TapeCommand::Record },
                                                { 0.04, Studio::TapeCommand::Stop },         { 0.09, Studio::TapeCommand::Record },
                                                { 0.1, Studio::TapeCommand::Pause },         { 0.13, Studio::TapeCommand::Pause },
                                                { 0.14, Studio::TapeCommand::ResetCounter }, { 0.15, Studio::TapeCommand::FastForward },
                                                { 0.35, Studio::TapeCommand::Stop },         { 0.4, Studio::TapeCommand::ReturnToZero },
                                                { 0.7, Studio::TapeCommand::Record },        { 0.75, Studio::TapeCommand::Rewind },
                                                { 0.92, Studio::TapeCommand::Play } };
    for (const auto& c : cases)
    {
        TapeDeck deck;
        deck.prepare (c.rate, 2048);
        Probe::position (deck) = Probe::recordHead (deck) = c.start;
        // Material around where the tape stands, a different noise on each track.
        const auto from = (int64_t) std::max (0.0, c.start - 40000.0);
        for (size_t k = 0; k < 4; ++k)
        {
            const auto material = Testing::noise (120000, 0.8f, 40 + (unsigned) k);
            for (int64_t m = from; m < std::min ((int64_t) TapeDeck::trackLength, from + 120000); ++m)
                deck.tracks[k][m] = TapeDeck::toTapeSample (material[(size_t) (m - from)]);
        }
        const int16_t* tracks[4] = { deck.tracks[0].get(), deck.tracks[1].get(), deck.tracks[2].get(), deck.tracks[3].get() };
        Studio::PlaybackReference reference;
        reference.prepare (c.rate);
        reference.position = c.start;

        const int total = (int) (1.2 * c.rate);
        std::vector<float> heard[4], expected[4], sources[4];
        for (int k = 0; k < 4; ++k)
        {
            heard[k].assign ((size_t) total, 0.0f), expected[k].assign ((size_t) total, 0.0f);
            sources[k] = Testing::noise (total, (c.recordMask >> k) & 1u ? 0.5f : 0.0f, 60 + (unsigned) k);
        }
        int block = 0;
        Testing::inEveryBlockLength (total, [&] (int at, int n) {
            for (const auto& [when, command] : commands)
                if (at <= (int) (when * total) && (int) (when * total) < at + n)
                {
                    deck.handleCommand (command);
                    reference.handleCommand (command);
                }
            Studio::TapeSettings s;
            s.wow = 0.2f * (float) (block % 6);
            s.flutter = 0.25f * (float) (block % 5);
            s.hiss = 0.15f * (float) (block % 8);
            s.noiseReduction = block % 3 == 0;
            s.wear = 0.1f * (float) (block % 11);
            s.crosstalk = 0.3f * (float) (block % 4) - 0.2f;
            s.dropouts = block % 9 < 4 ? 3.0f : 0.0f; // often, to be heard within the test
            s.pitch = 0.4f * (float) (block % 5 - 2);
            float* play[4] = { heard[0].data() + at, heard[1].data() + at, heard[2].data() + at, heard[3].data() + at };
            float* ref[4] = { expected[0].data() + at, expected[1].data() + at, expected[2].data() + at, expected[3].data() + at };
            const float* source[4] = { sources[0].data() + at, sources[1].data() + at, sources[2].data() + at, sources[3].data() + at };
            deck.process (play, n, s, c.recordMask);
            reference.process (tracks, ref, n, s, c.recordMask);
            deck.recordBlock (source, n, c.recordMask, s);
            ++block;
        });
        EXPECT_GT (Testing::rms (expected[0], 0, (size_t) total), 1.0e-3) << c;
        for (int k = 0; k < 4; ++k)
            Testing::expectSameBits (heard[k], expected[k], ::testing::PrintToString (c) + ", track " + std::to_string (k));
        EXPECT_EQ (Probe::position (deck), reference.position) << c;
        EXPECT_EQ (deck.recordedLength.load() > 0, c.recordMask != 0) << c;
    }
}

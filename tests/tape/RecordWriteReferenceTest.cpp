#include <gtest/gtest.h>

#include "ReferenceTesting.h"
#include "TestHelpers.h"
#include "tape/reference/RecordWriteReference.h"

#include <cstring>
#include <vector>

using Studio::TapeDeck;
using Probe = Studio::TapeDeckProbe;

// The deck's record write against its plain reference: the same tape, sample for sample, and the
// same recorded length after every block, in blocks of every length, over old material, with the
// armed tracks, the saturation and the speed changing between blocks, punching in and out, pausing,
// stopping, rewinding and recording again, silent stretches, a track silent from the start and a
// source sample that is no number.
TEST (RecordWriteReference, TheDeckWritesTheReferenceTapeSampleForSample)
{
    const double rate = 44100.0;
    const int total = (int) (0.8 * rate);
    constexpr int oldMaterial = 30000;

    TapeDeck deck;
    deck.prepare (rate, 2048);
    Studio::RecordWriteReference reference;
    reference.prepare (rate);
    TapeDeck::Tracks referenceTape;
    for (size_t k = 0; k < referenceTape.size(); ++k)
    {
        referenceTape[k].calloc ((size_t) TapeDeck::trackLength);
        const auto old = Testing::noise (oldMaterial, 0.7f, 20 + (unsigned) k);
        for (int m = 0; m < oldMaterial; ++m)
            deck.tracks[k][m] = referenceTape[k][m] = TapeDeck::toTapeSample (old[(size_t) m]);
    }
    int16_t* const referenceTracks[4] = { referenceTape[0].get(), referenceTape[1].get(), referenceTape[2].get(), referenceTape[3].get() };

    std::vector<float> sources[4];
    for (unsigned k = 0; k < 4; ++k)
        sources[k] = Testing::referenceInput (total, 0.3f + 0.4f * (float) k, k == 2, 30 + k);
    // A track silent from the start: its write is left out while its envelope is down.
    std::fill (sources[3].begin(), sources[3].begin() + total / 2, 0.0f);

    const std::pair<int, Studio::TapeCommand> commands[] = { { 0, Studio::TapeCommand::Record }, { 150, Studio::TapeCommand::Stop },
                                             { 170, Studio::TapeCommand::Record }, { 230, Studio::TapeCommand::Pause },
                                             { 250, Studio::TapeCommand::Pause }, { 290, Studio::TapeCommand::Rewind },
                                             { 310, Studio::TapeCommand::Play }, { 330, Studio::TapeCommand::Record } };
    std::vector<float> playback[4];
    for (auto& p : playback)
        p.assign (2048, 0.0f);
    float* play[4] = { playback[0].data(), playback[1].data(), playback[2].data(), playback[3].data() };
    Studio::TapeSettings settings;
    int block = 0;
    Testing::inEveryBlockLength (total, [&] (int from, int n) {
        for (const auto& [at, command] : commands)
            if (at == block)
                deck.handleCommand (command);
        // Each arming holds long enough for a track's envelope to rise fully or fall below its write.
        const unsigned masks[] = { 0b0101, 0b1010, 0b0011, 0b0000, 0b1111, 0b0110, 0b1001 };
        const unsigned mask = masks[(size_t) (block / 40) % std::size (masks)];
        settings.saturation = 0.25f * (float) (block % 5);
        settings.pitch = 0.3f * (float) (block % 7 - 3);
        const float* source[4] = { sources[0].data() + from, sources[1].data() + from, sources[2].data() + from, sources[3].data() + from };

        deck.process (play, n, settings, mask);
        const bool recording = Probe::transport (deck) == Studio::TransportState::Recording && ! Probe::paused (deck);
        reference.write (referenceTracks, source, Probe::blockPositions (deck).data(), Probe::blockSpeeds (deck).data(), n,
                         recording, mask, settings.saturation);
        deck.recordBlock (source, n, mask, settings);
        ASSERT_EQ (deck.recordedLength.load(), reference.recordedLength) << "block " << block;
        ASSERT_EQ (Probe::recordHead (deck), reference.recordHead) << "block " << block;
        ++block;
    });

    ASSERT_GT (reference.recordedLength, 8000);
    for (size_t k = 0; k < 4; ++k)
        for (int64_t m = 0; m < reference.recordedLength + 64; ++m)
            ASSERT_EQ (deck.tracks[k][m], referenceTape[k][m]) << "track " << k << ", tape sample " << m;
}

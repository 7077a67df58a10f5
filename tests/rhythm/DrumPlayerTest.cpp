#include "rhythm/DrumPlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A ROM at the host rate whose slots hold a constant level, so the mix shows each voice's gain and
// envelope sample by sample.
Drumkit::KitRom flatRom (float level = 1.0f, int length = 20000)
{
    Drumkit::KitRom rom;
    rom.rate = (float) rate;
    for (auto& slot : rom.slots)
        slot.assign ((size_t) length, level);
    return rom;
}

struct Mix
{
    std::vector<float> left, right;
};

Mix run (Drumkit::DrumPlayer& player, int n)
{
    Mix m { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
    player.process (m.left.data(), m.right.data(), n);
    return m;
}

// Samples after a cutting hit during which more than the new hit alone is heard.
int overlapAfterCut (int first, int second)
{
    const auto rom = flatRom();
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);
    player.trigger (first, 1.0f, 0.0f);
    run (player, 100);
    player.trigger (second, 1.0f, 0.0f);
    const auto m = run (player, 5000);
    const float alone = player.voices[1].panLeft; // the second hit took voice 1
    int count = 0;
    for (float v : m.left)
        if (v > alone * 1.0001f)
            ++count;
    return count;
}
} // namespace

TEST (DrumPlayer, PanGains)
{
    const auto rom = flatRom();
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);

    struct Case { int slot; float left, right; };
    const Case cases[] = { { 0, 0.99999f, 0.99999f }, { 7, 1.16188f, 0.80622f }, { 11, 0.80622f, 1.16188f }, { 4, 0.86602f, 1.11802f } };
    for (const auto& c : cases)
    {
        player.prepare (rate);
        player.trigger (c.slot, 0.5f, 0.0f);
        const auto m = run (player, 4);
        EXPECT_NEAR (m.left[0], 0.5f * c.left, 1e-4f) << "slot " << c.slot;
        EXPECT_NEAR (m.right[0], 0.5f * c.right, 1e-4f) << "slot " << c.slot;
    }
}

TEST (DrumPlayer, CutFadeLengths)
{
    struct Case { int first, second, expected; };
    const Case cases[] = {
        { 0, 0, 192 },   // a new hit of a slot fades the old one in 4 ms
        { 1, 1, 192 },
        { 10, 10, 1200 }, // cymbals ring out over 25 ms
        { 11, 11, 1200 },
        { 6, 4, 480 },   // the short hats choke the open one in 10 ms
        { 6, 5, 480 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (overlapAfterCut (c.first, c.second), c.expected, 1) << c.first << " cut by " << c.second;

    // The open hat does not cut the short ones, and other slots do not cut each other.
    EXPECT_GE (overlapAfterCut (4, 6), 4999);
    EXPECT_GE (overlapAfterCut (0, 1), 4999);
}

TEST (DrumPlayer, ThirtyThirdHitTakesOverTheNextVoice)
{
    const auto rom = flatRom();
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);
    for (int k = 0; k < 32; ++k)
        player.trigger (k % 16, 1.0f, 0.0f); // same-slot hits fade but stay active
    EXPECT_EQ (player.nextVoice, 0);
    player.trigger (13, 0.25f, 0.0f);
    EXPECT_EQ (player.voices[0].slot, 13);
    EXPECT_EQ (player.voices[0].gain, 0.25f);
    EXPECT_EQ (player.nextVoice, 1);
}

TEST (DrumPlayer, NothingWithoutKitOrSample)
{
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.trigger (0, 1.0f, 0.0f);
    for (const auto& v : player.voices)
        EXPECT_FALSE (v.active);

    auto rom = flatRom();
    rom.slots[3].clear();
    player.setKit (&rom, false);
    player.trigger (3, 1.0f, 0.0f);
    player.trigger (-1, 1.0f, 0.0f);
    player.trigger (16, 1.0f, 0.0f);
    for (const auto& v : player.voices)
        EXPECT_FALSE (v.active);
}

// The ROM plays at its own rate, nearest earlier sample, and the voice ends right after its last sample.
TEST (DrumPlayer, PlaysAtRomRateAndEnds)
{
    Drumkit::KitRom rom;
    rom.rate = 24000.0f;
    rom.slots[0] = { 1.0f, 2.0f, 3.0f };
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);
    player.trigger (0, 1.0f, 0.0f);
    const auto m = run (player, 8);
    const float g = player.voices[0].panLeft;
    const float expected[8] = { 1, 1, 2, 2, 3, 3, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (m.left[(size_t) i], expected[i] * g) << i;
    EXPECT_FALSE (player.voices[0].active);

    // An octave up reads the ROM twice as fast.
    player.trigger (0, 1.0f, 12.0f);
    EXPECT_DOUBLE_EQ (player.voices[1].increment, 24000.0 / rate * 2.0);
}

// After a kit change, sounding hits keep the old kit; the filter follows the new kit at once.
TEST (DrumPlayer, KitChangeKeepsRingingHits)
{
    const auto loud = flatRom (1.0f);
    const auto quiet = flatRom (0.25f);
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&loud, true);
    player.trigger (0, 1.0f, 0.0f);
    run (player, 2000); // let the mix filter settle
    player.setKit (&quiet, false);
    auto m = run (player, 10);
    EXPECT_NEAR (m.left[0], player.voices[0].panLeft, 1e-6f); // old kit, filter off: exact level
    player.trigger (2, 1.0f, 0.0f);
    m = run (player, 10);
    EXPECT_NEAR (m.left[0], player.voices[0].panLeft + 0.25f * player.voices[1].panLeft, 1e-6f);
}

TEST (DrumPlayer, MixFilterCutsTheTopOfTheRom)
{
    Drumkit::KitRom rom;
    rom.rate = 48000.0f;
    std::vector<float> alternating (4800);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    rom.slots[0] = alternating;
    rom.rate = 8000.0f; // a low-rate ROM: filter at 3360 Hz
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, true);
    EXPECT_NEAR (player.filterCoeff, 1.0f - std::exp (-6.2831855f * 3360.0f / 48000.0f), 1e-6f);
    player.trigger (0, 1.0f, 0.0f);
    const auto m = run (player, 4800);
    float peak = 0.0f;
    for (int i = 2400; i < 4800; ++i)
        peak = std::max (peak, std::abs (m.left[(size_t) i]));
    EXPECT_LT (peak, 0.8f); // the 4 kHz square the ROM holds loses its edges
    EXPECT_GT (peak, 0.3f);
}

// The transposition is limited to two octaves either way; below 0.0001 semitones the ROM plays at
// its own rate.
TEST (DrumPlayer, TranspositionIsLimitedToTwoOctaves)
{
    const auto rom = flatRom();
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);
    struct Case { float semitones; double ratio; };
    const Case cases[] = { { 24.0f, 4.0 }, { 30.0f, 4.0 }, { -24.0f, 0.25 }, { -100.0f, 0.25 },
                           { 7.0f, std::pow (2.0, 7.0 / 12.0) }, { -0.5f, std::pow (2.0, -0.5 / 12.0) }, { 0.00005f, 1.0 } };
    for (const auto& c : cases)
    {
        player.prepare (rate);
        player.trigger (0, 1.0f, c.semitones);
        const auto& v = player.voices[(size_t) ((player.nextVoice + 31) % 32)];
        EXPECT_NEAR (v.increment, c.ratio, 1e-6) << c.semitones << " semitones";
    }
}

// The search for a free voice starts after the voice chosen last and wraps, passing busy voices;
// with none free the voice at the search start is taken over.
TEST (DrumPlayer, VoiceSearchSkipsBusyVoicesFromTheLastChoice)
{
    const auto rom = flatRom();
    Drumkit::DrumPlayer player;
    player.prepare (rate);
    player.setKit (&rom, false);
    for (int k = 0; k < 32; ++k)
        player.trigger (k % 12, 1.0f, 0.0f);
    player.voices[2].active = false;
    player.voices[28].active = false;
    player.nextVoice = 25;

    struct Step { int slot, voice, next; };
    const Step steps[] = { { 13, 28, 29 }, { 14, 2, 3 }, { 15, 3, 4 } };
    for (const auto& s : steps)
    {
        player.trigger (s.slot, 1.0f, 0.0f);
        EXPECT_EQ (player.voices[(size_t) s.voice].slot, s.slot);
        EXPECT_TRUE (player.voices[(size_t) s.voice].active);
        EXPECT_EQ (player.nextVoice, s.next);
    }
}

TEST (DrumPlayer, SilentBlocksGiveExactlyWhatTheFilterGivesThroughHitsAndTheirTail)
{
    // The audio thread runs without denormals, so the filter's tail reaches zero; a low-rate ROM
    // puts the filter's corner low, where its tail is longest.
    const juce::ScopedNoDenormals noDenormals;
    auto rom = flatRom (0.5f, 3000);
    rom.rate = 8000.0f;
    std::vector<Mix> mixes;
    std::vector<bool> idle;
    for (bool skip : { false, true })
    {
        Drumkit::DrumPlayer player;
        player.prepare (rate);
        player.setKit (&rom, true);
        player.skipWhenSilent = skip;
        Mix all;
        for (int block = 0; block < 60; ++block)
        {
            if (block == 3 || block == 20)
                player.trigger (block == 3 ? 0 : 9, 0.9f, 0.0f);
            const auto m = run (player, 512);
            all.left.insert (all.left.end(), m.left.begin(), m.left.end());
            all.right.insert (all.right.end(), m.right.begin(), m.right.end());
        }
        mixes.push_back (all);
        idle.push_back (player.isIdle());
    }
    ASSERT_EQ (mixes[0].left.size(), mixes[1].left.size());
    EXPECT_EQ (std::memcmp (mixes[0].left.data(), mixes[1].left.data(), mixes[0].left.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (mixes[0].right.data(), mixes[1].right.data(), mixes[0].right.size() * sizeof (float)), 0);
    EXPECT_TRUE (idle[1]); // the tail died away, so the last blocks were skipped
    EXPECT_GT (std::abs (mixes[1].left[(size_t) 21 * 512]), 0.1f); // and the hits did sound
}

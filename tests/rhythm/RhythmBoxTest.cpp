#include "rhythm/RhythmBox.h"
#include "TestHelpers.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace
{
using Studio::RhythmBox;
using Studio::RhythmSettings;
using Probe = Studio::RhythmBoxProbe;

std::unique_ptr<RhythmBox> makeBox (double rate)
{
    auto box = std::make_unique<RhythmBox>();
    Probe::kitRoms (*box) = Testing::factoryRoms();
    box->prepare (rate);
    return box;
}

void clearPattern (RhythmBox& box, int pattern)
{
    for (auto& word : box.patterns[(size_t) pattern])
        word.store (0);
}

struct Take
{
    std::vector<float> left, right;
    std::set<std::pair<int, int>> hits; // (first sample, slot) of every hit started
};

// Renders in blocks and notes where each hit started: a voice that is not fading has been playing
// for position / increment samples at the end of the block.
Take render (RhythmBox& box, const RhythmSettings& s, int total, int block)
{
    Take take { std::vector<float> ((size_t) total, 0.0f), std::vector<float> ((size_t) total, 0.0f), {} };
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        box.process (s, take.left.data() + pos, take.right.data() + pos, n);
        for (const auto& v : Probe::player (box).voices)
            if (v.active && v.fadeStep <= 0.0f)
                take.hits.insert ({ pos + n - (int) std::lround (v.position / v.increment), v.slot });
    }
    return take;
}

std::vector<int> onsetsOf (const Take& take, int slot)
{
    std::vector<int> onsets;
    for (const auto& h : take.hits)
        if (h.second == slot)
            onsets.push_back (h.first);
    return onsets;
}

RhythmSettings playAt (double tempo)
{
    RhythmSettings s;
    s.tempo = tempo;
    return s;
}
} // namespace

TEST (RhythmBox, FactoryPatternsAsSavedWords)
{
    const std::uint32_t expected[40] = {
        0x5010501, 0xd0101010, 0x15555555, 0x40000000, 0,
        0x11111111, 0x50101010, 0x11111111, 0x44444444, 0x10000,
        0x1810181, 0x90101010, 0x55555555, 0, 0,
        0x41410141, 0x50101010, 0x9a699a69, 0, 0,
        0x24410441, 0xf0101010, 0xfffffff, 0, 0,
        0, 0, 0, 0, 0,
        0x10001, 0xd100110, 0x5550555, 0, 0,
        0x410041, 0xe400040, 0x36d0b6d, 0, 0,
    };
    RhythmBox box;
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ (box.patterns[(size_t) k / 5][(size_t) k % 5].load(), expected[k]) << "word " << k;

    EXPECT_EQ (Studio::patternWord ("x.X-x", ""), 0x11u); // only 'x' is a hit
    EXPECT_EQ (Studio::patternWord ("", "xxxxxxxxxxxxxxxxxxxx"), 0xffff0000u); // past step 16 is ignored
}

// Factory pattern 1 in A+B at 120 BPM. At 44.1 kHz a step is 5512.5 samples: steps fall on
// floor(k x step length), 5512 and 5513 apart in turn (the B half's snare on step 15 shows it). The
// same samples, and the very same audio, come out at any block size.
TEST (RhythmBox, KickOnsetsLandOnTheSameSampleAtAnyBlockSize)
{
    struct Case { double rate; int block; };
    const Case cases[] = { { 44100.0, 512 }, { 44100.0, 37 }, { 48000.0, 512 }, { 48000.0, 37 }, { 96000.0, 4096 }, { 96000.0, 37 } };
    const int kickSteps[] = { 0, 8, 10, 16, 24, 26 };
    const int snareSteps[] = { 4, 12, 20, 28, 30, 31 };

    for (const auto& c : cases)
    {
        const double stepLength = c.rate * 60.0 / 120.0 * 0.25;
        const int total = (int) (32 * stepLength) - 10; // two bars
        auto s = playAt (120.0);
        s.variation = (int) Studio::Variation::AB;

        auto box = makeBox (c.rate);
        box->pressStart (s);
        const auto take = render (*box, s, total, c.block);

        const auto at = [&] (const auto& steps) {
            std::vector<int> samples;
            for (int k : steps)
                samples.push_back ((int) std::floor (k * stepLength));
            return samples;
        };
        EXPECT_EQ (onsetsOf (take, 0), at (kickSteps)) << c.rate << " Hz, blocks of " << c.block;
        EXPECT_EQ (onsetsOf (take, 1), at (snareSteps)) << c.rate << " Hz, blocks of " << c.block;

        auto reference = makeBox (c.rate);
        reference->pressStart (s);
        const auto oneByOne = render (*reference, s, total, 1);
        EXPECT_EQ (take.left, oneByOne.left) << c.rate << " Hz, blocks of " << c.block;
        EXPECT_EQ (take.right, oneByOne.right);
        EXPECT_TRUE (std::any_of (take.left.begin(), take.left.end(), [] (float v) { return std::abs (v) > 0.05f; }));
    }
}

// Kick on step 0 of the A half, snare on step 0 of the B half: the hit at each bar line tells the half.
TEST (RhythmBox, VariationsAndFillInsPickTheHalfOfEachBar)
{
    struct Case { Studio::Variation variation; int fillEvery; const char* halves; };
    const Case cases[] = {
        { Studio::Variation::A, 0, "AAAAAAAAAAAA" },
        { Studio::Variation::B, 0, "BBBBBBBBBBBB" },
        { Studio::Variation::AB, 0, "ABABABABABAB" },
        { Studio::Variation::A, 4, "AAABAAABAAAB" },
        { Studio::Variation::AB, 4, "ABAAABAAABAA" },
        { Studio::Variation::B, 8, "BBBBBBBABBBB" },
        { Studio::Variation::A, 16, "AAAAAAAAAAAA" },
    };
    const double rate = 48000.0;
    const int bar = 16 * 2400; // 300 BPM
    for (const auto& c : cases)
    {
        auto box = makeBox (rate);
        clearPattern (*box, 0);
        box->patterns[0][0].store (0x1u);
        box->patterns[0][1].store (0x10000u);
        auto s = playAt (300.0);
        s.variation = (int) c.variation;
        s.fillEvery = c.fillEvery;
        box->pressStart (s);
        const auto take = render (*box, s, 12 * bar, 512);

        std::string halves;
        for (const auto& h : take.hits)
            halves += h.second == 0 ? 'A' : 'B';
        EXPECT_EQ (halves, c.halves) << "variation " << (int) c.variation << ", fill every " << c.fillEvery;
        for (const auto& h : take.hits)
            EXPECT_EQ (h.first % bar, 0);
    }
}

// A pattern chosen while playing starts at the next bar line; the bar playing keeps its 16 steps.
TEST (RhythmBox, PatternChangeWaitsForTheBarLine)
{
    auto box = makeBox (48000.0);
    auto s = playAt (120.0); // 6000 samples a step
    box->pressStart (s);
    auto first = render (*box, s, 5 * 6000, 512);
    s.pattern = 6; // 12 steps, kick on step 0
    const auto rest = render (*box, s, 40 * 6000 - 5 * 6000, 512);
    std::vector<int> kicks;
    for (int k : onsetsOf (rest, 0))
        kicks.push_back (k + 5 * 6000);
    EXPECT_EQ (kicks, (std::vector<int> { 0, 8 * 6000, 10 * 6000, 16 * 6000, 28 * 6000 }));
}

TEST (RhythmBox, StartStopAndTheLamp)
{
    auto box = makeBox (48000.0);
    auto s = playAt (120.0);
    std::vector<float> l (512), r (512);
    box->process (s, l.data(), r.data(), 512);
    EXPECT_EQ (box->displayStep.load(), -1);

    box->pressStart (s);
    box->process (s, l.data(), r.data(), 512);
    EXPECT_EQ (box->displayStep.load(), 0);
    for (int b = 0; b < 12; ++b) // 6144 samples: step 1 has sounded at 6000
        box->process (s, l.data(), r.data(), 512);
    EXPECT_EQ (box->displayStep.load(), 1);

    box->pressStart (s); // restart from the first step
    box->process (s, l.data(), r.data(), 512);
    EXPECT_EQ (box->displayStep.load(), 0);
    EXPECT_EQ (Probe::bar (*box), 0);

    box->pressStop (s);
    box->process (s, l.data(), r.data(), 512);
    EXPECT_EQ (box->displayStep.load(), -1);
    EXPECT_FALSE (Probe::running (*box));

    // The empty pattern 6 is silent but still runs the lamp.
    s.pattern = 5;
    box->pressStart (s);
    const auto take = render (*box, s, 7000, 512);
    EXPECT_EQ (box->displayStep.load(), 1);
    for (const auto& h : take.hits)
        EXPECT_LT (h.first, 0); // only hits from before ring on

    // A new preparation stops the box, keeps the ROMs where they are and leaves the patterns alone.
    const auto* romData = Probe::kitRoms (*box)[0].slots[0].data();
    box->patterns[2][2].store (0x1234u);
    box->prepare (44100.0);
    EXPECT_FALSE (Probe::running (*box));
    EXPECT_EQ (box->displayStep.load(), -1);
    EXPECT_EQ (Probe::kitRoms (*box)[0].slots[0].data(), romData);
    EXPECT_EQ (box->patterns[2][2].load(), 0x1234u);
}

// Write mode: Start writes a hit and sounds it, Stop writes a rest silently; the lamp shows the
// write position within its half.
TEST (RhythmBox, WriteModeWritesStepByStep)
{
    auto box = makeBox (48000.0);
    std::vector<float> l (64), r (64);
    auto s = playAt (120.0);
    box->pressStart (s);
    box->process (s, l.data(), r.data(), 64);
    ASSERT_TRUE (Probe::running (*box));

    s.write = true;
    s.pattern = 1;
    s.instrument = (int) Studio::Instrument::Snare;
    auto& word = box->patterns[1][1];
    word.store (0x2u);
    box->process (s, l.data(), r.data(), 64);
    EXPECT_FALSE (Probe::running (*box)); // switching to Write stops playback
    EXPECT_EQ (box->displayStep.load(), 0);

    const auto snareVoices = [&] {
        int count = 0;
        for (const auto& v : Probe::player (*box).voices)
            count += v.active && v.slot == 1 ? 1 : 0;
        return count;
    };
    const int before = snareVoices();
    box->pressStart (s);
    EXPECT_EQ (word.load(), 0x3u);
    EXPECT_EQ (snareVoices(), before + 1);
    box->process (s, l.data(), r.data(), 64);
    EXPECT_EQ (box->displayStep.load(), 1);

    box->pressStop (s);
    EXPECT_EQ (word.load(), 0x1u);
    EXPECT_EQ (snareVoices(), before + 1);
    for (int k = 2; k < 16; ++k)
        box->pressStop (s);
    box->process (s, l.data(), r.data(), 64);
    EXPECT_EQ (box->displayStep.load(), 0); // wrapped after 16 steps

    box->pressStart (s);
    s.instrument = (int) Studio::Instrument::Kick; // another instrument: back to step 0
    box->process (s, l.data(), r.data(), 64);
    EXPECT_EQ (box->displayStep.load(), 0);

    s.write = false;
    box->process (s, l.data(), r.data(), 64);
    EXPECT_EQ (box->displayStep.load(), -1);
    EXPECT_FALSE (Probe::running (*box));
}

TEST (RhythmBox, WriteModeHalvesAndPassLengths)
{
    struct Case { int pattern; Studio::Variation variation; int presses; std::uint32_t word; int lampLength; };
    const Case cases[] = {
        { 0, Studio::Variation::AB, 32, 0xffffffffu, 16 },
        { 6, Studio::Variation::AB, 24, 0x0fff0fffu, 12 },
        { 0, Studio::Variation::B, 16, 0xffff0000u, 16 },
        { 7, Studio::Variation::A, 12, 0x00000fffu, 12 },
    };
    for (const auto& c : cases)
    {
        auto box = makeBox (48000.0);
        auto s = playAt (120.0);
        s.write = true;
        s.pattern = c.pattern;
        s.instrument = (int) Studio::Instrument::Hat2;
        s.variation = (int) c.variation;
        box->patterns[(size_t) c.pattern][3].store (0);
        std::vector<float> l (16), r (16);
        for (int k = 0; k < c.presses; ++k)
        {
            box->process (s, l.data(), r.data(), 16);
            EXPECT_EQ (box->displayStep.load(), k % c.lampLength) << "pattern " << c.pattern << " press " << k;
            box->pressStart (s);
        }
        EXPECT_EQ (box->patterns[(size_t) c.pattern][3].load(), c.word) << "pattern " << c.pattern;
        box->process (s, l.data(), r.data(), 16);
        EXPECT_EQ (box->displayStep.load(), 0); // the pass starts over
    }

    // Before any preparation a written step is still stored, silently.
    RhythmBox cold;
    RhythmSettings s;
    s.write = true;
    s.pattern = 5;
    cold.pressStart (s);
    EXPECT_EQ (cold.patterns[5][0].load(), 1u);
}

// Through the processor: 1 starts the box, any other command value stops it, several commands in one
// block run in order, and the drums arrive on the drum scratch channels.
TEST (RhythmBox, ProcessorCommandsOtherThanStartStop)
{
    for (int stopValue : { 2, 0, 3, 7, -1 })
    {
        auto p = Testing::makePrepared (48000.0, 512);
        p->pushRhythmCommand (Studio::RhythmCommand::Start);
        Testing::render (*p, 512, 512);
        EXPECT_EQ (p->rhythmBox.displayStep.load(), 0);
        EXPECT_TRUE (Probe::running (p->rhythmBox));
        float drums = 0.0f;
        for (int ch : { Studio::Scratch::drumsLeft, Studio::Scratch::drumsRight })
            drums = std::max (drums, p->scratch.getMagnitude (ch, 0, 512));
        EXPECT_GT (drums, 0.01f);

        // Values no command has: what a stray code would arrive as.
        p->pushRhythmCommand ((Studio::RhythmCommand) stopValue);
        Testing::render (*p, 512, 512);
        EXPECT_FALSE (Probe::running (p->rhythmBox)) << "command " << stopValue;
        EXPECT_EQ (p->rhythmBox.displayStep.load(), -1) << "command " << stopValue;
        Testing::render (*p, 48000, 512);
        EXPECT_EQ (p->rhythmBox.displayStep.load(), -1) << "command " << stopValue;
    }

    auto p = Testing::makePrepared (48000.0, 512);
    p->pushRhythmCommand (Studio::RhythmCommand::Start);
    p->pushRhythmCommand (Studio::RhythmCommand::Stop);
    Testing::render (*p, 512, 512);
    EXPECT_FALSE (Probe::running (p->rhythmBox));
    p->pushRhythmCommand (Studio::RhythmCommand::Stop);
    p->pushRhythmCommand (Studio::RhythmCommand::Start);
    Testing::render (*p, 512, 512);
    EXPECT_TRUE (Probe::running (p->rhythmBox));
}

// Tone and volume heard in the output. The tone is a one-pole low-pass at 1500 x 12^tone Hz, so
// two renders at different tones are each other's input through the other's filter: filtering
// the first with the second's pole gives the second filtered with the first's. Volume scales the
// output and nothing else.
TEST (RhythmBox, ToneAndVolumeShapeTheSound)
{
    const double sr = 48000.0;
    auto take = [&] (float tone, float volume) {
        auto s = playAt (120.0);
        s.tone = tone;
        s.volume = volume;
        auto box = makeBox (sr);
        box->pressStart (s);
        return render (*box, s, 12000, 512).left;
    };
    auto pole = [&] (float tone) { return 1.0f - std::exp (-6.2831855f * std::min (0.45f * (float) sr, 1500.0f * std::pow (12.0f, tone)) / (float) sr); };
    auto lowPass = [] (std::vector<float> x, float c) {
        float state = 0.0f;
        for (auto& v : x)
            v = state += (v - state) * c;
        return x;
    };
    const auto dark = take (0.0f, 1.0f);
    float peak = 0.0f;
    for (float tone : { 0.6f, 1.0f })
    {
        const auto other = take (tone, 1.0f);
        const auto a = lowPass (dark, pole (tone)), b = lowPass (other, pole (0.0f));
        for (size_t i = 0; i < a.size(); ++i)
        {
            peak = std::max (peak, std::abs (a[i]));
            ASSERT_NEAR (a[i], b[i], 2.0e-5f) << "tone " << tone << ", sample " << i;
        }
    }
    EXPECT_GT (peak, 0.05f);

    const auto full = take (0.6f, 1.0f), part = take (0.6f, 0.3f);
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR (part[i], full[i] * 0.3f, 1.0e-6f) << i;
}

// Tempos beyond the parameter's range are held at 30 and 300 BPM; the hats of pattern 1 fall on
// every second step, so their onsets are two sixteenth notes apart.
TEST (RhythmBox, TempoIsLimitedTo30To300)
{
    struct Case { double tempo, heldAt; };
    for (const auto& c : { Case { 20.0, 30.0 }, Case { 30.0, 30.0 }, Case { 300.0, 300.0 }, Case { 1000.0, 300.0 } })
    {
        const auto s = playAt (c.tempo);
        const double step = 48000.0 * 60.0 / c.heldAt * 0.25;
        auto box = makeBox (48000.0);
        box->pressStart (s);
        const auto hats = onsetsOf (render (*box, s, (int) (5 * step), 512), 4);
        ASSERT_EQ (hats.size(), 3u) << c.tempo << " BPM";
        EXPECT_EQ (hats[1], (int) std::floor (2 * step)) << c.tempo << " BPM";
        EXPECT_EQ (hats[2], (int) std::floor (4 * step)) << c.tempo << " BPM";
    }
}

TEST (RhythmBox, ProcessorSettingsFromParameters)
{
    auto p = Testing::makePrepared (48000.0, 512);
    Testing::setParam (*p, "gu_mode", 1.0f);
    Testing::setParam (*p, "gu_instrument", 3.0f);
    Testing::setParam (*p, "gu_pattern", 6.0f);
    Testing::setParam (*p, "gu_kit", 2.0f);
    Testing::setParam (*p, "gu_variation", 2.0f);
    Testing::setParam (*p, "gu_fillIn", 3.0f);
    Testing::setParam (*p, "gu_tempo", 97.5f);
    Testing::setParam (*p, "gu_volume", 0.25f);
    Testing::setParam (*p, "gu_tone", 0.5f);
    const auto& s = StudioProcessorProbe::rhythmSettings (*p);
    EXPECT_TRUE (s.write);
    EXPECT_EQ (s.instrument, 3);
    EXPECT_EQ (s.pattern, 6);
    EXPECT_EQ (s.kit, 2);
    EXPECT_EQ (s.variation, 2);
    EXPECT_EQ (s.fillEvery, 16);
    EXPECT_NEAR (s.tempo, 97.5, 1e-4);
    EXPECT_FLOAT_EQ (s.volume, 0.25f);
    EXPECT_FLOAT_EQ (s.tone, 0.5f);
}

TEST (RhythmBox, NoAllocationWhilePlaying)
{
    auto p = Testing::makePrepared (48000.0, 512);
    Testing::setParam (*p, "gu_pattern", 4.0f);
    Testing::setParam (*p, "gu_tempo", 240.0f);
    Testing::setParam (*p, "gu_variation", 2.0f);
    Testing::setParam (*p, "gu_fillIn", 1.0f);
    p->pushRhythmCommand (Studio::RhythmCommand::Start);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p->processBlock (block, midi);

    // Blocks at and below the prepared size, with a kit change (made on the message thread) between.
    auto* kit = p->parameters.getParameter ("gu_kit");
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            kit->setValueNotifyingHost (kit->convertTo0to1 (3.0f));
        Testing::AllocationScope scope;
        for (int b = 0; b < 200; ++b)
        {
            const int n = b % 3 == 0 ? 37 : 512;
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            p->processBlock (view, midi);
        }
        EXPECT_EQ (scope.count(), 0u) << "pass " << pass;
    }
    EXPECT_EQ (Probe::currentKit (p->rhythmBox), 3);
    EXPECT_TRUE (Testing::allFinite (block));
}

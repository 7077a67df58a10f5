#include "rhythm/DrumKits.h"
#include "rhythm/DrumSynth.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
float peakOf (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace

TEST (DrumKits, QuantiseAtEachDepthLinearAndCompanded)
{
    struct Row
    {
        int bits;
        bool companding;
        float expected[6]; // for 0.5, -0.5, 0.1, 0.01, -0.003, 1.0
    };
    const float inputs[6] = { 0.5f, -0.5f, 0.1f, 0.01f, -0.003f, 1.0f };
    const Row rows[] = {
        { 6, false, { 0.516129032f, -0.516129032f, 0.0967741935f, 0.0f, 0.0f, 1.0f } },
        { 6, true, { 0.486940128f, -0.486940128f, 0.0942063761f, 0.00979533037f, -0.00278523051f, 1.0f } },
        { 8, false, { 64.0f / 127.0f, -64.0f / 127.0f, 0.102362205f, 0.00787401575f, 0.0f, 1.0f } },
        { 8, true, { 0.495307051f, -0.495307051f, 0.0997473994f, 0.00998989686f, -0.00299630417f, 1.0f } },
        { 10, false, { 0.500978474f, -0.500978474f, 0.0998043053f, 0.00978473581f, -0.00391389432f, 1.0f } },
        { 10, true, { 0.497358791f, -0.497358791f, 0.100004602f, 0.0100375253f, -0.00297328951f, 1.0f } },
        { 12, false, { 0.50024426f, -0.50024426f, 0.100146556f, 0.0097703957f, -0.00293111871f, 1.0f } },
        { 12, true, { 0.500595282f, -0.500595282f, 0.100068531f, 0.0100115753f, -0.00300501564f, 1.0f } },
    };
    for (const auto& row : rows)
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (Drumkit::quantise (inputs[i], row.bits, row.companding), row.expected[i], 1e-6)
                << row.bits << " bits, companding " << row.companding << ", input " << inputs[i];

    // Depths outside 2..16 act as the nearest limit; nothing is clipped; bad input gives silence.
    EXPECT_FLOAT_EQ (Drumkit::quantise (0.4f, 1, false), Drumkit::quantise (0.4f, 2, false));
    EXPECT_FLOAT_EQ (Drumkit::quantise (0.3f, 40, false), Drumkit::quantise (0.3f, 16, false));
    EXPECT_FLOAT_EQ (Drumkit::quantise (1.5f, 8, false), 191.0f / 127.0f);
    EXPECT_EQ (Drumkit::quantise (std::nanf (""), 8, true), 0.0f);
}

TEST (DrumKits, RomRatesAndSlotLengths)
{
    const float rates[6] = { 10000.0f, 16000.0f, 25000.0f, 12000.0f, 8000.0f, 32000.0f };
    const int lengths[6][16] = {
        { 4400, 4000, 700, 3499, 1400, 1400, 8999, 7799, 7799, 7799, 18999, 15000, 4499, 1199, 1599, 4500 },
        { 8800, 5440, 1120, 5599, 2240, 2240, 14399, 12479, 12479, 12479, 30399, 24000, 7199, 1919, 2559, 7200 },
        { 16500, 10000, 1750, 8749, 3500, 3500, 22499, 19499, 19499, 19499, 47499, 37500, 11249, 2999, 3999, 11250 },
        { 8579, 4800, 840, 4199, 1680, 1680, 10799, 9359, 9359, 9359, 22799, 18000, 5399, 1439, 1919, 5400 },
        { 3520, 2560, 560, 2240, 1120, 1120, 5759, 4991, 4991, 4991, 12159, 9600, 2879, 959, 1024, 2880 },
        { 17600, 12800, 2240, 11199, 4480, 4480, 28799, 24959, 24959, 24959, 72959, 57600, 14399, 3839, 5119, 14400 },
    };
    ASSERT_EQ (Testing::factoryRoms().size(), 6u);
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (Testing::factoryRoms()[k].rate, rates[k]);
        for (size_t s = 0; s < 16; ++s)
            EXPECT_EQ ((int) Testing::factoryRoms()[k].slots[s].size(), lengths[k][s]) << "kit " << k << " slot " << s;
    }
}

// Every slot peaks at its slot gain times the kit's level, even the bright ones: the gain is measured
// after the anti-alias filter, so only the resampling (which can step past the 48 kHz peak, up to
// about 4 dB for hats near the ROM's top) and the ROM's grid take anything away. Measured before the
// filter, the hats and cymbal came out 6 to 23 dB low and "Toy"'s hats quantised to silence.
// Every slot ends on an exact zero after its fade.
TEST (DrumKits, SlotPeaksAndTailFade)
{
    const int fades[6] = { 41, 65, 101, 49, 33, 129 };
    for (size_t k = 0; k < 6; ++k)
    {
        const auto& kit = Drumkit::factoryKits()[k];
        const float stepSize = 1.0f / (float) ((1 << (kit.romBits - 1)) - 1);
        for (size_t s = 0; s < 16; ++s)
        {
            const auto& slot = Testing::factoryRoms()[k].slots[s];
            const float target = Drumkit::kSlotGain[s] * kit.level[s];
            const float peak = peakOf (slot);
            EXPECT_LE (peak, target * 1.03f + stepSize) << kit.name << " slot " << s;
            EXPECT_GE (peak, target * 0.59f) << kit.name << " slot " << s;
            EXPECT_EQ (slot.back(), 0.0f) << kit.name << " slot " << s;

            // The fade: the last F samples fall under a line from full level to zero.
            const int n = (int) slot.size();
            for (int j = 0; j < fades[k]; ++j)
                EXPECT_LE (std::abs (slot[(size_t) (n - 1 - j)]), target * (float) j / (float) fades[k] + stepSize);
        }
    }
}

TEST (DrumKits, NamesFeedTheKitChoices)
{
    const char* const names[6] = { "Tin Box", "Pocket", "Disco Glass", "Rubber", "Toy", "Studio Lo" };
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ (Drumkit::factoryKits()[k].name, names[k]);

    StudioProcessor p;
    auto* kit = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("gu_kit"));
    ASSERT_NE (kit, nullptr);
    EXPECT_EQ (kit->choices, juce::StringArray ({ "Rubber", "Pocket", "Disco Glass", "Studio Lo" }));
}

// A rendered kit is the same whichever thread renders it, and a kit that cannot give a rate stays empty.
TEST (DrumKits, RenderIsDeterministicAndRefusesABadRate)
{
    const auto again = Drumkit::renderKit (Drumkit::factoryKits()[4]);
    for (size_t s = 0; s < 16; ++s)
        EXPECT_EQ (again.slots[s], Testing::factoryRoms()[4].slots[s]);

    const Drumkit::KitDef broken ("Broken", 0.0f, 8, false, true, 1.0f);
    for (const auto& slot : Drumkit::renderKit (broken).slots)
        EXPECT_TRUE (slot.empty());

    // A zero decay empties the slots whose length follows it; a silent source stays silent.
    Drumkit::KitDef quiet ("Quiet", 16000.0f, 8, false, true, 1.0f);
    quiet.decay.fill (0.0f);
    quiet.level[13] = 0.0f;
    const auto rom = Drumkit::renderKit (quiet);
    EXPECT_TRUE (rom.slots[0].empty());
    EXPECT_TRUE (rom.slots[10].empty());
    EXPECT_EQ (rom.slots[2].size(), 1120u);
    EXPECT_EQ (peakOf (rom.slots[13]), 0.0f);
    EXPECT_EQ (rom.slots[13].size(), 1919u);
}

// The six factory kits value by value: format, noise amount and every slot's tune, decay and level.
TEST (DrumKits, FactoryKitsAsTabled)
{
    struct Change
    {
        char field; // 't' tune, 'd' decay, 'l' level
        int slot;
        float value;
    };
    struct Row
    {
        const char* name;
        float rate;
        int bits;
        bool companding, filter;
        float noise;
        std::vector<Change> changes;
    };
    std::vector<Change> toy;
    for (int s = 0; s < 16; ++s)
    {
        toy.push_back ({ 't', s, 1.2f });
        toy.push_back ({ 'd', s, 0.8f });
    }
    const Row rows[] = {
        { "Tin Box", 10000, 8, false, true, 0.8f, { { 't', 1, 1.1f }, { 'd', 0, 0.8f } } },
        { "Pocket", 16000, 8, true, true, 1.0f, { { 'd', 1, 0.85f } } },
        { "Disco Glass", 25000, 12, false, true, 1.2f, { { 't', 4, 1.1f }, { 't', 6, 1.1f }, { 'd', 0, 1.2f }, { 'l', 3, 1.1f } } },
        { "Rubber", 12000, 10, false, true, 0.7f, { { 't', 0, 0.85f }, { 't', 7, 0.85f }, { 't', 8, 0.85f }, { 't', 9, 0.85f }, { 'd', 0, 1.3f } } },
        { "Toy", 8000, 6, false, false, 1.0f, toy },
        { "Studio Lo", 32000, 12, false, true, 1.1f, { { 'd', 10, 1.2f }, { 'd', 11, 1.2f } } },
    };
    const auto& kits = Drumkit::factoryKits();
    ASSERT_EQ (kits.size(), std::size (rows));
    for (size_t k = 0; k < kits.size(); ++k)
    {
        const auto& kit = kits[k];
        const auto& row = rows[k];
        EXPECT_EQ (kit.name, row.name);
        EXPECT_EQ (kit.romRate, row.rate) << row.name;
        EXPECT_EQ (kit.romBits, row.bits) << row.name;
        EXPECT_EQ (kit.companding, row.companding) << row.name;
        EXPECT_EQ (kit.playbackFilter, row.filter) << row.name;
        EXPECT_EQ (kit.noise, row.noise) << row.name;
        std::array<float, 16> tune, decay, level;
        tune.fill (1.0f);
        decay.fill (1.0f);
        level.fill (1.0f);
        for (const auto& c : row.changes)
            (c.field == 't' ? tune : c.field == 'd' ? decay : level)[(size_t) c.slot] = c.value;
        EXPECT_EQ (kit.tune, tune) << row.name;
        EXPECT_EQ (kit.decay, decay) << row.name;
        EXPECT_EQ (kit.level, level) << row.name;
    }
    EXPECT_EQ (Studio::guKits, (std::array<int, 4> { 3, 1, 2, 5 }));
    EXPECT_EQ (Studio::slots, (std::array<int, 5> { 0, 1, 4, 6, 10 }));
}

// A slot of a ROM is its source passed twice through a cookbook low-pass at 0.45 x the ROM rate,
// scaled to the slot's peak, read at the ROM rate with linear interpolation, put on the kit's grid and
// faded out over 4 ms plus one sample. Built here from those words, it matches the ROM to within one
// step of the grid; the bright hat and cymbal show the anti-alias corner.
TEST (DrumKits, SlotsFollowTheKitPipeline)
{
    for (size_t k : { 1u, 2u, 3u, 5u })
        for (int s : { 4, 10, 13 })
        {
            const auto& kit = Drumkit::factoryKits()[k];
            auto x = Drumkit::renderSlot (s, kit.tune[(size_t) s], kit.decay[(size_t) s], kit.noise, 0x9E3779B9u + (unsigned) s * 7919u);
            Testing::Section first (Testing::Section::Kind::lowPass, 0.45f * kit.romRate), second = first;
            for (auto& v : x)
                v = second (first (v));
            const float gain = Drumkit::kSlotGain[(size_t) s] * kit.level[(size_t) s] / peakOf (x);
            for (auto& v : x)
                v *= gain;

            const double step = 48000.0 / kit.romRate;
            const auto count = (size_t) ((double) x.size() / step);
            std::vector<float> y (count);
            for (size_t j = 0; j < count; ++j)
            {
                const double p = (double) j * step;
                const auto i = (size_t) p;
                const float v = i + 1 < x.size() ? x[i] + (x[i + 1] - x[i]) * (float) (p - (double) i) : x[i];
                y[j] = Drumkit::quantise (v, kit.romBits, kit.companding);
            }
            const int fade = std::min ((int) (0.004 * kit.romRate) + 1, (int) count);
            for (int j = 0; j < fade; ++j)
                y[count - 1 - (size_t) j] *= (float) j / (float) fade;

            const auto& rom = Testing::factoryRoms()[k].slots[(size_t) s];
            ASSERT_EQ (rom.size(), y.size()) << kit.name << " slot " << s;
            // Distance in steps of the kit's grid (along the mu-law curve for a companded kit).
            const float steps = (float) ((1 << (kit.romBits - 1)) - 1);
            auto level = [&] (float v) { return kit.companding ? std::copysign (std::log1p (255.0f * std::abs (v)) / std::log (256.0f), v) * steps : v * steps; };
            float worst = 0.0f;
            for (size_t j = 0; j < y.size(); ++j)
                worst = std::max (worst, std::abs (level (rom[j]) - level (y[j])));
            EXPECT_LE (worst, 1.01f) << kit.name << " slot " << s;
        }
}

#pragma once

#include <array>
#include <string>
#include <vector>

namespace Drumkit
{
constexpr int numSlots = 16;

// One factory kit: its ROM format and per-slot adjustments of the slot recipes.
struct KitDef
{
    KitDef (std::string kitName, float rate, int bits, bool compand, bool filter, float noiseAmount);

    std::string name;
    float romRate;
    int romBits;
    bool companding;
    bool playbackFilter;
    float noise;
    std::array<float, numSlots> tune;
    std::array<float, numSlots> decay;
    std::array<float, numSlots> level;
};

// A rendered kit: every slot as quantised mono samples at the ROM's rate. An empty slot cannot play.
struct KitRom
{
    float rate = 0.0f;
    std::array<std::vector<float>, numSlots> slots;
};

// Peak of each slot before the kit's own level.
constexpr std::array<float, numSlots> kSlotGain { 1.0f, 0.85f, 0.55f, 0.75f, 0.42f, 0.38f, 0.45f, 0.8f,
                                                  0.78f, 0.75f, 0.42f, 0.36f, 0.45f, 0.5f, 0.32f, 0.65f };

// The six factory kits, built on first use; read-only afterwards and safe from any thread.
const std::vector<KitDef>& factoryKits();

// Synthesises, filters, resamples and quantises all 16 slots of a kit. Takes tens of milliseconds:
// message thread only.
KitRom renderKit (const KitDef& kit);

// Renders every kit of the list, in its order, spreading the kits over worker threads where the
// system gives them (the start-up waits for this). Message thread only.
std::vector<KitRom> renderKits (const std::vector<KitDef>& kits);

// Rounds a sample onto the grid of a ROM of the given depth (limited to 2..16 bits), linearly or
// along a mu-law curve. Nothing is clipped.
float quantise (float value, int bits, bool companding);
} // namespace Drumkit

namespace Studio
{
// The rhythm box's kit choices ("gu_kit") as indices into Drumkit::factoryKits.
constexpr std::array<int, 4> guKits { 3, 1, 2, 5 };

// The rhythm box's instruments ("gu_instrument") and the kit slot each one plays.
enum class Instrument : int { Kick, Snare, Hat1, Hat2, Cymbal };
constexpr int numInstruments = 5;
constexpr std::array<int, numInstruments> slots { 0, 1, 4, 6, 10 };
} // namespace Studio

#include "rhythm/DrumKits.h"
#include "rhythm/DrumSynth.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Drumkit
{
KitDef::KitDef (std::string kitName, float rate, int bits, bool compand, bool filter, float noiseAmount)
    : name (std::move (kitName)), romRate (rate), romBits (bits), companding (compand), playbackFilter (filter), noise (noiseAmount)
{
    tune.fill (1.0f);
    decay.fill (1.0f);
    level.fill (1.0f);
}

const std::vector<KitDef>& factoryKits()
{
    static const std::vector<KitDef> kits = [] {
        std::vector<KitDef> k;

        k.emplace_back ("Tin Box", 10000.0f, 8, false, true, 0.8f);
        k.back().tune[1] = 1.1f;
        k.back().decay[0] = 0.8f;

        k.emplace_back ("Pocket", 16000.0f, 8, true, true, 1.0f);
        k.back().decay[1] = 0.85f;

        k.emplace_back ("Disco Glass", 25000.0f, 12, false, true, 1.2f);
        k.back().tune[4] = 1.1f;
        k.back().tune[6] = 1.1f;
        k.back().decay[0] = 1.2f;
        k.back().level[3] = 1.1f;

        k.emplace_back ("Rubber", 12000.0f, 10, false, true, 0.7f);
        for (int s : { 0, 7, 8, 9 })
            k.back().tune[(size_t) s] = 0.85f;
        k.back().decay[0] = 1.3f;

        k.emplace_back ("Toy", 8000.0f, 6, false, false, 1.0f);
        k.back().tune.fill (1.2f);
        k.back().decay.fill (0.8f);

        k.emplace_back ("Studio Lo", 32000.0f, 12, false, true, 1.1f);
        k.back().decay[10] = 1.2f;
        k.back().decay[11] = 1.2f;

        return k;
    }();
    return kits;
}

namespace
{
constexpr double mu = 255.0;

// Nearest integer with halves away from zero, as the ROM's converter did: std::round without the
// library call, which costs more than the rest of a linear quantisation.
template <typename T>
T roundHalfAway (T x)
{
    const T a = std::abs (x);
    if (! (a < (T) 1073741824)) // already whole (or not finite)
        return x;
    const T t = (T) (std::int64_t) a;
    // Added as a number rather than branched on: the fraction falls either side of a half at random.
    return std::copysign (t + (T) (a - t >= (T) 0.5), x);
}

int romSteps (int bits) { return (1 << (std::clamp (bits, 2, 16) - 1)) - 1; }

// The magnitude of the mu-law grid's level m.
float muLawLevel (double m, double steps) { return (float) ((std::pow (mu + 1.0, m / steps) - 1.0) / mu); }

// quantise, with the mu-law levels looked up when a table (one entry per level 0..steps) is given.
float quantiseOnto (float value, int bits, bool companding, const std::vector<float>* levels)
{
    if (! std::isfinite (value))
        return 0.0f;

    const float steps = (float) romSteps (bits);
    if (! companding)
        return roundHalfAway (value * steps) / steps;

    const double curve = std::log1p (mu * std::abs ((double) value)) / std::log (mu + 1.0);
    const double m = roundHalfAway (curve * steps);
    const float result = levels != nullptr && m < (double) levels->size() ? (*levels)[(size_t) m] : muLawLevel (m, steps);
    return value < 0.0f ? -result : result;
}
} // namespace

float quantise (float value, int bits, bool companding) { return quantiseOnto (value, bits, companding, nullptr); }

KitRom renderKit (const KitDef& kit)
{
    KitRom rom;
    rom.rate = kit.romRate;
    if (! (kit.romRate > 0.0f))
        return rom; // no valid rate: every slot stays empty and silent

    const double step = kSourceRate / (double) kit.romRate;

    std::vector<float> muLawLevels;
    if (kit.companding)
    {
        const int steps = romSteps (kit.romBits);
        for (int m = 0; m <= steps; ++m)
            muLawLevels.push_back (muLawLevel (m, steps));
    }
    const auto* levels = kit.companding ? &muLawLevels : nullptr;

    for (int s = 0; s < numSlots; ++s)
    {
        const auto seed = (std::uint32_t) (0x9E3779B9u + (std::uint32_t) s * 7919u);
        auto x = renderSlot (s, kit.tune[(size_t) s], kit.decay[(size_t) s], kit.noise, seed);
        const int n = (int) x.size();

        if (n > 0)
        {
            auto first = Biquad::lowPass (0.45f * kit.romRate);
            auto second = first;
            for (auto& v : x)
                v = second.process (first.process (v));
        }

        // The gain is set after the anti-alias filter: measured before it, the bright slots (hats,
        // cymbal) lose most of their peak in the filter and land far under their stated level.
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        const float gain = peak > 0.0f ? kSlotGain[(size_t) s] * kit.level[(size_t) s] / peak : 0.0f;
        for (auto& v : x)
            v *= gain;

        const int count = (int) (n / step);
        std::vector<float> y ((size_t) count);
        for (int k = 0; k < count; ++k)
        {
            const double p = k * step;
            const int i = (int) p;
            const float a = x[(size_t) i];
            const float v = i + 1 < n ? a + (x[(size_t) i + 1] - a) * (float) (p - i) : a;
            y[(size_t) k] = quantiseOnto (v, kit.romBits, kit.companding, levels);
        }

        // A short fade to zero so a slot never ends on a step.
        const int fade = std::min ((int) (0.004 * (double) kit.romRate) + 1, count);
        for (int j = 0; j < fade; ++j)
            y[(size_t) (count - 1 - j)] *= (float) j / (float) fade;

        rom.slots[(size_t) s] = std::move (y);
    }
    return rom;
}
namespace
{
class KitRenderThread : public juce::Thread
{
public:
    KitRenderThread (const KitDef& k, KitRom& r) : juce::Thread ("Kit render"), kit (k), result (r) {}
    void run() override { result = renderKit (kit); }

private:
    const KitDef& kit;
    KitRom& result;
};
} // namespace

std::vector<KitRom> renderKits (const std::vector<KitDef>& kits)
{
    std::vector<KitRom> roms (kits.size());
    std::vector<std::unique_ptr<KitRenderThread>> workers;
    for (size_t k = 0; k < kits.size(); ++k)
    {
        auto worker = std::make_unique<KitRenderThread> (kits[k], roms[k]);
        if (worker->startThread())
            workers.push_back (std::move (worker));
        else
            roms[k] = renderKit (kits[k]); // no thread to be had: render here instead
    }
    for (auto& worker : workers)
        worker->waitForThreadToExit (-1);
    return roms;
}
} // namespace Drumkit

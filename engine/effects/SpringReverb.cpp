#include "effects/SpringReverb.h"
#include "dsp/DspMath.h"
#include "dsp/DelayLine.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Studio
{
namespace
{
// Four lanes side by side, one per spring: the dispersion rows and the springs' per-sample state.
// The fourth lane is silent in the rows and shadows spring 0 where the springs are read.
static_assert (SpringReverb::numSprings == 3, "three springs and a silent fourth lane fill a vector");

struct SpringModel
{
    double delaySeconds;
    float feedback;
    float wobbleHz;
};

// Spring 0 goes to the left, spring 2 to the right, spring 1 to both at half level.
constexpr std::array<SpringModel, 3> springModels { { { 0.0317, 0.86f, 0.31f },
                                                      { 0.0373, 0.84f, 0.37f },
                                                      { 0.0439, 0.82f, 0.43f } } };

// The wobble, sin (2 pi phase), of n LFO phases (in turns).
__attribute__ ((always_inline)) inline void fillWobble (const float* phases, int n, float* wobble)
{
    for (int k = 0; k < n; ++k)
        wobble[k] = (float) sine (twoPiFloat * phases[k]);
}

// The three lines, read lane by lane exactly as readDelay reads one: `at` is each line's position
// after this sample's write, `delay` each spring's delay in samples. The fourth lane reads nothing.
__attribute__ ((always_inline)) inline FloatLanes readDelays (const std::array<const float*, 3>& lines, IntLanes sizes, IntLanes at, FloatLanes delay) noexcept
{
    const auto tap = delayTaps (sizes, at, delay);
    const IntLanes i = tap.index, j = tap.next;
    const FloatLanes a { lines[0][i[0]], lines[1][i[1]], lines[2][i[2]], 0.0f };
    const FloatLanes b { lines[0][j[0]], lines[1][j[1]], lines[2][j[2]], 0.0f };
    return a + (b - a) * tap.frac;
}

// Writes lane j of n dispersion rows into a delay line from its write position on, and returns the
// position after them.
__attribute__ ((always_inline)) inline int writeLane (std::vector<float>& line, int at, const std::array<float, 4>* rows, size_t j, int n) noexcept
{
    // Up to the end of the line, then on from its start.
    const int size = (int) line.size();
    const int first = std::min (n, size - at);
    float* to = line.data() + at;
    for (int k = 0; k < first; ++k)
        to[k] = rows[k][j];
    for (int k = first; k < n; ++k)
        line[(size_t) (k - first)] = rows[k][j];
    at += n;
    return at >= size ? at - size : at;
}

// The wet side's filters, left and right side by side (the upper two lanes repeat them): the tone
// low-pass, and the low cut taken off after it.
struct WetFilters
{
    FloatLanes toneLp, lowCutLp;

    // The wet pair of one sample from the three springs' outputs: spring 0 to the left, spring 2 to
    // the right, spring 1 to both at half level.
    __attribute__ ((always_inline)) FloatLanes next (FloatLanes o, float aTone, float aLowCut) noexcept
    {
        const FloatLanes sides = __builtin_shufflevector (o, o, 0, 2, 0, 2);
        const FloatLanes middle = __builtin_shufflevector (o, o, 1, 1, 1, 1);
        const FloatLanes pre = (0.5f * middle + sides) * 0.6f;
        toneLp += (pre - toneLp) * aTone;
        lowCutLp += (toneLp - lowCutLp) * aLowCut;
        return toneLp - lowCutLp;
    }
};
} // namespace

void SpringReverb::prepare (double newSampleRate)
{
    // A rate the lines could not be sized for is refused; the tank keeps its last preparation.
    if (! (newSampleRate > 0.0 && newSampleRate <= 1.0e6))
        return;

    sampleRate = newSampleRate;
    const float sr = (float) sampleRate;
    for (size_t j = 0; j < springs.size(); ++j)
    {
        auto& spring = springs[j];
        spring.delaySamples = (float) springModels[j].delaySeconds * sr;
        spring.delayLine.assign ((size_t) ((int) (spring.delaySamples + 0.002f * sr) + 12), 0.0f);
        spring.feedback = springModels[j].feedback;
        spring.lfoPhase = 0.0f;
        spring.lfoRate = springModels[j].wobbleHz;
    }

    allpassLength = (int) std::clamp (std::lround (sampleRate / 8600.0), 2L, (long) maxAllpassLength);
    shake = 0.0f;
    thumpPhase = 0.0f;
    thump = 0.0f;
    clearMemory();
}

void SpringReverb::clearMemory()
{
    silenceMemory();
    for (auto& spring : springs)
        spring.writeIndex = 0;
    allpassIndex = 0;
}

void SpringReverb::silenceMemory()
{
    for (auto& spring : springs)
    {
        std::fill (spring.delayLine.begin(), spring.delayLine.end(), 0.0f);
        spring.damped = 0.0f;
    }
    allpass = {};
    inputLp = 0.0f;
    toneLp = {};
    lowCutLp = {};
    silentSinceCleared = true;
}

void SpringReverb::takeKick()
{
    // The desk stores 0.3 to 1.0; anything larger is held to a full knock so the burst stays finite.
    const float k = std::min (kick.exchange (0.0f), 1.0f);
    if (! (k > 0.0f))
        return;
    shake = std::max (shake, 1.6f * k);
    thump = std::max (thump, 2.4f * k);
    thumpPhase = 0.0f;
}

// The dispersion chains of n consecutive samples, in place: each lane of a sample's row is one spring.
// A section's memory slot is read again only allpassLength samples after it is written, so up to
// that many samples run side by side, section by section; each sample meets exactly the operations
// it would alone.
template <bool paired>
__attribute__ ((always_inline)) inline void SpringReverb::disperse (std::array<float, 4>* rows, int n)
{
    for (int k = 0; k < n;)
    {
        const int count = std::min (allpassLength, n - k);
        switch (count)
        {
            case 8: disperseSideBySide<8, paired> (rows + k); break;
            case 7: disperseSideBySide<7, paired> (rows + k); break;
            case 6: disperseSideBySide<6, paired> (rows + k); break;
            case 5: disperseSideBySide<5, paired> (rows + k); break;
            case 4: disperseSideBySide<4, paired> (rows + k); break;
            case 3: disperseSideBySide<3, paired> (rows + k); break;
            case 2: disperseSideBySide<2, paired> (rows + k); break;
            default: disperseSideBySide<1, paired> (rows + k); break;
        }
        k += count;
    }
}

template <std::size_t count, bool paired>
__attribute__ ((always_inline)) inline void SpringReverb::disperseSideBySide (std::array<float, 4>* rows)
{
    static_assert (count <= maxAllpassLength, "a window reads no slot that it writes");
    // Every section's memory holds its slots at the same places, so the window's are found once.
    int offsets[count];
    for (std::size_t q = 0; q < count; ++q)
    {
        int slot = allpassIndex + (int) q;
        slot -= slot >= allpassLength ? allpassLength : 0;
        offsets[q] = slot * 4;
    }
    // Two samples' rows make one pair, which a 256-bit vector unit runs as one; the rest run alone.
    constexpr std::size_t pairs = paired ? count / 2 : 0;
    constexpr std::size_t singles = count - 2 * pairs;
    WideFloatLanes chains[pairs + 1];
    FloatLanes alone[singles + 1];
    for (std::size_t p = 0; p < pairs; ++p)
        chains[p] = join (loadLanes<FloatLanes> (rows[2 * p].data()), loadLanes<FloatLanes> (rows[2 * p + 1].data()));
    for (std::size_t q = 0; q < singles; ++q)
        alone[q] = loadLanes<FloatLanes> (rows[2 * pairs + q].data());
    for (auto& section : allpass)
    {
        float* memories = section[0].data();
        // mem - 0.62 (in + 0.62 mem), with the input's path one multiply shorter.
        for (std::size_t p = 0; p < pairs; ++p)
        {
            float* first = memories + offsets[2 * p];
            float* second = memories + offsets[2 * p + 1];
            const WideFloatLanes mem = join (loadLanes<FloatLanes> (first), loadLanes<FloatLanes> (second));
            const WideFloatLanes written = chains[p] + mem * 0.62f;
            storeLanes (first, lowHalf (written));
            storeLanes (second, highHalf (written));
            chains[p] = mem * (1.0f - 0.62f * 0.62f) - chains[p] * 0.62f;
        }
        for (std::size_t q = 0; q < singles; ++q)
        {
            float* memory = memories + offsets[2 * pairs + q];
            const FloatLanes mem = loadLanes<FloatLanes> (memory);
            storeLanes (memory, alone[q] + mem * 0.62f);
            alone[q] = mem * (1.0f - 0.62f * 0.62f) - alone[q] * 0.62f;
        }
    }
    for (std::size_t p = 0; p < pairs; ++p)
    {
        storeLanes (rows[2 * p].data(), lowHalf (chains[p]));
        storeLanes (rows[2 * p + 1].data(), highHalf (chains[p]));
    }
    for (std::size_t q = 0; q < singles; ++q)
        storeLanes (rows[2 * pairs + q].data(), alone[q]);
    allpassIndex += (int) count;
    allpassIndex -= allpassIndex >= allpassLength ? allpassLength : 0;
}

// A chunk's knock, recorded sample by sample for as long as it lasts: what its burst's saturation
// takes.
struct SpringReverb::Knock
{
    std::array<float, chunkSize> phases, thumps, noises, shakes;
    size_t count = 0;
};

bool SpringReverb::knocking() const noexcept { return shake > 0.00001f || thump > 0.00001f; }

// One sample of the knock's recurrences: its noise, the thump's phase and both amplitudes, recorded,
// then moved on.
__attribute__ ((always_inline)) inline void SpringReverb::stepKnock (Knock& knock, float shakeDecay, float thumpDecay,
                                                                   float thumpStep) noexcept
{
    const auto k = knock.count++;
    knock.noises[k] = shakeNoise.bipolar();
    knock.phases[k] = thumpPhase;
    knock.thumps[k] = thump;
    knock.shakes[k] = shake;
    shake *= shakeDecay;
    thump *= thumpDecay;
    thumpPhase += thumpStep;
    if (thumpPhase >= 1.0f)
        thumpPhase -= 1.0f;
}

// The knock's burst, saturated and added into the first samples of the chunk, in a loop free of
// recurrences.
__attribute__ ((always_inline)) inline void SpringReverb::addKnock (const Knock& knock, float* t) noexcept
{
    for (size_t k = 0; k < knock.count; ++k)
        t[k] += Studio::fastTanh ((float) sine (twoPiFloat * knock.phases[k]) * knock.thumps[k] + knock.noises[k] * knock.shakes[k]);
}

bool SpringReverb::tankSilent()
{
    if (silentSinceCleared)
        return true;
    float damped[numSprings];
    for (size_t j = 0; j < springs.size(); ++j)
        damped[j] = springs[j].damped;
    if (! allInaudible (damped, inputLp, toneLp, lowCutLp, allpass))
        return false;
    for (const auto& spring : springs)
        if (! isInaudible (spring.delayLine.data(), (int) spring.delayLine.size()))
            return false;
    silenceMemory();
    return true;
}

void SpringReverb::passSilentBlock (float* left, float* right, int n, const std::array<float, numSprings>& lfoIncrements)
{
    for (size_t j = 0; j < springs.size(); ++j)
    {
        auto& spring = springs[j];
        advancePhase (spring.lfoPhase, lfoIncrements[j], n);
        spring.writeIndex = (int) (((size_t) spring.writeIndex + (size_t) n) % spring.delayLine.size());
    }
    allpassIndex = (allpassIndex + n) % allpassLength;

    // Silence from the springs is positive zero all through the filters, and adding it turns a
    // negative zero in the mix positive, as the full block would.
    for (int i = 0; i < n; ++i)
    {
        left[i] += 0.0f;
        right[i] += 0.0f;
    }
}

// The constants of one block.
struct SpringReverb::Block
{
    float drive, postGain, aIn, aDamp, aLowCut, aTone, shakeDecay, thumpDecay, thumpStep, wetGain, wobbleDepth;
    std::array<float, numSprings> lfoIncrements;
    int window; // the longest window of samples whose delay reads all lie behind its writes
};

// The wet signal of a block that is not silent, added into left and right. Its clones for wider
// vector units run the same operations, more of them at once.
template <bool paired>
__attribute__ ((always_inline)) inline void SpringReverb::render (const Block& block, const float* send, float* left, float* right, int n)
{
    const auto [drive, postGain, aIn, aDamp, aLowCut, aTone, shakeDecay, thumpDecay, thumpStep, wetGain, wobbleDepth, lfoIncrements, window] = block;
    // The springs side by side for the block; the fourth lane shadows spring 0 where the lines are
    // read and adds nothing to the chains.
    const auto lane = [this] (auto field) { return FloatLanes { field (springs[0]), field (springs[1]), field (springs[2]), field (springs[0]) }; };
    const FloatLanes feedback { springs[0].feedback, springs[1].feedback, springs[2].feedback, 0.0f };
    const FloatLanes half { 0.5f, 0.5f, 0.5f, 0.0f };
    const FloatLanes centre = lane ([] (const Spring& s) { return s.delaySamples; });
    const FloatLanes increment { lfoIncrements[0], lfoIncrements[1], lfoIncrements[2], lfoIncrements[0] };
    const IntLanes sizes = __builtin_convertvector (lane ([] (const Spring& s) { return (float) s.delayLine.size(); }), IntLanes);
    const std::array<const float*, 3> lines { springs[0].delayLine.data(), springs[1].delayLine.data(), springs[2].delayLine.data() };
    FloatLanes damped { springs[0].damped, springs[1].damped, springs[2].damped, 0.0f };
    FloatLanes phase = lane ([] (const Spring& s) { return s.lfoPhase; });
    WetFilters wet { FloatLanes { toneLp[0], toneLp[1], toneLp[0], toneLp[1] }, FloatLanes { lowCutLp[0], lowCutLp[1], lowCutLp[0], lowCutLp[1] } };

    for (int start = 0; start < n; start += chunkSize)
    {
        const int m = std::min (chunkSize, n - start);

        // The high-passed send for the chunk, each spring's LFO phase and a knock while it lasts:
        // recurrences that run side by side. The phases of a sample sit three apart, the next
        // sample's first spring in the fourth lane.
        std::array<float, chunkSize> driven;
        std::array<float, 3 * chunkSize + 1> phases;
        Knock knock;
        bool knocked = knocking();
        for (int k = 0; k < m; ++k)
        {
            const float x = send[start + k];
            inputLp += (x - inputLp) * aIn;
            driven[(size_t) k] = (x - inputLp) * drive;
            storeLanes (phases.data() + 3 * k, phase);
            phase += increment;
            phase = phase >= 1.0f ? phase - 1.0f : phase;
            if (knocked)
            {
                stepKnock (knock, shakeDecay, thumpDecay, thumpStep);
                knocked = knocking();
            }
        }

        // The send's saturation by the dwell drive, levelled again after, and the wobble of the
        // phases, in loops free of recurrences.
        std::array<float, chunkSize> t;
        for (int k = 0; k < m; ++k)
            t[(size_t) k] = Studio::fastTanh (driven[(size_t) k]) * postGain;
        std::array<float, 3 * chunkSize + 1> wobbles;
        fillWobble (phases.data(), 3 * m + 1, wobbles.data());

        addKnock (knock, t.data());

        // The springs read their delay lines far behind what this chunk writes, so a window of
        // samples shorter than the shortest delay can read first, disperse, then write.
        for (int from = 0; from < m; from += window)
        {
            const int w = std::min (window, m - from);
            alignas (16) std::array<std::array<float, 4>, chunkSize> chain;
            const IntLanes written { springs[0].writeIndex, springs[1].writeIndex, springs[2].writeIndex, springs[0].writeIndex };
            for (int k = 0; k < w; ++k)
            {
                const int s = from + k;
                storeLanes (chain[(size_t) k].data(), damped * feedback + half * t[(size_t) s]);
                // The read follows this sample's write, one place on.
                IntLanes at = written + (k + 1);
                at = at >= sizes ? at - sizes : at;
                // The wet signal takes the undamped output; only the fed-back signal is damped.
                const FloatLanes o = readDelays (lines, sizes, at, centre + wobbleDepth * loadLanes<FloatLanes> (wobbles.data() + 3 * s));
                damped += (o - damped) * aDamp;
                const FloatLanes wetOut = wet.next (o, aTone, aLowCut);
                const int i = start + s;
                left[i] += wetOut[0] * wetGain;
                right[i] += wetOut[1] * wetGain;
            }

            disperse<paired> (chain.data(), w);

            for (size_t j = 0; j < springs.size(); ++j)
                springs[j].writeIndex = writeLane (springs[j].delayLine, springs[j].writeIndex, chain.data(), j, w);
        }
    }

    for (size_t j = 0; j < springs.size(); ++j)
    {
        springs[j].damped = damped[j];
        springs[j].lfoPhase = phase[j];
    }
    for (size_t side = 0; side < 2; ++side)
    {
        toneLp[side] = wet.toneLp[side];
        lowCutLp[side] = wet.lowCutLp[side];
    }
}

void SpringReverb::process (const float* send, float* left, float* right, int n, float dwell, float tone, float mix)
{
    takeKick();
    if (n <= 0 || springs[0].delayLine.empty())
        return;

    const float sr = (float) sampleRate;
    const float drive = 0.5f * std::pow (12.0f, unitRange (dwell));
    const float postGain = 0.8f / std::sqrt (drive);
    const float aIn = onePole (150.0f, sr);
    const float aDamp = onePole (4500.0f, sr);
    const float aLowCut = onePole (90.0f, sr);
    const float aTone = onePole (1800.0f * std::pow (5.0f, unitRange (tone)), sr);
    const float shakeDecay = decayFactor (0.07f, sr);
    const float thumpDecay = decayFactor (0.12f, sr);
    const float thumpStep = 48.0f / sr;
    const float wetGain = 1.6f * mix * mix;
    const float wobbleDepth = 0.00015f * sr;

    std::array<float, numSprings> lfoIncrements;
    for (size_t j = 0; j < springs.size(); ++j)
        lfoIncrements[j] = springs[j].lfoRate / sr;

    // The longest window of samples whose delay reads all lie behind the window's writes.
    const float shortestDelay = std::min ({ springs[0].delaySamples, springs[1].delaySamples, springs[2].delaySamples }) - wobbleDepth;
    const int window = std::clamp ((int) shortestDelay - 3, 1, chunkSize);

    const bool silentInput = ! knocking() && isSilent (send, n);
    idle = silentInput && tankSilent() && skipWhenSilent;
    if (idle)
    {
        passSilentBlock (left, right, n, lfoIncrements);
        return;
    }
    silentSinceCleared = false;

    const Block block { drive, postGain, aIn, aDamp, aLowCut, aTone, shakeDecay, thumpDecay, thumpStep, wetGain, wobbleDepth,
                        lfoIncrements, window };
    runClone (vectorUnit, [this, &block, send, left, right, n] (auto unit) __attribute__ ((always_inline)) {
        render<unit.value != VectorUnit::plain> (block, send, left, right, n);
    });

    // A send sample that is no number reaches the input filter at once (and the springs after it),
    // where it would stay for good; the master silences what it did to this block.
    bool springsFinite = true;
    for (const auto& spring : springs)
        springsFinite = springsFinite && allFinite (spring.damped);
    if (! springsFinite || ! allFinite (inputLp, toneLp, lowCutLp))
        clearMemory();
}
} // namespace Studio

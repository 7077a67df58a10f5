#include "effects/SpringReverb.h"
#include "dsp/DelayLine.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
// One vector holds the dispersion state of the three springs and a silent fourth lane.
using Lanes = juce::dsp::SIMDRegister<float>;
static_assert (Lanes::SIMDNumElements == 4, "the dispersion memories are laid out for four lanes");
static_assert (SpringReverb::numSprings == 3, "the sample loop fills the lanes spring by spring");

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

// A spring's delay time for m samples, wobbling around `centre` by up to `depth` samples with its
// LFO phases (in turns). Its clones for wider vector units run the same operations on more samples
// at once.
inline void fillWobble (const float* phases, int m, float centre, float depth, float* delays)
{
    for (int k = 0; k < m; ++k)
        delays[k] = centre + depth * (float) sine (twoPiFloat * phases[k]);
}

void fillWobblePlain (const float* phases, int m, float centre, float depth, float* delays)
{
    fillWobble (phases, m, centre, depth, delays);
}

__attribute__ ((target ("avx2"))) void fillWobbleAvx2 (const float* phases, int m, float centre, float depth, float* delays)
{
    fillWobble (phases, m, centre, depth, delays);
}

__attribute__ ((target ("avx512f"))) void fillWobbleAvx512 (const float* phases, int m, float centre, float depth,
                                                           float* delays)
{
    fillWobble (phases, m, centre, depth, delays);
}

using WobbleFill = void (*) (const float*, int, float, float, float*);

WobbleFill wobbleFill (VectorUnit unit)
{
    switch (unit)
    {
        case VectorUnit::avx512: return fillWobbleAvx512;
        case VectorUnit::avx2: return fillWobbleAvx2;
        case VectorUnit::plain:
        default: return fillWobblePlain;
    }
}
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
void SpringReverb::disperse (std::array<float, 4>* rows, int n)
{
    for (int k = 0; k < n;)
    {
        const int count = std::min (allpassLength, n - k);
        switch (count)
        {
            case 8: disperseSideBySide<8> (rows + k); break;
            case 7: disperseSideBySide<7> (rows + k); break;
            case 6: disperseSideBySide<6> (rows + k); break;
            case 5: disperseSideBySide<5> (rows + k); break;
            case 4: disperseSideBySide<4> (rows + k); break;
            case 3: disperseSideBySide<3> (rows + k); break;
            case 2: disperseSideBySide<2> (rows + k); break;
            default: disperseSideBySide<1> (rows + k); break;
        }
        k += count;
    }
}

template <std::size_t count>
void SpringReverb::disperseSideBySide (std::array<float, 4>* rows)
{
    static_assert (count <= maxAllpassLength, "a window reads no slot that it writes");
    // Every section's memory holds its slots at the same places, so the window's are found once.
    int offsets[count];
    for (std::size_t q = 0; q < count; ++q)
    {
        int slot = allpassIndex + (int) q;
        slot -= slot >= allpassLength ? allpassLength : 0;
        offsets[q] = slot * (int) Lanes::SIMDNumElements;
    }
    Lanes chain[count];
    for (std::size_t q = 0; q < count; ++q)
        chain[q] = Lanes::fromRawArray (rows[q].data());
    for (auto& section : allpass)
    {
        float* memories = section[0].data();
        // mem - 0.62 (in + 0.62 mem), with the input's path one multiply shorter.
        for (std::size_t q = 0; q < count; ++q)
        {
            float* memory = memories + offsets[q];
            const auto mem = Lanes::fromRawArray (memory);
            (chain[q] + mem * 0.62f).copyToRawArray (memory);
            chain[q] = mem * (1.0f - 0.62f * 0.62f) - chain[q] * 0.62f;
        }
    }
    for (std::size_t q = 0; q < count; ++q)
        chain[q].copyToRawArray (rows[q].data());
    allpassIndex += (int) count;
    allpassIndex -= allpassIndex >= allpassLength ? allpassLength : 0;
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

    const auto wobble = wobbleFill (vectorUnit);

    std::array<float, numSprings> lfoIncrements;
    for (size_t j = 0; j < springs.size(); ++j)
        lfoIncrements[j] = springs[j].lfoRate / sr;

    // The longest window of samples whose delay reads all lie behind the window's writes.
    const float shortestDelay = std::min ({ springs[0].delaySamples, springs[1].delaySamples, springs[2].delaySamples }) - wobbleDepth;
    const int window = std::clamp ((int) shortestDelay - 3, 1, chunkSize);

    const bool silentInput = ! (shake > 0.00001f || thump > 0.00001f) && isSilent (send, n);
    idle = silentInput && tankSilent() && skipWhenSilent;
    if (idle)
    {
        passSilentBlock (left, right, n, lfoIncrements);
        return;
    }
    silentSinceCleared = false;

    for (int start = 0; start < n; start += chunkSize)
    {
        const int m = std::min (chunkSize, n - start);

        // The high-passed send for the chunk, then its saturation by the dwell drive, levelled again
        // after, in a loop of its own, free of the filter's recurrence.
        std::array<float, chunkSize> driven;
        for (int k = 0; k < m; ++k)
        {
            const float x = send[start + k];
            inputLp += (x - inputLp) * aIn;
            driven[(size_t) k] = (x - inputLp) * drive;
        }
        std::array<float, chunkSize> t;
        for (int k = 0; k < m; ++k)
            t[(size_t) k] = Studio::fastTanh (driven[(size_t) k]) * postGain;

        if (shake > 0.00001f || thump > 0.00001f)
        {
            for (int k = 0; k < m && (shake > 0.00001f || thump > 0.00001f); ++k)
            {
                const float noise = shakeNoise.bipolar();
                t[(size_t) k] += Studio::fastTanh ((float) sine (twoPiFloat * thumpPhase) * thump + noise * shake);
                shake *= shakeDecay;
                thump *= thumpDecay;
                thumpPhase += thumpStep;
                if (thumpPhase >= 1.0f)
                    thumpPhase -= 1.0f;
            }
        }

        // Each spring's wobbling delay time for the chunk: the phase ramp, then its sine.
        std::array<std::array<float, chunkSize>, numSprings> delays;
        for (size_t j = 0; j < springs.size(); ++j)
        {
            auto& spring = springs[j];
            std::array<float, chunkSize> phases;
            for (int k = 0; k < m; ++k)
            {
                phases[(size_t) k] = spring.lfoPhase;
                spring.lfoPhase += lfoIncrements[j];
                if (spring.lfoPhase >= 1.0f)
                    spring.lfoPhase -= 1.0f;
            }
            wobble (phases.data(), m, spring.delaySamples, wobbleDepth, delays[j].data());
        }

        // The springs read their delay lines far behind what this chunk writes, so a window of
        // samples shorter than the shortest delay can read first, disperse, then write.
        for (int from = 0; from < m; from += window)
        {
            const int w = std::min (window, m - from);
            alignas (16) std::array<std::array<float, 4>, chunkSize> chain;
            std::array<std::array<float, numSprings>, chunkSize> out;
            for (int k = 0; k < w; ++k)
            {
                for (size_t j = 0; j < springs.size(); ++j)
                {
                    auto& spring = springs[j];
                    chain[(size_t) k][j] = spring.damped * spring.feedback + 0.5f * t[(size_t) (from + k)];
                    // The read follows this sample's write, one place on.
                    int readAt = spring.writeIndex + k + 1;
                    const int size = (int) spring.delayLine.size();
                    readAt -= readAt >= size ? size : 0;
                    // The wet signal takes the undamped output; only the fed-back signal is damped.
                    const float o = readDelay (spring.delayLine, readAt, delays[j][(size_t) (from + k)]);
                    out[(size_t) k][j] = o;
                    spring.damped += (o - spring.damped) * aDamp;
                }
                chain[(size_t) k][3] = 0.0f;
            }

            disperse (chain.data(), w);

            for (int k = 0; k < w; ++k)
            {
                for (size_t j = 0; j < springs.size(); ++j)
                {
                    auto& spring = springs[j];
                    spring.delayLine[(size_t) spring.writeIndex] = chain[(size_t) k][j];
                    if (++spring.writeIndex >= (int) spring.delayLine.size())
                        spring.writeIndex = 0;
                }
                const auto& o = out[(size_t) k];
                const float pre[2] = { (0.5f * o[1] + o[0]) * 0.6f, (0.5f * o[1] + o[2]) * 0.6f };
                float wetOut[2];
                for (size_t side = 0; side < 2; ++side)
                {
                    toneLp[side] += (pre[side] - toneLp[side]) * aTone;
                    lowCutLp[side] += (toneLp[side] - lowCutLp[side]) * aLowCut;
                    wetOut[side] = toneLp[side] - lowCutLp[side];
                }
                const int i = start + from + k;
                left[i] += wetOut[0] * wetGain;
                right[i] += wetOut[1] * wetGain;
            }
        }
    }

    // A send sample that is no number reaches the input filter at once (and the springs after it),
    // where it would stay for good; the master silences what it did to this block.
    bool springsFinite = true;
    for (const auto& spring : springs)
        springsFinite = springsFinite && allFinite (spring.damped);
    if (! springsFinite || ! allFinite (inputLp, toneLp, lowCutLp))
        clearMemory();
}
} // namespace Studio

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/Noise.h"
#include "dsp/simd/VectorUnit.h"

namespace Studio
{
// The HY-2 spring reverb on the mix bus: three springs in parallel, each a feedback delay whose loop
// passes a chain of dispersion all-passes (the chirped echoes) and whose delay time wobbles slowly.
// Knocking the case (kick) injects a saturated noise burst and a 48 Hz thump into the springs.
class SpringReverb
{
public:
    static constexpr std::size_t numSprings = 3;

    // Sizes the delay lines for the rate and clears all audio state. A pending kick and the noise
    // sequence survive.
    void prepare (double newSampleRate);

    // Takes a pending kick, then adds n samples of wet signal into left and right. Before the first
    // prepare nothing is added.
    void process (const float* send, float* left, float* right, int n, float dwell, float tone, float mix);

    // Whether a block whose send is silent, with no knock ringing and a tank that holds only zeros,
    // leaves out the per-sample work: its wet output would be exactly zero. Only the tests turn it
    // off, to compare.
    bool skipWhenSilent = true;
    // Whether the last block was such a silent one.
    bool isIdle() const noexcept { return idle; }

    // The vector unit whose clone of the tank runs: the widest the processor has. Only the tests
    // choose another, to compare.
    VectorUnit vectorUnit = engineVectorUnit();

    // Shake strength stored by the desk (every store replaces the last), exchanged with 0 by the
    // audio thread once per block; 0 when none is pending.
    std::atomic<float> kick { 0.0f };

private:
    static constexpr int numSections = 18;
    static constexpr int maxAllpassLength = 8;
    // The send's saturation and the springs' wobbling delay times are worked out for up to this many
    // samples at a time, in loops the compiler can vectorize.
    static constexpr int chunkSize = 64;

    struct Spring
    {
        std::vector<float> delayLine;
        int writeIndex = 0;
        float delaySamples = 0.0f;
        float feedback = 0.0f;
        float damped = 0.0f; // low-passed delay output, fed back
        float lfoPhase = 0.0f;
        float lfoRate = 0.0f;
    };

    struct Block;
    // The wet signal of a block that is not silent, the kernel of the tank's clones; `paired` runs
    // two samples' dispersion rows as one vector, for units 256 bits wide.
    template <bool paired>
    void render (const Block& block, const float* send, float* left, float* right, int n);
    void takeKick();
    struct Knock;
    // Whether a knock's burst is still heard.
    bool knocking() const noexcept;
    void stepKnock (Knock& knock, float shakeDecay, float thumpDecay, float thumpStep) noexcept;
    void addKnock (const Knock& knock, float* t) noexcept;
    // With the input silent: whether the tank holds nothing but zeros, once a tail that has died
    // away below inaudible is cleared. The delay lines are looked at only when the small state has
    // died away, and not again until a block has run.
    bool tankSilent();
    template <bool paired>
    void disperse (std::array<float, 4>* rows, int n);
    template <std::size_t count, bool paired>
    void disperseSideBySide (std::array<float, 4>* rows);
    // A silent block: the wobble and the ring positions move on as the samples would move them.
    void passSilentBlock (float* left, float* right, int n, const std::array<float, numSprings>& lfoIncrements);
    // Empties the springs and the filters and rewinds the rings; the kick's burst and the wobble run on.
    void clearMemory();
    // Empties them where they stand: the read positions, on which the delay reads' rounding
    // depends, stay.
    void silenceMemory();

    double sampleRate = 48000.0;
    std::array<Spring, numSprings> springs;
    // Delay memories of the dispersion all-passes, [section][slot][spring]; the first allpassLength
    // slots of each are used. The springs sit side by side (the fourth lane stays silent), so one
    // vector operation runs a section of all three.
    alignas (16) std::array<std::array<std::array<float, 4>, maxAllpassLength>, numSections> allpass {};
    int allpassLength = 6;
    int allpassIndex = 0; // shared by every all-pass, so each section costs one read and one write
    float shake = 0.0f;
    float thumpPhase = 0.0f;
    float thump = 0.0f;
    float inputLp = 0.0f;
    std::array<float, 2> toneLp {};
    std::array<float, 2> lowCutLp {};
    XorShift32 shakeNoise { 0x9e3779b9u };
    bool silentSinceCleared = true; // the memory was cleared and no block has run since
    bool idle = false;
};
} // namespace Studio

// The tape's playback: the motion of the tape (easing toward the transport's speed, the ends and the
// counter mark), wow and flutter, the reads of the four tracks, head wear, hiss, crosstalk and
// dropouts, block by block in chunks; and the noise they draw.

#include "tape/TapeInternal.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace Studio
{
using namespace TapeInternal;

namespace
{
// sin (2 pi phase) of an oscillator advancing by `step` cycles per sample, kept by rotation.
struct Rotor
{
    Rotor (double phase, double step)
        : sine (std::sin (twoPi * phase)), cosine (std::cos (twoPi * phase)),
          stepSine (std::sin (twoPi * step)), stepCosine (std::cos (twoPi * step)) {}

    void advance() noexcept
    {
        const double s = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = s;
    }

    double sine, cosine, stepSine, stepCosine;
};

// The 40 ms tape cell (960 tape samples) at a position.
uint64_t cellAt (double position) noexcept
{
    return (uint64_t) std::floor (std::max (0.0, position) / 960.0);
}

// Dropout level of the 40 ms tape cell under the head: the same stretch of tape always drops out
// the same way.
float dropoutLevel (uint64_t cell, float probability) noexcept
{
    uint64_t h = cell * 2654435761ull + 17ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    const auto u = (float) (h & 0xFFFFu);
    if (probability > u / 65536.0f)
        return (float) ((h >> 16) & 0xFFFFu) * 0.5f / 65536.0f + 0.25f;
    return 1.0f;
}

// The dropout level of the cell under the heads. The cell changes only every 960 tape samples:
// while the position stays clear of the cell's edges (by far more than the rounding of the
// division) it is the same cell, and the level need not be looked up again.
struct DropoutCell
{
    DropoutCell (double position, float dropoutChance)
        : chance (dropoutChance), cell (cellAt (position)), level (dropoutLevel (cell, chance))
    {
        setBounds();
    }

    // Once the position has left the current cell, the level of the cell now under the heads.
    forcedinline void follow (double position) noexcept
    {
        if (position >= low && position < high)
            return;
        const auto now = cellAt (position);
        if (now != cell)
        {
            cell = now;
            level = dropoutLevel (cell, chance);
        }
        setBounds();
    }

    void setBounds() noexcept
    {
        // Positions before the start count as the first cell.
        low = cell == 0 ? -std::numeric_limits<double>::infinity() : (double) cell * 960.0 + 0.01;
        high = (double) (cell + 1) * 960.0 - 0.01;
    }

    float chance;
    uint64_t cell;
    float level;
    double low = 0.0, high = -1.0;
};

// Four-point Catmull-Rom through a b c d at t (0..1 between b and c), on one track's samples or on
// all four tracks side by side.
template <typename V>
V catmullRom (V a, V b, V c, V d, V t) noexcept
{
    return (((0.5f * (d - a) + 1.5f * (b - c)) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t + 0.5f * (c - a)) * t + b;
}

// The read at sample n + t of one track; samples outside the track (or of a missing track) are silence.
float readTrack (const int16_t* x, int64_t n, float t) noexcept
{
    const auto at = [x] (int64_t j) {
        return (x != nullptr && j >= 0 && j < TapeDeck::trackLength) ? x[j] * sampleScale : 0.0f;
    };
    if (x != nullptr && n >= 1 && n + 2 < TapeDeck::trackLength)
        return catmullRom (x[n - 1] * sampleScale, x[n] * sampleScale, x[n + 1] * sampleScale, x[n + 2] * sampleScale, t);
    return catmullRom (at (n - 1), at (n), at (n + 1), at (n + 2), t);
}

// The head-wear filter of one track: its low-pass section twice over, the states held across the
// four tracks ([state][track]) so that the same step can run on all four at once.
float wearFilter (const float* c, float (&wear)[4][4], int k, float x) noexcept
{
    return runCascade (c, wear[0][k], wear[1][k], wear[2][k], wear[3][k], x);
}

// The four points around sample n of each track, as four lanes of tracks: a, b, c, d.
void gatherPoints (const int16_t* const* track, int64_t n, FloatLanes (&point)[4]) noexcept
{
    for (int k = 0; k < numTracks; ++k)
        point[k] = loadShortsAsFloats (track[k] + n - 1) * sampleScale;
    transpose (point[0], point[1], point[2], point[3]);
}

// All ones in the lane of each track that plays, zeros in those silent (bit k of `silent` set).
inline IntLanes playingLanes (unsigned silent) noexcept
{
    const IntLanes bit { 1, 2, 4, 8 };
    return ((IntLanes {} + (int) silent) & bit) == 0;
}

// The noise generator is linear in the bits of its state, so its state eight draws on is a fixed
// mix of the bits it has now: per byte of the state, a table of what that byte's bits become. With
// it the next group of eight draws can start before the eight steps in between are done.
struct NoiseJump
{
    static constexpr int steps = 8;

    NoiseJump()
    {
        for (int byte = 0; byte < 4; ++byte)
            for (uint32_t value = 0; value < 256; ++value)
            {
                uint32_t mixed = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (((value >> bit) & 1u) != 0)
                        mixed ^= after (1u << (8 * byte + bit));
                table[byte][value] = mixed;
            }
    }

    static uint32_t after (uint32_t state) noexcept
    {
        XorShift32 generator { state };
        for (int i = 0; i < steps; ++i)
            generator.next();
        return generator.state;
    }

    uint32_t operator() (uint32_t state) const noexcept
    {
        return table[0][state & 255u] ^ table[1][(state >> 8) & 255u] ^ table[2][(state >> 16) & 255u] ^ table[3][state >> 24];
    }

    uint32_t table[4][256] {};
};

const NoiseJump noiseJump;
} // namespace

// One block's constants, and the working copies of the motion's and the hiss's memories its chunks share.
struct TapeDeck::BlockPlan
{
    forcedinline BlockPlan (const TapeDeck& deck, const TapeSettings& settings)
        : playSpeed (deck.tapeStep * (1.0 + 0.1 * limited (settings.pitch, -1.0, 1.0))),
          wowAmount (0.008 * limited (settings.wow, 0.0, 1.0)),
          flutterAmount (0.003 * limited (settings.flutter, 0.0, 1.0)),
          hissScale (hissGain (settings) * 1.7f),
          crosstalk (settings.crosstalk >= 0.0f ? 0.002f + 0.03f * std::pow (std::min (settings.crosstalk, 1.0f), 1.5f)
                                                : 0.002f),
          cSlow (easing (0.3, deck.hostRate)),
          cFast (easing (0.04, deck.hostRate)),
          cContact (easing (0.005, deck.hostRate)),
          cDropout (easing (0.002, deck.hostRate)),
          cFlutter (easing (1.0 / (twoPi * 20.0), deck.hostRate)),
          cHiss (easing (1.0 / (twoPi * 800.0), deck.hostRate)),
          wowStepA (0.55 / deck.hostRate),
          wowStepB (0.83 / deck.hostRate),
          flutterStep (7.3 / deck.hostRate),
          wowDepthStep (1.0 / (2.0 * deck.hostRate)),
          // Commands arrive only between blocks and within a block the tape can only stop, so a
          // block that does not begin playing or recording never hears the wobble.
          wobbleHeard ((wowAmount > 0.0 || flutterAmount > 0.0)
                       && (deck.transport == TransportState::Playing || deck.transport == TransportState::Recording)),
          // The three oscillators' sines are rotated sample by sample from their exact values at the
          // start of the block rather than recomputed: the same wobble to rounding, at a fraction of
          // the cost. A block that does not hear the wobble need not rotate it.
          wowA (wobbleHeard ? deck.wowPhaseA : 0.0, wowStepA),
          wowB (wobbleHeard ? deck.wowPhaseB : 0.0, wowStepB),
          flutterSine (wobbleHeard ? deck.flutterPhase : 0.0, flutterStep),
          dropout (deck.position, 0.05f * settings.dropouts * settings.dropouts)
    {
        std::copy (std::begin (deck.hissState), std::end (deck.hissState), hissMemory);
    }

    // Hiss level from the setting, 15 dB lower with noise reduction.
    static float hissGain (const TapeSettings& settings) noexcept
    {
        if (! (settings.hiss > 0.0f))
            return 0.0f;
        const float level = 30.0f * std::min (settings.hiss, 1.0f) - 72.0f - (settings.noiseReduction ? 15.0f : 0.0f);
        return level > -100.0f ? std::pow (10.0f, level / 20.0f) : 0.0f;
    }

    const double playSpeed, wowAmount, flutterAmount;
    const float hissScale, crosstalk;
    const float cSlow, cFast, cContact, cDropout, cFlutter, cHiss;
    const double wowStepA, wowStepB, flutterStep, wowDepthStep;
    const bool wobbleHeard;
    Rotor wowA, wowB, flutterSine;
    DropoutCell dropout;
    float hissMemory[numTracks] {};
};

// What the read phase works with: the tracks, and a working copy of the head-wear filter.
struct TapeDeck::Heads
{
    explicit Heads (const TapeDeck& deck)
    {
        for (int k = 0; k < numTracks; ++k)
        {
            track[k] = deck.tracks[(size_t) k].get();
            allTracks = allTracks && track[k] != nullptr;
            for (int j = 0; j < 4; ++j)
                wear[j][k] = deck.wearFilterState[k][j];
        }
        std::copy (std::begin (deck.wearCoeffs), std::end (deck.wearCoeffs), wearCoeffs);
    }

    const int16_t* track[numTracks] {};
    bool allTracks = true;
    float wearCoeffs[5] {};
    float wear[4][4] {};  // [state][track], so that a step runs on the four tracks at once
};

// Up to `capacity` samples of a block on their way through the three phases: the motion, the gate
// and the noise of every sample (a serial recurrence), then the four tracks' reads and filters,
// then the mix.
struct TapeDeck::Chunk
{
    static constexpr int capacity = 64;

    int start = 0, length = 0;
    bool moved = false;  // the position changed within the chunk
    // Per sample the tracks silent under the record write (bit k for track k), and whether any is,
    // and whether the same ones are throughout.
    uint8_t silent[capacity];
    bool anySilent = false, sameSilence = true;
    int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();
    int64_t index[capacity];
    float fraction[capacity], gate[capacity], hiss[capacity][numTracks], worn[capacity][numTracks];

    // The noise generator's values for the chunk, drawn ahead in the order the samples take them: per
    // sample at most one for the wow, one for the flutter and one per track for the hiss.
    static constexpr int maxDraws = capacity * (2 + numTracks);
    uint32_t draws[maxDraws];
    int drawn = 0, used = 0;

    // As XorShift32::signedFull reads a draw.
    forcedinline float nextDraw() noexcept { return (float) (int32_t) draws[used++] * (1.0f / 2147483648.0f); }
};

// The record write as the playback sees it ahead of time. The write runs after the playback of the
// same block, so a read near the record head would hear fresh tape only where an earlier block had
// written it, and so differ with the block size. Instead, a track is silent in the playback (it reads
// nothing, and lends its neighbours no crosstalk) wherever the write may touch it: while its record
// envelope is above the write threshold, and after that until the heads have moved on past what it
// wrote. The envelopes and the write's reach are worked out on copies, sample by sample, exactly as
// recordBlock will work them, from the transport at the block's start (which can only stop within the
// block, so at worst this overstates the write). The live monitor carries what is being recorded.
struct TapeDeck::WriteReach
{
    WriteReach (const TapeDeck& deck, unsigned recordMask)
        : c (easing (0.005, deck.hostRate)), prev (deck.recordHead)
    {
        const bool writing = deck.transport == TransportState::Recording && ! deck.paused;
        for (int k = 0; k < numTracks; ++k)
        {
            target[k] = (writing && (recordMask & (1u << k)) != 0) ? 1.0f : 0.0f;
            gain[k] = deck.recordGain[k];
            front[k] = deck.writeFront[k];
            hasTape[k] = deck.tracks[(size_t) k] != nullptr;
            // A rising envelope above the threshold writes at every sample of the block; a falling one
            // below it, with the heads past its write, never writes again: only the others are followed
            // sample by sample.
            if (target[k] > 0.0f && gain[k] > writeThreshold)
                writingThroughout |= 1u << k;
            else if (target[k] > 0.0f || gain[k] > writeThreshold || front[k] >= 0)
                followed[numFollowed++] = k;
        }
    }

    // The highest tape index the write reaches at a sample moving from prev to pos, -1 for none.
    static int64_t reachAt (double prev, double pos, double speed) noexcept
    {
        if (! (speed > 0.0 && pos > prev))
            return -1;
        const auto last = std::min (floorToInt (pos), (int64_t) trackLength - 1);
        return last >= std::max ((int64_t) 0, floorToInt (prev) + 1) ? last : -1;
    }

    // The silent tracks at each sample of a chunk whose motion is done.
    forcedinline void follow (const TapeDeck& deck, Chunk& chunk) noexcept
    {
        chunk.anySilent = writingThroughout != 0;
        chunk.sameSilence = true;
        if (numFollowed == 0)
        {
            for (int j = 0; j < chunk.length; ++j)
                chunk.silent[j] = (uint8_t) writingThroughout;
            return;
        }

        for (int j = 0; j < chunk.length; ++j)
        {
            const double pos = deck.blockPositions[(size_t) (chunk.start + j)];
            const double speed = deck.blockSpeeds[(size_t) (chunk.start + j)];
            const auto reach = reachAt (prev, pos, speed);
            prev = pos;

            unsigned silent = writingThroughout;
            for (int i = 0; i < numFollowed; ++i)
            {
                const int k = followed[i];
                gain[k] += (target[k] - gain[k]) * c;
                if (gain[k] > writeThreshold)
                {
                    if (reach >= 0 && hasTape[k])
                        front[k] = reach;
                    silent |= 1u << k;
                }
                else if (front[k] >= 0)
                {
                    // The four points a read takes begin one sample behind the head.
                    if (speed < 0.0 || chunk.index[j] - 1 > front[k])
                        front[k] = -1;
                    else
                        silent |= 1u << k;
                }
            }
            chunk.silent[j] = (uint8_t) silent;
            chunk.anySilent = chunk.anySilent || silent != 0;
            chunk.sameSilence = chunk.sameSilence && silent == chunk.silent[0];
        }
    }

    // Keeps the fronts for the next block. A track written throughout has its front where the block's
    // last write reached.
    void store (TapeDeck& deck, int numSamples) const noexcept
    {
        std::copy (std::begin (front), std::end (front), deck.writeFront);
        for (int j = numSamples - 1; j >= 0 && writingThroughout != 0; --j)
        {
            const double before = j > 0 ? deck.blockPositions[(size_t) j - 1] : deck.recordHead;
            const auto reach = reachAt (before, deck.blockPositions[(size_t) j], deck.blockSpeeds[(size_t) j]);
            if (reach < 0)
                continue;
            for (int k = 0; k < numTracks; ++k)
                if (((writingThroughout >> k) & 1u) != 0 && hasTape[k])
                    deck.writeFront[k] = reach;
            break;
        }
    }

    const float c;
    double prev;
    float target[numTracks] {}, gain[numTracks] {};
    int64_t front[numTracks] {};
    bool hasTape[numTracks] {};
    unsigned writingThroughout = 0;
    int followed[numTracks] {};
    int numFollowed = 0;
};

void TapeDeck::process (float* const* playback, int numSamples, const TapeSettings& settings, unsigned recordMask)
{
    if (numSamples > 0 && blockPositions.size() < (size_t) numSamples)
    {
        blockPositions.resize ((size_t) numSamples);
        blockSpeeds.resize ((size_t) numSamples);
    }

    designWear (settings);
    BlockPlan plan (*this, settings);
    Heads heads (*this);
    WriteReach reach (*this, recordMask);
    Chunk chunk;
    for (chunk.start = 0; chunk.start < numSamples; chunk.start += Chunk::capacity)
    {
        chunk.length = std::min (Chunk::capacity, numSamples - chunk.start);
        moveChunk (plan, chunk);
        reach.follow (*this, chunk);
        readChunk (heads, chunk);
        mixChunk (plan, chunk, playback);
    }
    reach.store (*this, numSamples);

    for (int k = 0; k < numTracks; ++k)
    {
        for (int j = 0; j < 4; ++j)
            wearFilterState[k][j] = heads.wear[j][k];
        hissState[k] = plan.hissMemory[k];
    }

    // The tape itself holds only finite samples, but a playback memory that went bad would stay so.
    if (! allFinite (wearFilterState, hissState))
    {
        std::fill (&wearFilterState[0][0], &wearFilterState[0][0] + numTracks * 4, 0.0f);
        std::fill (std::begin (hissState), std::end (hissState), 0.0f);
        for (int k = 0; k < numTracks; ++k)
            silenceNonFinite (playback[k], numSamples);
    }
    publish();
}

// The head-wear low-pass, redesigned only when its cutoff has moved.
void TapeDeck::designWear (const TapeSettings& settings)
{
    const auto wearCutoff = (float) ((1.0 - 0.6 * limited (settings.wear, 0.0, 1.0)) * 12000.0);
    if (std::abs (wearCutoff - lastWear) > 0.5f)
    {
        lastWear = wearCutoff;
        designLowPass (wearCutoff, hostRate, wearCoeffs);
    }
}

// The phases of a chunk and the helpers of their per-sample loops are forced inline into process:
// as calls, the loops would keep the block's constants and memories in memory rather than registers.

// Wow and flutter run in every state, so their draws and phases never depend on the transport.
forcedinline void TapeDeck::advanceWobble (const BlockPlan& plan, Chunk& chunk) noexcept
{
    wowPhaseA += plan.wowStepA;
    if (wowPhaseA >= 1.0)
    {
        wowPhaseA -= 1.0;
        wowTarget = ((double) chunk.nextDraw() * 0.5 + 0.5) * 0.8 + 0.6;
    }
    wowPhaseB += plan.wowStepB;
    if (wowPhaseB >= 1.0)
        wowPhaseB -= 1.0;
    flutterPhase += plan.flutterStep;
    if (flutterPhase >= 1.0)
        flutterPhase -= 1.0;
    flutterNoise += (3.0f * chunk.nextDraw() - flutterNoise) * plan.cFlutter;
    wowDepth += (wowTarget - wowDepth) * plan.wowDepthStep;
}

// White noise minus its 800 Hz low-passed part, per track in track order.
forcedinline void TapeDeck::drawHiss (BlockPlan& plan, Chunk& chunk, float* out) noexcept
{
    float r[numTracks];
    for (int k = 0; k < numTracks; ++k)
        r[k] = chunk.nextDraw();
    for (int k = 0; k < numTracks; ++k)
    {
        plan.hissMemory[k] += (r[k] - plan.hissMemory[k]) * plan.cHiss;
        out[k] = (r[k] - plan.hissMemory[k]) * plan.hissScale;
    }
}

forcedinline void TapeDeck::moveChunk (BlockPlan& plan, Chunk& chunk) noexcept
{
    chunk.moved = false;
    chunk.lowest = std::numeric_limits<int64_t>::max();
    chunk.highest = std::numeric_limits<int64_t>::min();

    // A tape at rest stays where it is for the whole chunk, as commands arrive only between
    // blocks: stopped, or paused, with its speed run down below a tenth of nominal speed (the
    // heads are off) and too small to move the position, clear of the end. Its speed then only
    // eases on toward zero, and the rest of the motion changes nothing.
    const bool resting = transport == TransportState::Stopped
                         || ((transport == TransportState::Playing || transport == TransportState::Recording) && paused);
    const bool atRest = resting && position < tapeEnd && std::abs (speed) <= 0.1 * tapeStep
                        && (speed == 0.0
                            || (position > 0.0 && position + 2.0 * std::abs (speed) == position
                                && ! (plan.wobbleHeard && transport != TransportState::Stopped)));

    // Five draws per sample, and the wow's at each turn of its phase: at most one per sample, and
    // within the chunk no more turns than its whole steps plus one.
    const int wowTurns = std::min (chunk.length, (int) ((double) chunk.length * plan.wowStepA) + 1);
    chunk.drawn = (1 + numTracks) * chunk.length + wowTurns;
    chunk.used = 0;
    drawNoise (noise, chunk.draws, chunk.drawn);

    if (atRest)
        holdChunk (plan, chunk);
    else
        windChunk (plan, chunk);

    if (chunk.used > 0)
        noise.state = chunk.draws[chunk.used - 1]; // the generator's state is its last value
}

forcedinline void TapeDeck::holdChunk (BlockPlan& plan, Chunk& chunk) noexcept
{
    plan.dropout.follow (position);
    const auto n = (int64_t) position;
    chunk.lowest = chunk.highest = n;
    const int start = chunk.start, length = chunk.length;
    std::fill (blockPositions.begin() + start, blockPositions.begin() + start + length, position);
    std::fill (chunk.index, chunk.index + length, n);
    std::fill (chunk.fraction, chunk.fraction + length, (float) (position - (double) n));

    // Once the head gate and the dropout gain have settled, neither moves again.
    const float cellLevel = plan.dropout.level;
    const bool gateSettled = settled (headContact, 0.0f, plan.cContact) && settled (dropoutGain, cellLevel, plan.cDropout);
    const double cFast = plan.cFast; // widened once rather than in every step
    for (int j = 0; j < length; ++j)
    {
        speed += cFast * (0.0 - speed);
        blockSpeeds[(size_t) (start + j)] = speed;
        advanceWobble (plan, chunk);
        if (! gateSettled)
        {
            headContact += (0.0f - headContact) * plan.cContact;
            dropoutGain += (cellLevel - dropoutGain) * plan.cDropout;
        }
        chunk.gate[j] = headContact * dropoutGain;
        drawHiss (plan, chunk, chunk.hiss[j]);
    }
}

forcedinline void TapeDeck::windChunk (BlockPlan& plan, Chunk& chunk) noexcept
{
    const int start = chunk.start, length = chunk.length;
    const double chunkStart = position;
    bool moved = false;
    int64_t lowest = chunk.lowest, highest = chunk.highest;
    for (int j = 0; j < length; ++j)
    {
        const TransportState state = transport;

        // Motion: ease toward the state's speed.
        double target = 0.0;
        if (state == TransportState::Playing || state == TransportState::Recording)
            target = paused ? 0.0 : plan.playSpeed;
        else if (state == TransportState::FastForwarding)
            target = 30.0 * tapeStep;
        else if (state == TransportState::Rewinding)
            target = -30.0 * tapeStep;
        const bool winding = state == TransportState::FastForwarding || state == TransportState::Rewinding;
        const float coefficient = (winding || std::abs (speed) > 2.0 * tapeStep) ? plan.cSlow : plan.cFast;
        speed += coefficient * (target - speed);

        advanceWobble (plan, chunk);

        double v = speed;
        if (plan.wobbleHeard)
        {
            plan.wowA.advance();
            plan.wowB.advance();
            plan.flutterSine.advance();
            if (state == TransportState::Playing || state == TransportState::Recording)
            {
                const double f = 1.0
                                 + (0.6 * plan.wowA.sine + 0.4 * plan.wowB.sine) * wowDepth * plan.wowAmount
                                 + (0.7 * plan.flutterSine.sine + 0.5 * (double) flutterNoise) * plan.flutterAmount;
                v = speed * f;
            }
        }
        position += v;

        // The two ends of the tape, then the counter mark while locating.
        bool halt = false;
        if (v < 0.0 && position <= 0.0)
        {
            position = 0.0;
            halt = true;
        }
        else if (position >= tapeEnd)
        {
            position = tapeEnd;
            halt = true;
        }
        else if (locating
                 && ((state == TransportState::FastForwarding && position >= counterZero)
                     || (state == TransportState::Rewinding && position <= counterZero)))
        {
            position = counterZero;
            halt = true;
        }
        if (halt)
        {
            speed = 0.0;
            stop();
        }

        blockPositions[(size_t) (start + j)] = position;
        blockSpeeds[(size_t) (start + j)] = v;
        moved = moved || position != chunkStart;

        // The heads lift off the tape while it winds; otherwise the tape is heard while it
        // moves faster than a tenth of nominal speed.
        const float contactTarget = (! winding && std::abs (speed) > 0.1 * tapeStep) ? 1.0f : 0.0f;
        headContact += (contactTarget - headContact) * plan.cContact;
        plan.dropout.follow (position);
        dropoutGain += (plan.dropout.level - dropoutGain) * plan.cDropout;
        chunk.gate[j] = headContact * dropoutGain;

        const auto n = (int64_t) position;
        chunk.index[j] = n;
        lowest = std::min (lowest, n);
        highest = std::max (highest, n);
        chunk.fraction[j] = (float) (position - (double) n);

        drawHiss (plan, chunk, chunk.hiss[j]);
    }
    chunk.moved = moved;
    chunk.lowest = lowest;
    chunk.highest = highest;
}

// Reads and head wear.
forcedinline void TapeDeck::readChunk (Heads& heads, Chunk& chunk) noexcept
{
    const float* c = heads.wearCoeffs;

    // A track under the record write reads silence (WriteReach).
    const auto read = [&heads, &chunk] (int k, int j) {
        return (chunk.anySilent && ((chunk.silent[j] >> k) & 1u) != 0)
                   ? 0.0f
                   : readTrack (heads.track[k], chunk.index[j], chunk.fraction[j]);
    };

    // A tape standing still feeds the filters a constant; once they have settled on it (one more
    // step changes nothing) every further step gives the same value.
    if (! chunk.moved && chunk.sameSilence)
    {
        float probe[4][4], out[numTracks];
        std::memcpy (probe, heads.wear, sizeof (probe));
        for (int k = 0; k < numTracks; ++k)
            out[k] = wearFilter (c, probe, k, read (k, 0));
        if (std::memcmp (probe, heads.wear, sizeof (probe)) == 0)
        {
            for (int j = 0; j < chunk.length; ++j)
                std::copy (out, out + numTracks, chunk.worn[j]);
            return;
        }
    }

    // Reads whose four points all lie on the tape need no bounds checks: all four tracks at once.
    if (heads.allTracks && chunk.lowest >= 1 && chunk.highest + 2 < trackLength)
    {
        const FloatLanes lanes[5] = { broadcast (c[0]), broadcast (c[1]), broadcast (c[2]), broadcast (c[3]), broadcast (c[4]) };
        FloatLanes w0 = loadLanes<FloatLanes> (heads.wear[0]), w1 = loadLanes<FloatLanes> (heads.wear[1]),
                   w2 = loadLanes<FloatLanes> (heads.wear[2]), w3 = loadLanes<FloatLanes> (heads.wear[3]);
        const IntLanes steadyLanes = chunk.anySilent ? playingLanes (chunk.silent[0]) : IntLanes {};
        for (int j = 0; j < chunk.length; ++j)
        {
            FloatLanes p[4];
            gatherPoints (heads.track, chunk.index[j], p);
            FloatLanes x = catmullRom (p[0], p[1], p[2], p[3], broadcast (chunk.fraction[j]));
            if (chunk.anySilent)
                x = keepWhere (chunk.sameSilence ? steadyLanes : playingLanes (chunk.silent[j]), x);
            storeLanes (chunk.worn[j], runCascade (lanes, w0, w1, w2, w3, x));
        }
        storeLanes (heads.wear[0], w0);
        storeLanes (heads.wear[1], w1);
        storeLanes (heads.wear[2], w2);
        storeLanes (heads.wear[3], w3);
        return;
    }

    for (int j = 0; j < chunk.length; ++j)
        for (int k = 0; k < numTracks; ++k)
            chunk.worn[j][k] = wearFilter (c, heads.wear, k, read (k, j));
}

// Crosstalk from the neighbouring tracks, hiss and the gate.
forcedinline void TapeDeck::mixChunk (const BlockPlan& plan, const Chunk& chunk, float* const* playback) noexcept
{
    const float crosstalk = plan.crosstalk;
    float* out0 = playback[0] + chunk.start;
    float* out1 = playback[1] + chunk.start;
    float* out2 = playback[2] + chunk.start;
    float* out3 = playback[3] + chunk.start;
    for (int j = 0; j < chunk.length; ++j)
    {
        const float* w = chunk.worn[j];
        const float* h = chunk.hiss[j];
        const float g = chunk.gate[j];
        out0[j] = (w[0] + crosstalk * w[1] + h[0]) * g;
        out1[j] = (w[1] + crosstalk * (w[0] + w[2]) + h[1]) * g;
        out2[j] = (w[2] + crosstalk * (w[1] + w[3]) + h[2]) * g;
        out3[j] = (w[3] + crosstalk * w[2] + h[3]) * g;
    }
}

// Groups of eight: each group's steps start from a state the jump table gives, so the groups do not
// wait on one another.
void TapeDeck::drawNoise (XorShift32& generator, uint32_t* out, int count) noexcept
{
    uint32_t start = generator.state;
    int i = 0;
    // Four groups side by side, one per lane, each taking the generator's own steps; the lanes'
    // values are then turned around into each group's eight in a row.
    constexpr int lanes = 4;
    for (; i + lanes * NoiseJump::steps <= count; i += lanes * NoiseJump::steps)
    {
        UintLanes x;
        for (int g = 0; g < lanes; ++g)
        {
            x[g] = start;
            start = noiseJump (start);
        }
        UintLanes step[NoiseJump::steps];
        for (auto& values : step)
            values = x = XorShift32::step (x);
        transpose (step[0], step[1], step[2], step[3]);
        transpose (step[4], step[5], step[6], step[7]);
        for (int g = 0; g < lanes; ++g)
        {
            storeLanes (out + i + g * NoiseJump::steps, step[g]);
            storeLanes (out + i + g * NoiseJump::steps + 4, step[4 + g]);
        }
    }
    for (; i + NoiseJump::steps <= count; i += NoiseJump::steps)
    {
        XorShift32 group { start };
        for (int k = 0; k < NoiseJump::steps; ++k)
            out[i + k] = group.next();
        start = noiseJump (start);
    }
    generator.state = start;
    for (; i < count; ++i)
        out[i] = generator.next();
}
} // namespace Studio

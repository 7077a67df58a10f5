#include "tape/TapeDeck.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define STUDIO_TAPE_SSE 1
#else
 #define STUDIO_TAPE_SSE 0
#endif

namespace Studio
{
namespace
{
constexpr float sampleScale = 1.0f / 32767.0f;

enum : int
{
    stopped = (int) TransportState::Stopped,
    playing = (int) TransportState::Playing,
    recording = (int) TransportState::Recording,
    fastForwarding = (int) TransportState::FastForwarding,
    rewinding = (int) TransportState::Rewinding
};

// A setting limited to lo..hi; one that is not a number counts as 0.
double limited (float value, double lo, double hi) noexcept
{
    return std::isnan (value) ? 0.0 : juce::jlimit (lo, hi, (double) value);
}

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

// Four-point Catmull-Rom read at sample n + t; samples outside the track (or of a missing track)
// are silence.
float readTrack (const int16_t* x, int64_t n, float t) noexcept
{
    float a, b, c, d;
    if (x != nullptr && n >= 1 && n + 2 < TapeDeck::trackLength)
    {
        a = x[n - 1] * sampleScale;
        b = x[n] * sampleScale;
        c = x[n + 1] * sampleScale;
        d = x[n + 2] * sampleScale;
    }
    else
    {
        const auto at = [x] (int64_t j) {
            return (x != nullptr && j >= 0 && j < TapeDeck::trackLength) ? x[j] * sampleScale : 0.0f;
        };
        a = at (n - 1);
        b = at (n);
        c = at (n + 1);
        d = at (n + 2);
    }
    return (((0.5f * (d - a) + 1.5f * (b - c)) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t + 0.5f * (c - a)) * t + b;
}

// floor for tape positions, without the library call.
int64_t floorToInt (double x) noexcept
{
    const auto i = (int64_t) x;
    return (double) i > x ? i - 1 : i;
}

// Stores a level as a tape sample: limited to full scale, never -32768; a NaN stores silence.
int16_t toTapeSample (float v) noexcept
{
    if (std::isnan (v))
        return 0;
    if (v < -1.0f)
        return -32767;
    // Adding and taking away 1.5 x 2^23 rounds a float below 2^22 in magnitude to the nearest
    // integer, ties to even, as lrint does, without the library call.
    constexpr float roundingShift = 12582912.0f;
    const float scaled = std::min (v, 1.0f) * 32767.0f;
    return (int16_t) (int) ((scaled + roundingShift) - roundingShift);
}
} // namespace

TapeDeck::TapeDeck()
{
    blank();
}

void TapeDeck::blank()
{
    // The tracks are zeroed in place: the audio thread may read them as soon as the lock is free
    // again, so a track must never be left without memory. Only a missing track is allocated
    // (fresh memory from calloc is already zero).
    for (auto& track : tracks)
    {
        if (track == nullptr)
            track.calloc ((size_t) trackLength);
        else
            std::memset (track.get(), 0, sizeof (int16_t) * (size_t) trackLength);
    }
    recordedLength.exchange (0);
}

void TapeDeck::stop() noexcept
{
    transport = stopped;
    paused = false;
    locating = false;
}

void TapeDeck::prepare (double newHostRate, int blockSize)
{
    hostRate = newHostRate > 0.0 ? newHostRate : 48000.0;
    tapeStep = tapeRate / hostRate;
    const auto size = (size_t) std::max (blockSize, 512);
    blockPositions.assign (size, 0.0);
    blockSpeeds.assign (size, 0.0);
    designLowPass (10000.0, hostRate, recordCoeffs);
    lastWear = -1.0f;
    speed = 0.0;
    std::fill (std::begin (recordGain), std::end (recordGain), 0.0f);
    std::fill (std::begin (lastWritten), std::end (lastWritten), 0.0f);
    std::fill (std::begin (hissState), std::end (hissState), 0.0f);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            recordFilterState[k][j] = wearFilterState[k][j] = 0.0f;
    headContact = 0.0f;
    dropoutGain = 1.0f;
}

void TapeDeck::handleCommand (int command) noexcept
{
    const auto enter = [this] (int state) {
        transport = state;
        paused = false;
        locating = false;
    };

    switch (command)
    {
        case TapeCommand::Play:        enter (playing); break;
        case TapeCommand::Record:      enter (recording); break;
        case TapeCommand::Stop:        enter (stopped); break;
        case TapeCommand::FastForward: enter (fastForwarding); break;
        case TapeCommand::Rewind:      enter (rewinding); break;
        case TapeCommand::Pause:
            if (transport == playing || transport == recording)
                paused = ! paused;
            break;
        case TapeCommand::ReturnToZero:
            if (std::abs (position - counterZero) < 1.0)
            {
                enter (stopped);
            }
            else
            {
                enter (position > counterZero ? rewinding : fastForwarding);
                locating = true;
            }
            break;
        case TapeCommand::ResetCounter: counterZero = position; break;
        default: break;
    }
}

void TapeDeck::process (float* const* playback, int numSamples, const TapeSettings& settings)
{
    if (numSamples > 0 && blockPositions.size() < (size_t) numSamples)
    {
        blockPositions.resize ((size_t) numSamples);
        blockSpeeds.resize ((size_t) numSamples);
    }

    const double playSpeed = tapeStep * (1.0 + 0.1 * limited (settings.pitch, -1.0, 1.0));

    const auto wearCutoff = (float) ((1.0 - 0.6 * limited (settings.wear, 0.0, 1.0)) * 12000.0);
    if (std::abs (wearCutoff - lastWear) > 0.5f)
    {
        lastWear = wearCutoff;
        designLowPass (wearCutoff, hostRate, wearCoeffs);
    }

    const double wowAmount = 0.008 * limited (settings.wow, 0.0, 1.0);
    const double flutterAmount = 0.003 * limited (settings.flutter, 0.0, 1.0);

    float hissGain = 0.0f;
    if (settings.hiss > 0.0f)
    {
        const float level = 30.0f * std::min (settings.hiss, 1.0f) - 72.0f - (settings.noiseReduction ? 15.0f : 0.0f);
        hissGain = level > -100.0f ? std::pow (10.0f, level / 20.0f) : 0.0f;
    }
    const float hissScale = hissGain * 1.7f;

    const float crosstalk = settings.crosstalk >= 0.0f
                                ? 0.002f + 0.03f * std::pow (std::min (settings.crosstalk, 1.0f), 1.5f)
                                : 0.002f;
    const float dropoutChance = 0.05f * settings.dropouts * settings.dropouts;

    const float cSlow = easing (0.3, hostRate);
    const float cFast = easing (0.04, hostRate);
    const float cContact = easing (0.005, hostRate);
    const float cDropout = easing (0.002, hostRate);
    const float cFlutter = easing (1.0 / (twoPi * 20.0), hostRate);
    const float cHiss = easing (1.0 / (twoPi * 800.0), hostRate);
    const double wowStepA = 0.55 / hostRate, wowStepB = 0.83 / hostRate, flutterStep = 7.3 / hostRate;
    // The three oscillators' sines are rotated sample by sample from their exact values at the
    // start of the block rather than recomputed: the same wobble to rounding, at a fraction of the cost.
    // Commands arrive only between blocks and within a block the tape can only stop, so a block
    // that does not begin playing or recording never hears the wobble and need not rotate it.
    const bool wobbleHeard = (wowAmount > 0.0 || flutterAmount > 0.0) && (transport == playing || transport == recording);
    Rotor wowA (wobbleHeard ? wowPhaseA : 0.0, wowStepA), wowB (wobbleHeard ? wowPhaseB : 0.0, wowStepB),
        flutterSine (wobbleHeard ? flutterPhase : 0.0, flutterStep);
    const double wowDepthStep = 1.0 / (2.0 * hostRate);

    // The tape cell under the head changes only every 960 tape samples: while the position stays
    // clear of the cell's edges (by far more than the rounding of the division) it is the same cell.
    uint64_t levelCell = cellAt (position);
    float cellLevel = dropoutLevel (levelCell, dropoutChance);
    double cellLow = 0.0, cellHigh = -1.0;
    const auto setCellBounds = [&] {
        // Positions before the start count as the first cell.
        cellLow = levelCell == 0 ? -std::numeric_limits<double>::infinity() : (double) levelCell * 960.0 + 0.01;
        cellHigh = (double) (levelCell + 1) * 960.0 - 0.01;
    };
    setCellBounds();
    // Once the position has left the current cell, the level of the cell now under the heads.
    const auto followCell = [&] {
        if (position >= cellLow && position < cellHigh)
            return;
        const auto cell = cellAt (position);
        if (cell != levelCell)
        {
            levelCell = cell;
            cellLevel = dropoutLevel (cell, dropoutChance);
        }
        setCellBounds();
    };

    const int16_t* track[4] = { tracks[0].get(), tracks[1].get(), tracks[2].get(), tracks[3].get() };
    const bool allTracks = track[0] != nullptr && track[1] != nullptr && track[2] != nullptr && track[3] != nullptr;
    const float c0 = wearCoeffs[0], c1 = wearCoeffs[1], c2 = wearCoeffs[2], c3 = wearCoeffs[3], c4 = wearCoeffs[4];

    // Filter and hiss states are held across the four tracks ([state][track]) so that each step
    // runs on the four tracks at once.
    float wear[4][4], hissMemory[4];
    for (int k = 0; k < 4; ++k)
    {
        for (int j = 0; j < 4; ++j)
            wear[j][k] = wearFilterState[k][j];
        hissMemory[k] = hissState[k];
    }

    // Wow and flutter run in every state, so their draws and phases never depend on the transport.
    const auto advanceWobble = [&] {
        wowPhaseA += wowStepA;
        if (wowPhaseA >= 1.0)
        {
            wowPhaseA -= 1.0;
            wowTarget = ((double) noise.signedFull() * 0.5 + 0.5) * 0.8 + 0.6;
        }
        wowPhaseB += wowStepB;
        if (wowPhaseB >= 1.0)
            wowPhaseB -= 1.0;
        flutterPhase += flutterStep;
        if (flutterPhase >= 1.0)
            flutterPhase -= 1.0;
        flutterNoise += (3.0f * noise.signedFull() - flutterNoise) * cFlutter;
        wowDepth += (wowTarget - wowDepth) * wowDepthStep;
    };

    // White noise minus its 800 Hz low-passed part, per track in track order.
    const auto drawHiss = [&] (float* out) {
        float r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = noise.signedFull();
        for (int k = 0; k < 4; ++k)
        {
            hissMemory[k] += (r[k] - hissMemory[k]) * cHiss;
            out[k] = (r[k] - hissMemory[k]) * hissScale;
        }
    };

    // The block runs in chunks: first the motion, the gate and the noise of every sample of the
    // chunk (a serial recurrence), then the four tracks' reads and filters, then the mix.
    constexpr int chunkSize = 64;
    int64_t index[chunkSize];
    float fraction[chunkSize], gate[chunkSize], hiss[chunkSize][4], worn[chunkSize][4];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - start);
        const double chunkStart = position;
        bool moved = false;
        int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();

        // A tape at rest stays where it is for the whole chunk, as commands arrive only between
        // blocks: stopped, or paused, with its speed run down below a tenth of nominal speed (the
        // heads are off) and too small to move the position, clear of the end. Its speed then only
        // eases on toward zero, and the rest of the motion changes nothing.
        const bool resting = transport == stopped || ((transport == playing || transport == recording) && paused);
        const bool atRest = resting && position < tapeEnd && std::abs (speed) <= 0.1 * tapeStep
                            && (speed == 0.0
                                || (position > 0.0 && position + 2.0 * std::abs (speed) == position
                                    && ! (wobbleHeard && transport != stopped)));
        if (atRest)
        {
            followCell();
            const auto n = (int64_t) position;
            lowest = highest = n;
            std::fill (blockPositions.begin() + start, blockPositions.begin() + start + length, position);
            std::fill (index, index + length, n);
            std::fill (fraction, fraction + length, (float) (position - (double) n));

            // Once the head gate and the dropout gain have settled, neither moves again.
            const bool gateSettled = settled (headContact, 0.0f, cContact) && settled (dropoutGain, cellLevel, cDropout);
            for (int j = 0; j < length; ++j)
            {
                speed += cFast * (0.0 - speed);
                blockSpeeds[(size_t) (start + j)] = speed;
                advanceWobble();
                if (! gateSettled)
                {
                    headContact += (0.0f - headContact) * cContact;
                    dropoutGain += (cellLevel - dropoutGain) * cDropout;
                }
                gate[j] = headContact * dropoutGain;
                drawHiss (hiss[j]);
            }
        }
        else for (int j = 0; j < length; ++j)
        {
            const int state = transport;

            // Motion: ease toward the state's speed.
            double target = 0.0;
            if (state == playing || state == recording)
                target = paused ? 0.0 : playSpeed;
            else if (state == fastForwarding)
                target = 30.0 * tapeStep;
            else if (state == rewinding)
                target = -30.0 * tapeStep;
            const bool winding = state == fastForwarding || state == rewinding;
            const float coefficient = (winding || std::abs (speed) > 2.0 * tapeStep) ? cSlow : cFast;
            speed += coefficient * (target - speed);

            advanceWobble();

            double v = speed;
            if (wobbleHeard)
            {
                wowA.advance();
                wowB.advance();
                flutterSine.advance();
                if (state == playing || state == recording)
                {
                    const double f = 1.0
                                     + (0.6 * wowA.sine + 0.4 * wowB.sine) * wowDepth * wowAmount
                                     + (0.7 * flutterSine.sine + 0.5 * (double) flutterNoise) * flutterAmount;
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
            else if (locating && ((state == fastForwarding && position >= counterZero) || (state == rewinding && position <= counterZero)))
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
            headContact += (contactTarget - headContact) * cContact;
            followCell();
            dropoutGain += (cellLevel - dropoutGain) * cDropout;
            gate[j] = headContact * dropoutGain;

            const auto n = (int64_t) position;
            index[j] = n;
            lowest = std::min (lowest, n);
            highest = std::max (highest, n);
            fraction[j] = (float) (position - (double) n);

            drawHiss (hiss[j]);
        }

        // Reads and head wear. A tape standing still feeds the filters a constant; once they have
        // settled on it (one more step changes nothing) every further step gives the same value.
        bool filtersSettled = false;
        if (! moved)
        {
            float y[4], probe[4][4], out[4];
            for (int k = 0; k < 4; ++k)
                y[k] = readTrack (track[k], index[0], fraction[0]);
            std::memcpy (probe, wear, sizeof (wear));
            for (int k = 0; k < 4; ++k)
            {
                const float a = c0 * y[k] + probe[0][k];
                probe[0][k] = c1 * y[k] - c3 * a + probe[1][k];
                probe[1][k] = c2 * y[k] - c4 * a;
                out[k] = c0 * a + probe[2][k];
                probe[2][k] = c1 * a - c3 * out[k] + probe[3][k];
                probe[3][k] = c2 * a - c4 * out[k];
            }
            filtersSettled = std::memcmp (probe, wear, sizeof (wear)) == 0;
            if (filtersSettled)
                for (int j = 0; j < length; ++j)
                    for (int k = 0; k < 4; ++k)
                        worn[j][k] = out[k];
        }

        if (! filtersSettled)
        {
#if STUDIO_TAPE_SSE
            // Reads whose four points all lie on the tape need no bounds checks.
            if (allTracks && lowest >= 1 && highest + 2 < trackLength)
            {
                // The four tracks side by side, one per lane: the same operations in the same order
                // as readTrack and the sections below.
                const auto lane = [] (float v) { return _mm_set1_ps (v); };
                const __m128 scale = lane (sampleScale), half = lane (0.5f), oneHalf = lane (1.5f),
                             twoHalf = lane (2.5f), two = lane (2.0f);
                const __m128 b0 = lane (c0), b1 = lane (c1), b2 = lane (c2), a1 = lane (c3), a2 = lane (c4);
                __m128 w0 = _mm_loadu_ps (wear[0]), w1 = _mm_loadu_ps (wear[1]), w2 = _mm_loadu_ps (wear[2]),
                       w3 = _mm_loadu_ps (wear[3]);
                for (int j = 0; j < length; ++j)
                {
                    __m128 point[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        const __m128i raw = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (track[k] + index[j] - 1));
                        point[k] = _mm_mul_ps (_mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (raw, raw), 16)), scale);
                    }
                    _MM_TRANSPOSE4_PS (point[0], point[1], point[2], point[3]);
                    const __m128 a = point[0], b = point[1], c = point[2], d = point[3];
                    const __m128 t = lane (fraction[j]);
                    __m128 x = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (d, a)), _mm_mul_ps (oneHalf, _mm_sub_ps (b, c)));
                    const __m128 second = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (twoHalf, b)), _mm_mul_ps (two, c)),
                                                      _mm_mul_ps (half, d));
                    x = _mm_add_ps (_mm_mul_ps (x, t), second);
                    x = _mm_add_ps (_mm_mul_ps (x, t), _mm_mul_ps (half, _mm_sub_ps (c, a)));
                    x = _mm_add_ps (_mm_mul_ps (x, t), b);

                    const __m128 first = _mm_add_ps (_mm_mul_ps (b0, x), w0);
                    w0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, first)), w1);
                    w1 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, first));
                    const __m128 out = _mm_add_ps (_mm_mul_ps (b0, first), w2);
                    w2 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, first), _mm_mul_ps (a1, out)), w3);
                    w3 = _mm_sub_ps (_mm_mul_ps (b2, first), _mm_mul_ps (a2, out));
                    _mm_storeu_ps (worn[j], out);
                }
                _mm_storeu_ps (wear[0], w0);
                _mm_storeu_ps (wear[1], w1);
                _mm_storeu_ps (wear[2], w2);
                _mm_storeu_ps (wear[3], w3);
            }
            else
#else
            juce::ignoreUnused (allTracks, lowest, highest);
#endif
            {
                for (int j = 0; j < length; ++j)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        const float x = readTrack (track[k], index[j], fraction[j]);
                        const float a = c0 * x + wear[0][k];
                        wear[0][k] = c1 * x - c3 * a + wear[1][k];
                        wear[1][k] = c2 * x - c4 * a;
                        const float b = c0 * a + wear[2][k];
                        wear[2][k] = c1 * a - c3 * b + wear[3][k];
                        wear[3][k] = c2 * a - c4 * b;
                        worn[j][k] = b;
                    }
                }
            }
        }

        // Crosstalk from the neighbouring tracks, hiss and the gate.
        float* out0 = playback[0] + start;
        float* out1 = playback[1] + start;
        float* out2 = playback[2] + start;
        float* out3 = playback[3] + start;
        for (int j = 0; j < length; ++j)
        {
            const float* w = worn[j];
            const float* h = hiss[j];
            const float g = gate[j];
            out0[j] = (w[0] + crosstalk * w[1] + h[0]) * g;
            out1[j] = (w[1] + crosstalk * (w[0] + w[2]) + h[1]) * g;
            out2[j] = (w[2] + crosstalk * (w[1] + w[3]) + h[2]) * g;
            out3[j] = (w[3] + crosstalk * w[2] + h[3]) * g;
        }
    }

    for (int k = 0; k < 4; ++k)
    {
        for (int j = 0; j < 4; ++j)
            wearFilterState[k][j] = wear[j][k];
        hissState[k] = hissMemory[k];
    }

    publish();
}

void TapeDeck::publish() noexcept
{
    positionSeconds.store (position / tapeRate);
    counterSeconds.store ((position - counterZero) / tapeRate);
    displayTransport.store (transport);
    displayPaused.store (paused);
}

void TapeDeck::recordBlock (const float* const* sources, int numSamples, unsigned mask, const TapeSettings& settings) noexcept
{
    numSamples = std::min (numSamples, (int) blockPositions.size());
    const auto drive = (float) (1.0 + 4.0 * limited (settings.saturation, 0.0, 1.0));
    const float cEnvelope = easing (0.005, hostRate);
    // Read once, after the block's motion: a tape that stopped in this block fades its write out.
    const bool writing = transport == recording && ! paused;
    int64_t candidate = recordedLength.load();

    for (int k = 0; k < 4; ++k)
    {
        const float target = (writing && (mask & (1u << k)) != 0) ? 1.0f : 0.0f;
        int16_t* tape = tracks[(size_t) k].get();
        const float* source = sources[k];
        float* state = recordFilterState[k];

        // A track whose envelope is falling and already below the write threshold writes nothing
        // this block; with silent input and silent filters its filtered signal stays exactly zero,
        // so only its envelope moves.
        if (target == 0.0f && recordGain[k] <= 0.0001f && state[0] == 0.0f && state[1] == 0.0f && state[2] == 0.0f
            && state[3] == 0.0f && std::all_of (source, source + numSamples, [] (float x) { return x == 0.0f; }))
        {
            if (recordGain[k] != 0.0f)
                for (int j = 0; j < numSamples; ++j)
                    recordGain[k] += (target - recordGain[k]) * cEnvelope;
            if (numSamples > 0)
                lastWritten[k] = 0.0f;
            continue;
        }

        double prev = recordHead;
        float lastY = lastWritten[k];

        for (int j = 0; j < numSamples; ++j)
        {
            recordGain[k] += (target - recordGain[k]) * cEnvelope;
            const float x = source[j];
            const float s = x != 0.0f ? Studio::preciseTanh (drive * x) / drive : 0.0f;
            const float y = runSection (recordCoeffs, state + 2, runSection (recordCoeffs, state, s));
            const double pos = blockPositions[(size_t) j];

            if (tape != nullptr && recordGain[k] > 0.0001f && blockSpeeds[(size_t) j] > 0.0 && pos > prev)
            {
                const auto first = std::max ((int64_t) 0, floorToInt (prev) + 1);
                const auto last = std::min (floorToInt (pos), (int64_t) trackLength - 1);
                for (int64_t m = first; m <= last; ++m)
                {
                    const auto q = (float) (((double) m - prev) / (pos - prev));
                    const float fresh = lastY + (y - lastY) * q;
                    const float old = tape[m] * sampleScale;
                    tape[m] = toTapeSample (old + (fresh - old) * recordGain[k]);
                    candidate = std::max (candidate, m + 1);
                }
            }
            prev = pos;
            lastY = y;
        }
        lastWritten[k] = lastY;
    }

    if (numSamples > 0)
        recordHead = blockPositions[(size_t) numSamples - 1];
    recordedLength.store (candidate);
}
} // namespace Studio

#include "tape/reference/PlaybackReference.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
constexpr int64_t trackLength = TapeDeck::trackLength;
constexpr double tapeEnd = TapeDeck::tapeEnd;
constexpr float sampleScale = TapeDeck::sampleScale;
constexpr float writeThreshold = 0.0001f; // the record envelope above which the write touches the tape

double limited (float value, double lo, double hi) { return std::isnan (value) ? 0.0 : std::clamp ((double) value, lo, hi); }

// Level of the dropout in the 40 ms cell (960 tape samples) under the heads: a hash of the cell,
// so the same stretch of tape always drops out the same way.
float dropoutLevel (double position, float probability)
{
    const auto cell = (uint64_t) std::floor (std::max (0.0, position) / 960.0);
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

float catmullRom (float a, float b, float c, float d, float t)
{
    return (((0.5f * (d - a) + 1.5f * (b - c)) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t + 0.5f * (c - a)) * t + b;
}
} // namespace

struct PlaybackReference::BlockConstants
{
    double playSpeed, wowAmount, flutterAmount;
    float hissScale, crosstalk, dropoutChance;
    float cSlow, cFast, cContact, cDropout, cFlutter, cHiss;
    double wowStepA, wowStepB, flutterStep, wowDepthStep;
    bool wobbleHeard;
};

PlaybackReference::Rotation::Rotation (double phase, double step)
    : sine (std::sin (twoPi * phase)), cosine (std::cos (twoPi * phase)), stepSine (std::sin (twoPi * step)),
      stepCosine (std::cos (twoPi * step))
{
}

void PlaybackReference::Rotation::advance()
{
    const double s = sine * stepCosine + cosine * stepSine;
    cosine = cosine * stepCosine - sine * stepSine;
    sine = s;
}

void PlaybackReference::prepare (double newHostRate)
{
    hostRate = newHostRate > 0.0 ? newHostRate : 48000.0;
    tapeStep = TapeDeck::tapeRate / hostRate;
    lastWear = -1.0f;
    speed = 0.0;
    std::fill (std::begin (hissState), std::end (hissState), 0.0f);
    std::fill (&wearState[0][0], &wearState[0][0] + numTracks * 4, 0.0f);
    headContact = 0.0f;
    dropoutGain = 1.0f;
    cRecord = easing (0.005, hostRate);
    std::fill (std::begin (recordGain), std::end (recordGain), 0.0f);
    std::fill (std::begin (writeFront), std::end (writeFront), (int64_t) -1);
}

void PlaybackReference::enter (TransportState state)
{
    transport = state;
    paused = locating = false;
}

void PlaybackReference::handleCommand (TapeCommand command)
{
    const bool rolling = transport == TransportState::Playing || transport == TransportState::Recording;
    switch (command)
    {
        case TapeCommand::Play: enter (TransportState::Playing); break;
        case TapeCommand::Record: enter (TransportState::Recording); break;
        case TapeCommand::Stop: enter (TransportState::Stopped); break;
        case TapeCommand::FastForward: enter (TransportState::FastForwarding); break;
        case TapeCommand::Rewind: enter (TransportState::Rewinding); break;
        case TapeCommand::Pause: paused = rolling ? ! paused : paused; break;
        case TapeCommand::ReturnToZero:
            if (std::abs (position - counterZero) < 1.0)
            {
                enter (TransportState::Stopped);
            }
            else
            {
                enter (position > counterZero ? TransportState::Rewinding : TransportState::FastForwarding);
                locating = true;
            }
            break;
        case TapeCommand::ResetCounter: counterZero = position; break;
        default: break;
    }
}

PlaybackReference::BlockConstants PlaybackReference::blockConstants (const TapeSettings& s)
{
    // The head-wear low-pass, designed again only when its cutoff has moved.
    const auto wearCutoff = (float) ((1.0 - 0.6 * limited (s.wear, 0.0, 1.0)) * 12000.0);
    if (std::abs (wearCutoff - lastWear) > 0.5f)
    {
        lastWear = wearCutoff;
        designLowPass (wearCutoff, hostRate, wearCoeffs);
    }

    BlockConstants c;
    c.playSpeed = tapeStep * (1.0 + 0.1 * limited (s.pitch, -1.0, 1.0));
    c.wowAmount = 0.008 * limited (s.wow, 0.0, 1.0);
    c.flutterAmount = 0.003 * limited (s.flutter, 0.0, 1.0);
    // Hiss level from the setting, 15 dB lower with noise reduction.
    float hissGain = 0.0f;
    if (s.hiss > 0.0f)
    {
        const float level = 30.0f * std::min (s.hiss, 1.0f) - 72.0f - (s.noiseReduction ? 15.0f : 0.0f);
        hissGain = level > -100.0f ? std::pow (10.0f, level / 20.0f) : 0.0f;
    }
    c.hissScale = hissGain * 1.7f;
    c.crosstalk = s.crosstalk >= 0.0f ? 0.002f + 0.03f * std::pow (std::min (s.crosstalk, 1.0f), 1.5f) : 0.002f;
    c.dropoutChance = 0.05f * s.dropouts * s.dropouts;
    c.cSlow = easing (0.3, hostRate);
    c.cFast = easing (0.04, hostRate);
    c.cContact = easing (0.005, hostRate);
    c.cDropout = easing (0.002, hostRate);
    c.cFlutter = easing (1.0 / (twoPi * 20.0), hostRate);
    c.cHiss = easing (1.0 / (twoPi * 800.0), hostRate);
    c.wowStepA = 0.55 / hostRate;
    c.wowStepB = 0.83 / hostRate;
    c.flutterStep = 7.3 / hostRate;
    c.wowDepthStep = 1.0 / (2.0 * hostRate);
    c.wobbleHeard = (c.wowAmount > 0.0 || c.flutterAmount > 0.0)
                    && (transport == TransportState::Playing || transport == TransportState::Recording);
    return c;
}

// The wobble's phases and its two noise draws run in every state.
void PlaybackReference::wowAndFlutter (const BlockConstants& c)
{
    wowPhaseA += c.wowStepA;
    if (wowPhaseA >= 1.0)
    {
        wowPhaseA -= 1.0;
        wowTarget = ((double) draw() * 0.5 + 0.5) * 0.8 + 0.6;
    }
    wowPhaseB += c.wowStepB;
    if (wowPhaseB >= 1.0)
        wowPhaseB -= 1.0;
    flutterPhase += c.flutterStep;
    if (flutterPhase >= 1.0)
        flutterPhase -= 1.0;
    flutterNoise += (3.0f * draw() - flutterNoise) * c.cFlutter;
    wowDepth += (wowTarget - wowDepth) * c.wowDepthStep;
}

// The speed eases toward the transport's, the wobble moves it while the tape rolls, and the tape
// stops at either end and at the counter mark while locating. Returns whether the tape winds.
bool PlaybackReference::move (const BlockConstants& c, std::array<Rotation, 3>& wobble)
{
    const auto state = transport;
    const bool rolling = state == TransportState::Playing || state == TransportState::Recording;
    const bool winding = state == TransportState::FastForwarding || state == TransportState::Rewinding;
    double target = 0.0;
    if (rolling)
        target = paused ? 0.0 : c.playSpeed;
    else if (state == TransportState::FastForwarding)
        target = 30.0 * tapeStep;
    else if (state == TransportState::Rewinding)
        target = -30.0 * tapeStep;
    const float coefficient = (winding || std::abs (speed) > 2.0 * tapeStep) ? c.cSlow : c.cFast;
    speed += coefficient * (target - speed);

    wowAndFlutter (c);

    double v = speed;
    if (c.wobbleHeard)
    {
        for (auto& r : wobble)
            r.advance();
        if (rolling)
        {
            const double f = 1.0 + (0.6 * wobble[0].sine + 0.4 * wobble[1].sine) * wowDepth * c.wowAmount
                             + (0.7 * wobble[2].sine + 0.5 * (double) flutterNoise) * c.flutterAmount;
            v = speed * f;
        }
    }
    position += v;
    step = v;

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
        enter (TransportState::Stopped);
    }
    return winding;
}

// The heads lift off while the tape winds and are heard while it moves faster than a tenth of
// nominal speed; a dropout pulls the level down.
void PlaybackReference::headGate (const BlockConstants& c, bool winding)
{
    const float contactTarget = (! winding && std::abs (speed) > 0.1 * tapeStep) ? 1.0f : 0.0f;
    headContact += (contactTarget - headContact) * c.cContact;
    dropoutGain += (dropoutLevel (position, c.dropoutChance) - dropoutGain) * c.cDropout;
}

// The four-point read at sample n + t; samples outside the track (or of a missing one) are silence.
float PlaybackReference::readTrack (const int16_t* track, int64_t n, float t) const
{
    const auto at = [track] (int64_t j) { return track != nullptr && j >= 0 && j < trackLength ? track[j] * sampleScale : 0.0f; };
    return catmullRom (at (n - 1), at (n), at (n + 1), at (n + 2), t);
}

// The tracks the record write may touch at this sample, which play silence: the write runs after
// the playback of its block, so a read near the record head would hear fresh tape or not depending
// on where the blocks end. A track is silent while its record envelope (here followed from the
// transport at the block's start, in `gain`) is above the write threshold, and after that until the
// heads have moved on past the last index it wrote. `before` is where the tape stood before this
// sample's motion.
unsigned PlaybackReference::underTheWrite (const int16_t* const* tracks, double before, const float* target, float* gain)
{
    // The highest index the write reaches at this sample, -1 for none: it writes only while the
    // tape moves forward, every index after where it stood up to where it stands.
    int64_t reach = -1;
    if (step > 0.0 && position > before)
    {
        const auto last = std::min ((int64_t) std::floor (position), trackLength - 1);
        if (last >= std::max ((int64_t) 0, (int64_t) std::floor (before) + 1))
            reach = last;
    }

    const auto index = (int64_t) position;
    unsigned silent = 0;
    for (int k = 0; k < numTracks; ++k)
    {
        gain[k] += (target[k] - gain[k]) * cRecord;
        if (gain[k] > writeThreshold)
        {
            if (reach >= 0 && tracks[k] != nullptr)
                writeFront[k] = reach;
            silent |= 1u << k;
        }
        else if (writeFront[k] >= 0)
        {
            // The four points of a read begin one sample behind the head.
            if (step < 0.0 || index - 1 > writeFront[k])
                writeFront[k] = -1;
            else
                silent |= 1u << k;
        }
    }
    return silent;
}

// The record write's envelopes through the block, as the write runs them after the block's motion:
// a tape that stopped within the block fades the write out from its first sample.
void PlaybackReference::followTheWrite (unsigned recordMask, int n)
{
    const bool writing = transport == TransportState::Recording && ! paused;
    for (int k = 0; k < numTracks; ++k)
    {
        const float target = (writing && (recordMask & (1u << k)) != 0) ? 1.0f : 0.0f;
        for (int i = 0; i < n; ++i)
            recordGain[k] += (target - recordGain[k]) * cRecord;
    }
}

// The wear low-pass section twice over.
float PlaybackReference::headWear (int k, float y)
{
    float* s = wearState[k];
    for (int section = 0; section < 2; ++section, s += 2)
    {
        const float out = wearCoeffs[0] * y + s[0];
        s[0] = wearCoeffs[1] * y - wearCoeffs[3] * out + s[1];
        s[1] = wearCoeffs[2] * y - wearCoeffs[4] * out;
        y = out;
    }
    return y;
}

void PlaybackReference::process (const int16_t* const* tracks, float* const* playback, int n, const TapeSettings& settings,
                                 unsigned recordMask)
{
    const auto c = blockConstants (settings);
    const bool writing = transport == TransportState::Recording && ! paused;
    float target[numTracks], gain[numTracks];
    for (int k = 0; k < numTracks; ++k)
    {
        target[k] = (writing && (recordMask & (1u << k)) != 0) ? 1.0f : 0.0f;
        gain[k] = recordGain[k];
    }
    std::array<Rotation, 3> wobble { Rotation (c.wobbleHeard ? wowPhaseA : 0.0, c.wowStepA),
                                     Rotation (c.wobbleHeard ? wowPhaseB : 0.0, c.wowStepB),
                                     Rotation (c.wobbleHeard ? flutterPhase : 0.0, c.flutterStep) };
    for (int i = 0; i < n; ++i)
    {
        const double before = position;
        const bool winding = move (c, wobble);
        headGate (c, winding);
        const float gate = headContact * dropoutGain;
        const auto silent = underTheWrite (tracks, before, target, gain);

        const auto index = (int64_t) position;
        const auto t = (float) (position - (double) index);
        float worn[numTracks], hiss[numTracks], r[numTracks];
        for (int k = 0; k < numTracks; ++k)
            worn[k] = headWear (k, ((silent >> k) & 1u) != 0 ? 0.0f : readTrack (tracks[k], index, t));
        // White noise minus its 800 Hz low-passed part.
        for (auto& value : r)
            value = draw();
        for (int k = 0; k < numTracks; ++k)
        {
            hissState[k] += (r[k] - hissState[k]) * c.cHiss;
            hiss[k] = (r[k] - hissState[k]) * c.hissScale;
        }

        const float x = c.crosstalk;
        playback[0][i] = (worn[0] + x * worn[1] + hiss[0]) * gate;
        playback[1][i] = (worn[1] + x * (worn[0] + worn[2]) + hiss[1]) * gate;
        playback[2][i] = (worn[2] + x * (worn[1] + worn[3]) + hiss[2]) * gate;
        playback[3][i] = (worn[3] + x * worn[2] + hiss[3]) * gate;
    }
    followTheWrite (recordMask, n);

    // The tape holds only finite samples, but a filter memory that went bad would stay so.
    if (! allFinite (wearState, hissState))
    {
        std::fill (&wearState[0][0], &wearState[0][0] + numTracks * 4, 0.0f);
        std::fill (std::begin (hissState), std::end (hissState), 0.0f);
        for (int k = 0; k < numTracks; ++k)
            silenceNonFinite (playback[k], n);
    }
}
} // namespace Studio

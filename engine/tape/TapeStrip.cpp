#include "tape/TapeStrip.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"
#include "dsp/simd/Lanes.h"
#include "processor/Params.h"
#include "tape/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>


namespace Studio
{
namespace
{
float rawValue (const TapeStrip& strip, TrackControl control) noexcept
{
    return Studio::rawValue (strip.raw, strip.defaults, (int) control);
}
// Whether every sample is a finite number. Only infinities and NaN have all their exponent bits set,
// and adding one to that field then carries into the sign bit: integer steps without branches, which
// the compiler vectorizes (a float comparison per sample it would not).
bool allFiniteSamples (const float* samples, int numSamples) noexcept
{
    uint32_t carried = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        carried |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return (carried & 0x80000000u) == 0;
}

// The four meters' envelopes, vu += (|x| - vu) c per sample: each is one long chain of dependent
// steps, so the four run side by side, one per lane, each with the steps it would take alone.
void followLevels (float (&vu)[TapeStrip::numStrips], const float* const* signals, int numSamples, float c) noexcept
{
    static_assert (TapeStrip::numStrips == 4, "one strip per lane");
    int i = 0;
    FloatLanes level = loadLanes<FloatLanes> (vu);
    const auto step = [&level, c] (FloatLanes x) { level = level + (magnitude (x) - level) * c; };
    for (; i + 4 <= numSamples; i += 4)
    {
        FloatLanes x0 = loadLanes<FloatLanes> (signals[0] + i), x1 = loadLanes<FloatLanes> (signals[1] + i),
                   x2 = loadLanes<FloatLanes> (signals[2] + i), x3 = loadLanes<FloatLanes> (signals[3] + i);
        transpose (x0, x1, x2, x3);
        step (x0);
        step (x1);
        step (x2);
        step (x3);
    }
    for (; i < numSamples; ++i)
        step (FloatLanes { signals[0][i], signals[1][i], signals[2][i], signals[3][i] });
    storeLanes (vu, level);
}
} // namespace

void TapeStrip::reset() noexcept
{
    clearMemory();
    lastLowDb = lastHighDb = 1000.0f;
}

void TapeStrip::clearMemory() noexcept
{
    lowState[0] = lowState[1] = 0.0f;
    highState[0] = highState[1] = 0.0f;
    vuEnvelope = 0.0f;
}

int TapeStrip::input() const noexcept
{
    const float value = rawValue (*this, TrackControl::Input);
    return std::isfinite (value) ? roundHalfAway (juce::jlimit (-1.0f, 4.0f, value)) : 0;
}

bool TapeStrip::inRecordMask() const noexcept
{
    return rawValue (*this, TrackControl::Arm) >= 0.5f && input() != (int) TrackInput::Off;
}

float TapeStrip::levelGain() const noexcept
{
    // A track's fader gives 0.8 of the master's gain at the same position.
    return faderGain (rawValue (*this, TrackControl::Level)) * 0.8f;
}

void TapeStrip::process (float* signal, bool passThrough, float* bounce, float* left, float* right, float* send,
                          int numSamples, const StripCoefficients& k) noexcept
{
    const float lowDb = rawValue (*this, TrackControl::Low);
    if (std::abs (lowDb - lastLowDb) > 0.01f)
    {
        lastLowDb = lowDb;
        designShelf (false, lowDb, 100.0, k.sampleRate, lowCoeffs);
    }
    const float highDb = rawValue (*this, TrackControl::High);
    if (std::abs (highDb - lastHighDb) > 0.01f)
    {
        lastHighDb = highDb;
        designShelf (true, highDb, 8000.0, k.sampleRate, highCoeffs);
    }

    const float fader = levelGain();
    const float angle = (1.0f + rawValue (*this, TrackControl::Pan)) * juce::MathConstants<float>::pi / 4.0f;
    const float leftTarget = std::cos (angle) * fader * juce::MathConstants<float>::sqrt2;
    const float rightTarget = std::sin (angle) * fader * juce::MathConstants<float>::sqrt2;
    const float sendTarget = rawValue (*this, TrackControl::Send) * fader;
    const float trimDb = rawValue (*this, TrackControl::Trim);
    const float trimTarget = trimDb > -100.0f ? std::pow (10.0f, trimDb / 20.0f) : 0.0f;

    // A smoothed gain whose next step would not change it stays where it is for the whole block, and
    // a shelf at 0 dB with silent memory passes the signal unchanged and keeps its memory silent:
    // both are left out of the per-sample work then.
    const float cg = k.gain;
    const auto isSettled = [cg] (float value, float target) { return settled (value, target, cg); };
    const auto flat = [] (const float* c, const float* state) {
        return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4] && state[0] == 0.0f && state[1] == 0.0f;
    };
    const bool trimSettled = isSettled (trimGain, trimTarget);
    const bool gainsSettled = isSettled (gainLeft, leftTarget) && isSettled (gainRight, rightTarget) && isSettled (gainSend, sendTarget);
    const bool lowFlat = flat (lowCoeffs, lowState);
    const bool highFlat = flat (highCoeffs, highState);

    // Each step runs over the whole block in turn: the trim, the meter, then the shelves on the
    // bounce channel, which holds the strip's signal until the last step turns it into the fader's
    // bounce signal while adding it into the mix.
    if (passThrough && trimSettled)
    {
        const float trim = trimGain;
        for (int i = 0; i < numSamples; ++i)
            signal[i] *= trim;
    }
    else if (! trimSettled)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            trimGain += (trimTarget - trimGain) * cg;
            if (passThrough)
                signal[i] *= trimGain;
        }
    }

    std::copy (signal, signal + numSamples, bounce);
    if (! lowFlat)
        for (int i = 0; i < numSamples; ++i)
            bounce[i] = runSection (lowCoeffs, lowState, bounce[i]);
    if (! highFlat)
        for (int i = 0; i < numSamples; ++i)
            bounce[i] = runSection (highCoeffs, highState, bounce[i]);

    if (gainsSettled)
    {
        const float gl = gainLeft, gr = gainRight, gs = gainSend;
        for (int i = 0; i < numSamples; ++i)
        {
            const float e = bounce[i];
            left[i] += gl * e;
            right[i] += gr * e;
            send[i] += gs * e;
            bounce[i] = fader * e;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float e = bounce[i];
            gainLeft += (leftTarget - gainLeft) * cg;
            gainRight += (rightTarget - gainRight) * cg;
            gainSend += (sendTarget - gainSend) * cg;
            left[i] += gainLeft * e;
            right[i] += gainRight * e;
            send[i] += gainSend * e;
            bounce[i] = fader * e;
        }
    }

    // Every sample entering the strip reaches its meter: one that is no number (from the tape or a
    // live source) would keep the meter NaN, and the shelves with it, for good. What it did to this
    // block leaves as silence, and the meter ends the block at zero (runMeters).
    meterCleared = ! (allFiniteSamples (signal, numSamples) && allFinite (lowState, highState));
    if (meterCleared)
    {
        clearMemory();
        for (float* samples : { signal, bounce, left, right, send })
            silenceNonFinite (samples, numSamples);
    }
}

float TapeStrip::meterLevel() const noexcept { return vuEnvelope * 1.5708f; }

void TapeStrip::runMeters (std::array<TapeStrip, numStrips>& strips, const float* const* signals, int numSamples,
                           float c) noexcept
{
    // A meter that no longer falls stays where it is through silence: one more step of it on silence
    // gives the same value, so such a meter may run along with the others, and only when all four
    // are so does the block leave them out.
    bool anyMoves = false;
    for (int t = 0; t < numStrips; ++t)
    {
        const auto& strip = strips[(size_t) t];
        anyMoves = anyMoves || ! (strip.skipWhenSilent && settled (strip.vuEnvelope, 0.0f, c) && isSilent (signals[t], numSamples));
    }
    if (anyMoves)
    {
        float vu[numStrips];
        for (int t = 0; t < numStrips; ++t)
            vu[t] = strips[(size_t) t].vuEnvelope;
        followLevels (vu, signals, numSamples, c);
        for (int t = 0; t < numStrips; ++t)
            strips[(size_t) t].vuEnvelope = vu[t];
    }
    for (auto& strip : strips)
        if (strip.meterCleared)
            strip.vuEnvelope = 0.0f;
}
} // namespace Studio

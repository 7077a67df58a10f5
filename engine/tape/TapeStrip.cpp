#include "tape/TapeStrip.h"
#include "dsp/Biquad.h"
#include "dsp/Finite.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"
#include "processor/Params.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
float rawValue (const TapeStrip& strip, TrackControl control) noexcept
{
    return Studio::rawValue (strip.raw, strip.defaults, (int) control);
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
    return std::isfinite (value) ? (int) std::lround (juce::jlimit (-1.0f, 4.0f, value)) : 0;
}

bool TapeStrip::inRecordMask() const noexcept
{
    return rawValue (*this, TrackControl::Arm) >= 0.5f && input() != (int) TrackInput::Off;
}

float TapeStrip::levelGain() const noexcept
{
    const float level = rawValue (*this, TrackControl::Level) / 0.75f;
    return level * level * 0.8f;
}

float TapeStrip::process (float* signal, bool passThrough, float* bounce, float* left, float* right, float* send,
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

    // A meter that no longer falls stays where it is through silence.
    if (! (skipWhenSilent && settled (vuEnvelope, 0.0f, k.meter) && isSilent (signal, numSamples)))
    {
        float vu = vuEnvelope;
        for (int i = 0; i < numSamples; ++i)
            vu += (std::abs (signal[i]) - vu) * k.meter;
        vuEnvelope = vu;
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
    // block leaves as silence.
    if (! allFinite (vuEnvelope, lowState, highState))
    {
        clearMemory();
        for (float* samples : { signal, bounce, left, right, send })
            silenceNonFinite (samples, numSamples);
    }
    return vuEnvelope * 1.5708f;
}
} // namespace Studio

#include "tape/TapeStrip.h"
#include "tape/TapeDeck.h"
#include "processor/Params.h"

#include <algorithm>
#include <cmath>

namespace Studio
{
namespace
{
float rawValue (const TapeStrip& strip, TrackControl control) noexcept
{
    return strip.raw[(size_t) control]->load (std::memory_order_relaxed);
}
} // namespace

void designShelf (bool high, float gainDb, double f0, double rate, float* c)
{
    // Every filter here stays below 0.45 x rate: at 11025 Hz an 8 kHz shelf would lie above the
    // Nyquist frequency and blow up.
    const double f = std::min (f0, 0.45 * rate);
    const double a = std::pow (10.0, (double) gainDb / 40.0);
    const double w = 2.0 * juce::MathConstants<double>::pi * f / rate;
    const double cs = std::cos (w);
    const double k = std::sin (w) * std::sqrt (2.0) * std::sqrt (a);
    const double ap = a + 1.0, am = a - 1.0;

    double b0, b1, b2, a0, a1, a2;
    if (high)
    {
        b0 = a * (ap + am * cs + k);
        b1 = -2.0 * a * (am + ap * cs);
        b2 = a * (ap + am * cs - k);
        a0 = ap - am * cs + k;
        a1 = 2.0 * (am - ap * cs);
        a2 = ap - am * cs - k;
    }
    else
    {
        b0 = a * (ap - am * cs + k);
        b1 = 2.0 * a * (am - ap * cs);
        b2 = a * (ap - am * cs - k);
        a0 = ap + am * cs + k;
        a1 = -2.0 * (am + ap * cs);
        a2 = ap + am * cs - k;
    }

    c[0] = (float) (b0 / a0);
    c[1] = (float) (b1 / a0);
    c[2] = (float) (b2 / a0);
    c[3] = (float) (a1 / a0);
    c[4] = (float) (a2 / a0);
}

void TapeStrip::reset() noexcept
{
    lowState[0] = lowState[1] = 0.0f;
    highState[0] = highState[1] = 0.0f;
    vuEnvelope = 0.0f;
    lastLowDb = lastHighDb = 1000.0f;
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
    const auto settled = [cg] (float value, float target) { return TapeDeck::settled (value, target, cg); };
    const auto flat = [] (const float* c, const float* state) {
        return c[0] == 1.0f && c[1] == c[3] && c[2] == c[4] && state[0] == 0.0f && state[1] == 0.0f;
    };
    const bool trimSettled = settled (trimGain, trimTarget);
    const bool gainsSettled = settled (gainLeft, leftTarget) && settled (gainRight, rightTarget) && settled (gainSend, sendTarget);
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

    float vu = vuEnvelope;
    for (int i = 0; i < numSamples; ++i)
        vu += (std::abs (signal[i]) - vu) * k.meter;
    vuEnvelope = vu;

    std::copy (signal, signal + numSamples, bounce);
    if (! lowFlat)
        for (int i = 0; i < numSamples; ++i)
            bounce[i] = TapeDeck::runSection (lowCoeffs, lowState, bounce[i]);
    if (! highFlat)
        for (int i = 0; i < numSamples; ++i)
            bounce[i] = TapeDeck::runSection (highCoeffs, highState, bounce[i]);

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
    return vuEnvelope * 1.5708f;
}
} // namespace Studio

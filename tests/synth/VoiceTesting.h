#pragma once

#include "TestHelpers.h"

#include <cmath>
#include <vector>

// What the synthesizer's tests share: playing the voice on its own or the whole stage, and hearing
// pitch and level in what comes out.
namespace Testing
{
// Rising zero crossings of x[from..to) around its mean, as fractional sample positions
// (interpolated between the samples around each crossing).
inline std::vector<double> risingCrossings (const std::vector<float>& x, int from, int to)
{
    double mean = 0.0;
    for (int i = from; i < to; ++i)
        mean += x[(size_t) i];
    mean /= std::max (1, to - from);

    std::vector<double> times;
    for (int i = from + 1; i < to; ++i)
    {
        const double a = x[(size_t) i - 1] - mean, b = x[(size_t) i] - mean;
        if (a < 0.0 && b >= 0.0)
            times.push_back ((i - 1) + a / (a - b));
    }
    return times;
}

// Mean frequency of x[from..to) from its rising zero crossings; 0 with fewer than two.
inline double frequencyOf (const std::vector<float>& x, double rate, int from, int to)
{
    const auto c = risingCrossings (x, from, to);
    return c.size() < 2 ? 0.0 : (double) (c.size() - 1) * rate / (c.back() - c.front());
}

// The pitch cycle by cycle: each whole cycle between two rising crossings gives its frequency at the
// time of its middle, in seconds from the start of x.
struct PitchPoint
{
    double seconds, hz;
};

inline std::vector<PitchPoint> pitchTrack (const std::vector<float>& x, double rate, int from, int to)
{
    const auto c = risingCrossings (x, from, to);
    std::vector<PitchPoint> track;
    for (size_t i = 1; i < c.size(); ++i)
        track.push_back ({ 0.5 * (c[i - 1] + c[i]) / rate, rate / (c[i] - c[i - 1]) });
    return track;
}

inline double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// Magnitude of x[from..to) at a frequency (a single DFT bin under a Hann window); a steady sine of
// amplitude a reads a / 4.
inline double magnitudeAt (const std::vector<float>& x, double rate, double hz, int from, int to)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < to; ++i)
    {
        const double a = 6.283185307179586 * hz * i / rate;
        const double w = 0.5 - 0.5 * std::cos (6.283185307179586 * (i - from) / (to - from));
        re += w * x[(size_t) i] * std::cos (a);
        im += w * x[(size_t) i] * std::sin (a);
    }
    return std::hypot (re, im) / (to - from);
}

// Renders like render() but keeps the synthesizer's channel (levelled, before the chorus).
inline std::vector<float> renderSynth (StudioProcessor& p, int numSamples, int blockSize, const juce::MidiBuffer& events = {})
{
    std::vector<float> out;
    out.reserve ((size_t) numSamples);
    render (p, numSamples, blockSize, events, [&] (int n) {
        const float* synth = p.scratch.getReadPointer (Studio::Scratch::synth);
        out.insert (out.end(), synth, synth + n);
    });
    return out;
}

inline std::unique_ptr<StudioProcessor> withProgram (int program, double rate = 48000.0)
{
    auto p = makePrepared (rate, 512);
    p->setCurrentProgram (program);
    return p;
}

inline juce::MidiMessage on (int key, int channel = 1) { return juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100); }
inline juce::MidiMessage off (int key, int channel = 1) { return juce::MidiMessage::noteOff (channel, key); }

// Settings of a plain held sine with an instant attack, for the voice on its own.
inline Q580::ClassicSettings sineSettings()
{
    Q580::ClassicSettings s;
    s.mode = Q580::Sine;
    s.attack = 0.0f;
    s.sustain = 9.0f;
    s.decay = 4.0f;
    s.lower = 7.0f;
    s.bright = 0.0f;
    s.expand = 1.0f;
    return s;
}

inline std::vector<float> renderVoice (Q580::ClassicSynth& v, const Q580::ClassicSettings& s, int numSamples, int pieceLength = 32)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    for (int pos = 0; pos < numSamples; pos += pieceLength)
        v.render (out.data() + pos, std::min (pieceLength, numSamples - pos), s);
    return out;
}

// A fresh voice at the rate plays one note with the settings.
inline std::vector<float> playNote (const Q580::ClassicSettings& s, int note, int numSamples, double rate = 48000.0)
{
    Q580::ClassicSynth v;
    v.prepare (rate);
    v.noteOn (note, s);
    return renderVoice (v, s, numSamples);
}
} // namespace Testing

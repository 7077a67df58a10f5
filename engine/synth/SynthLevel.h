#pragma once

namespace Studio
{
// The synthesizer's level stage: only ever turns the voice down, holding loud presets near an RMS of
// 0.13 while quiet ones pass at unity. Loudness is a 20 ms mean square of the DC-free signal; the gain
// falls with 3 ms and recovers with 400 ms. The side chain's DC blocker sits at 5 Hz, far below the
// lowest note, so that a bass note is measured whole and held as level as a high one.
struct SynthLevel
{
    float meanSquare = 0.0f;
    float gain = 1.0f;
    float dcIn = 0.0f;
    float dcOut = 0.0f;
    float dcCoeff = 0.0f;
    float rmsCoeff = 0.0f;
    float fallCoeff = 0.0f;
    float riseCoeff = 0.0f;
    // Whether a silent block with a silent side chain and a settled gain is left alone: it would
    // come out unchanged. Only the tests turn it off, to compare.
    bool skipWhenSilent = true;

    // Clears the state and sets the coefficients for the rate.
    void prepare (double sampleRate);
    // Clears the state: unity gain, nothing measured.
    void clear();
    // Levels the samples in place.
    void process (float* samples, int numSamples);
};
} // namespace Studio

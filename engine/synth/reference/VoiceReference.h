#pragma once

#include "synth/ClassicSynth.h"

#include <array>
#include <vector>

namespace Q580
{
// The Q580 voice written plainly, one sample at a time and one filter stage after another, for the
// tests and the bench: the voice (ClassicSynth, whose filter chain runs its four stages side by side
// on samples a few steps apart) must give exactly its bits. Whoever changes the voice's sound
// changes this first. Not built into the app.
class VoiceReference
{
public:
    void prepare (double newSampleRate);
    void reset();
    void releaseAll();
    void noteOn (int note, const ClassicSettings& s);
    void noteOff (int note, const ClassicSettings& s);
    // Adds n samples to out; a voice at rest at the start of a 32-sample piece of the call adds and
    // advances nothing more.
    void render (float* out, int n, const ClassicSettings& s);

    // Attack, decay to the sustain level, sustain, release: the stage machine both envelopes share.
    struct Envelope
    {
        enum class Stage { idle, attack, decay, sustain, release };

        Stage stage = Stage::idle;
        float level = 0.0f;

        void setTimes (float sampleRate, float attackTime, float decayTime, float sustainLevel, float releaseTime);
        void trigger() { stage = Stage::attack; } // from the level where it is
        void release();
        void step();

    private:
        float attackStep = 1.0f, decayCoeff = 0.0f, releaseCoeff = 0.0f, sustain = 1.0f;
    };

private:
    // One state-variable filter stage, low- or high-pass, its output through the saturator.
    struct FilterStage
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
        float ic1 = 0.0f, ic2 = 0.0f;

        void setCutoff (float g, float damping);
        struct Outputs
        {
            float band, low;
        };
        Outputs step (float x);
        float lowPass (float x);
        float highPass (float x);
    };

    struct BlockConstants;

    void startNote (int note, const ClassicSettings& s);
    float renderSample (const ClassicSettings& s, const BlockConstants& c);
    void followCutoffs (float sweep, const ClassicSettings& s, const BlockConstants& c);
    double oscillators (const ClassicSettings& s, const BlockConstants& c);
    void stepRepeatClock (const BlockConstants& c);
    float filterChain (float x);

    double sampleRate = 44100.0;
    std::vector<int> heldNotes; // oldest first
    bool gate = false;
    float pitch = 5.0f, targetPitch = 5.0f;
    double oscPhase = 0.0, osc2Phase = 0.0, vibPhase = 0.0;
    Envelope amplitude, repeat; // the second envelope pulses with the repeat clock
    std::array<FilterStage, 4> filters {}; // 0 and 1 low-pass, 2 and 3 high-pass
    double repeatPhase = 0.0, bendPhase = 0.0;
    int repeatTick = 0, bendStep = 0;
    float noteTime = 0.0f;
    int cutoffCountdown = 0;
};
} // namespace Q580

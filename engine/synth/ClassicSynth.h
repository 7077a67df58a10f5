#pragma once

#include <array>
#include <limits>
#include <vector>

// The Q580's one monophonic voice. Pitch is in octaves (volts per octave): 5.0 is A 440 Hz, note n is
// (n - 69) / 12 + 5. The voice knows nothing of parameters or MIDI; the synthesizer stage feeds it.
namespace Q580
{
enum Mode : int
{
    Sine = 0,
    Saw = 1,
    Square = 2,
    SawDetune = 3,
    SawFifth = 4
};

enum EnvStage : int
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4
};

// One block's settings, rebuilt from the parameters before every block; the voice only reads them.
struct ClassicSettings
{
    float upper = 0.0f;        // high-pass position 0..10; half of it also lowers the low-pass
    float lower = 5.2f;        // low-pass position 0..10
    float attack = 0.1f;       // 0..10
    float decay = 6.5f;        // 0..10
    float octaveShift = 0.0f;  // whole octaves, -3..+2
    int mode = Saw;            // Mode
    float pulseOffset = 0.0f;  // 0, or -5 for the narrow pulse: width = pulseOffset / 20 + 0.5
    float expand = 1.0f;       // resonance 1..6.5
    float bright = 0.0f;       // envelope-to-filter amount 0..8
    float sustain = 0.0f;      // tab (>= 4.5) and level 0..9
    float bend = 0.0f;         // note-start bend depth 0..10
    float repeat = 0.0f;       // repeat depth 0..10
    float vibrato = 0.0f;      // vibrato amount 0..10
    float vibDelay = -1.0f;    // max (vibDelay, 0) * 0.1 seconds
    bool porta = false;
    float repeatRate = 44.0f;  // repeat clock ticks per second (a cycle is ten ticks)
    float vibSpeed = 9.3f;     // Hz
    float vibDepth = 0.245f;   // 0..0.7
    float portaTime = 6.4f;    // glide time constant portaTime^2 * 0.01 seconds
    float pitchWheel = 0.0f;   // -1..+1 octave
};

// One topology-preserving state-variable filter stage.
struct FilterStage
{
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
};

// Band-limiting correction for a step at phase 0 of an oscillator advancing dt per sample.
double polyBlep (double t, double dt);

class ClassicSynth
{
public:
    // Message thread, while no block runs.
    void prepare (double newSampleRate);

    // Audio thread.
    void reset();       // silence at once, held notes forgotten
    void releaseAll();  // held notes forgotten, sounding envelopes released
    void noteOn (int note, const ClassicSettings& s);
    void noteOff (int note, const ClassicSettings& s);
    // Adds n samples to out, in pieces of pieceLength: a voice at rest at the start of a piece adds
    // and advances nothing more. Events act between calls, so the stage starts a call at the piece
    // that holds an event; pieces without one may run on in the same call.
    void render (float* out, int n, const ClassicSettings& s);
    static constexpr int pieceLength = 32;

    // State, readable by the stage's tests.
    double sampleRate = 44100.0;
    std::vector<int> heldNotes; // transposed notes, oldest first, each at most once
    bool gate = false;
    float pitch = 5.0f;
    float targetPitch = 5.0f;
    double osc2Phase = 0.0;
    double oscPhase = 0.0;
    double vibPhase = 0.0;
    std::array<FilterStage, 4> filters {}; // 0 and 1 low-pass, 2 and 3 high-pass

    int envStage = Idle;
    float envLevel = 0.0f, envAttackStep = 1.0f, envDecayCoeff = 0.0f, envReleaseCoeff = 0.0f, envSustain = 1.0f;
    int env2Stage = Idle;
    float env2Level = 0.0f, env2AttackStep = 1.0f, env2DecayCoeff = 0.0f, env2ReleaseCoeff = 0.0f, env2Sustain = 1.0f;

    double repeatPhase = 0.0;
    double bendPhase = 0.0;
    int repeatTick = 0;
    int bendStep = 0;
    float noteTime = 0.0f;
    int coeffCountdown = 0;

private:
    // An oscillator's phase increment for a pitch, worked out again only when the pitch moves: a
    // held note without vibrato or glide keeps one pitch for many samples.
    struct Increment
    {
        double pitch = std::numeric_limits<double>::quiet_NaN();
        double value = 0.0;
        double at (double w, double rate);
    };

    // The filters' gains for the cutoffs' inputs (the envelope sweep and the two sliders), worked out
    // again only when one of them moves: a sustained note's envelope sits still.
    struct Cutoffs
    {
        float sweep = std::numeric_limits<float>::quiet_NaN();
        float upper = 0.0f, lower = 0.0f;
        float gLow = 0.0f, gHigh = 0.0f;
        void follow (float newSweep, float newUpper, float newLower, float rate);
    };

    void startNote (int note, const ClassicSettings& s);

    // The steps of render's sample loop, on what it works out once per call.
    struct Controls;
    bool stepCutoffs (float mainLevel, float repeatSignal, const ClassicSettings& s, float sr);
    double stepVibrato (const Controls& c);
    double stepOscillators (double soundingPitch, const Controls& c);
    void stepRepeatClock (const Controls& c);

    Increment increment1, increment2;
    Cutoffs cutoffs;
};
} // namespace Q580

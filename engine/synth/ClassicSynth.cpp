#include "synth/ClassicSynth.h"
#include "dsp/DspMath.h"
#include "dsp/Smoothing.h"
#include "synth/Q580Curves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Q580
{
namespace
{
using Studio::FloatLanes;
using Studio::IntLanes;

// The shortest time either envelope takes for a stage, in seconds: the main envelope's fixed decay
// (sustain tab on) and release (tab off), and the repeat envelope's attack.
constexpr float shortestTime = 0.002f;

// The repeat envelope's release in seconds, at each half cycle of the repeat clock.
constexpr float repeatReleaseTime = 0.322f;

// No decay or release is shorter than this, so its coefficient never reaches 0.
constexpr float minimumStageTime = 0.0005f;

// A decay this close to its sustain level has arrived; a release below releaseFloor is silent.
constexpr float decaySettle = 0.0005f;
constexpr float releaseFloor = 0.0002f;

// The envelopes act on the amplifier and the filter sweep in tenths of the full amount: the main
// envelope swings 9 of them and the repeat envelope 10, of which 0.3 reaches the repeat signal and
// 0.2 of that the sweep.
constexpr float mainSwing = 9.0f;
constexpr float repeatSwing = 10.0f;
constexpr float repeatShare = 0.3f;
constexpr float repeatSweepShare = 0.2f;
constexpr float tenth = 0.1f;

// Samples between the filters' new cutoffs: they follow the envelope closely enough at this rate.
constexpr int cutoffInterval = 16;

// The oscillators' level, and the share of it that drives the filter chain.
constexpr double oscLevel = 5.0;
constexpr float filterDrive = 0.9f;

// The second sawtooth of the two modes that have one: its level and pitch offset in octaves.
struct SecondSaw
{
    float level = 0.0f;
    float offset = 0.0f;
};
constexpr SecondSaw detunedSaw { 0.25f, 0.025f };
constexpr SecondSaw fifthSaw { 0.5f, 0.59f };

// The vibrato's swing once its delay has passed: half of its scale either way.
constexpr double vibratoGate = 0.5;

// The bend climbs a step every 1/55 s, through steps 0..lastBendStep of its table.
constexpr double bendStepsPerSecond = 55.0;
constexpr int lastBendStep = 4;

// The repeat clock's cycle: the repeat envelope attacks at tick 0 and releases at the half.
constexpr int repeatTicks = 10;
constexpr int repeatHalf = 5;

// Both envelopes share one stage machine; only their times differ.
struct EnvelopeRefs
{
    int& stage;
    float& level;
    float& attackStep;
    float& decayCoeff;
    float& releaseCoeff;
    float& sustain;

    void setTimes (float sr, float attackTime, float decayTime, float sustainLevel, float releaseTime)
    {
        attackStep = 1.0f / std::max (attackTime * sr, 1.0f);
        decayCoeff = Studio::decayFactor (std::max (decayTime, minimumStageTime), sr);
        releaseCoeff = Studio::decayFactor (std::max (releaseTime, minimumStageTime), sr);
        sustain = std::clamp (sustainLevel, 0.0f, 1.0f);
    }

    void step()
    {
        switch (stage)
        {
            case Attack:
                level += attackStep;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = Decay;
                }
                break;
            case Decay:
                level = (level - sustain) * decayCoeff + sustain;
                if (std::abs (level - sustain) < decaySettle)
                {
                    level = sustain;
                    stage = sustain > 0.0f ? Sustain : Idle;
                }
                break;
            case Sustain:
                level = sustain;
                break;
            case Release:
                level *= releaseCoeff;
                if (level < releaseFloor)
                {
                    level = 0.0f;
                    stage = Idle;
                }
                break;
            default:
                break;
        }
    }
};

void toRelease (int& stage)
{
    if (stage != Idle)
        stage = Release;
}

void removeNote (std::vector<int>& notes, int note)
{
    notes.erase (std::remove (notes.begin(), notes.end(), note), notes.end());
}

// The filter stages' gain tan (pi fc / sr) for a corner held to 8 Hz .. 0.45 x the rate.
float cutoffG (float hz, float sr)
{
    const float fc = hz < 8.0f ? 8.0f : std::min (0.45f * sr, hz);
    return std::tan (Studio::piFloat * fc / sr);
}

void setStage (FilterStage& f, float g, float k)
{
    f.g = g;
    f.k = k;
    f.a1 = 1.0f / ((k + g) * g + 1.0f);
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
}

// Samples between neighbouring lanes of the filter chain. A stage's output reaches the next stage
// this many steps later, which gives the saturator's long chain of operations time to finish
// while other steps run.
constexpr int laneSpacing = 2;
constexpr int chainDepth = 3 * laneSpacing; // steps from a sample's first stage to its last

// The chain's four filter stages side by side, stage k in lane k (0 and 1 low-pass, 2 and 3
// high-pass). Each step lane 0 takes a new sample and lane k what lane k - 1 finished laneSpacing
// steps before, so lane k runs stage k on the sample k * laneSpacing steps behind. Each sample meets
// exactly the operations it would meet alone.
struct ChainLanes
{
    FloatLanes a1 {}, a2 {}, a3 {}, k {}, ic1 {}, ic2 {};
    FloatLanes recent[laneSpacing] {}; // each lane's saturated output, by step modulo laneSpacing

    void load (int lane, const FilterStage& f)
    {
        a1[lane] = f.a1;
        a2[lane] = f.a2;
        a3[lane] = f.a3;
        k[lane] = f.k;
    }

    // One step: the first lane takes x; returns the last lane's result. While the chain fills and
    // empties, only the lanes marked busy hold a sample and move on.
    template <bool allBusy>
    float step (int s, float x, IntLanes busy)
    {
        FloatLanes& finished = recent[s % laneSpacing];
        const FloatLanes in = Studio::shiftIn (finished, x);
        const FloatLanes d = in - ic2;
        const FloatLanes band = a1 * ic1 + a2 * d;
        const FloatLanes low = ic2 + a2 * ic1 + a3 * d;
        const FloatLanes nextIc1 = 2.0f * band - ic1;
        const FloatLanes nextIc2 = 2.0f * low - ic2;
        if constexpr (allBusy)
        {
            ic1 = nextIc1;
            ic2 = nextIc2;
        }
        else
        {
            ic1 = busy ? nextIc1 : ic1;
            ic2 = busy ? nextIc2 : ic2;
        }
        const IntLanes highPass = { 0, 0, -1, -1 };
        const FloatLanes y = highPass ? in - k * band - low : low;
        // Every stage's output is saturated, the last one's by the amplifier.
        finished = 2.0f * Studio::fastTanh (y * 0.5f);
        return finished[3];
    }
};

// The lanes that have taken a sample by a step: lane k takes its first k * laneSpacing steps in.
IntLanes lanesStarted (int step)
{
    const IntLanes start = { 0, laneSpacing, 2 * laneSpacing, 3 * laneSpacing };
    return start <= IntLanes {} + step;
}

// The run of one call through the filter chain and the amplifier, adding to out: step s takes
// sample s into the chain and finishes sample s - chainDepth. The steps run as the samples are
// made, so that the chain's work overlaps with the oscillators'. A stage takes new cutoffs when its
// lane reaches the sample they start at.
class ChainRun
{
public:
    ChainRun (std::array<FilterStage, 4>& stages, float filterDamping, float* output)
        : filters (stages), damping (filterDamping), out (output)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& f = filters[(size_t) lane];
            chain.load (lane, f);
            chain.ic1[lane] = f.ic1eq;
            chain.ic2[lane] = f.ic2eq;
        }
    }

    // Step s, once sample s is made: x into the first stage, the amplifier's gain for it (ten times
    // over), and whether the cutoffs move to gLow and gHigh there. Steps from chainDepth on, up to
    // the last sample, find every lane busy.
    void step (int s, float x, float level, bool cutoffsMoved, float gLow, float gHigh)
    {
        const int slot = s % ringSize;
        levels[slot] = level;
        if (cutoffsMoved)
        {
            lows[slot] = gLow;
            highs[slot] = gHigh;
        }
        if (s < chainDepth)
            run (s, x, cutoffsMoved, lanesStarted (s), std::false_type {});
        else
            run (s, x, cutoffsMoved, IntLanes {}, std::true_type {});
    }

    // Runs the steps that empty the chain after n samples and keeps its state.
    void finish (int n)
    {
        for (int s = n; s < n + chainDepth; ++s)
            run (s, 0.0f, false, lanesStarted (s) & ~lanesStarted (s - n), std::false_type {});
        for (int lane = 0; lane < 4; ++lane)
        {
            filters[(size_t) lane].ic1eq = chain.ic1[lane];
            filters[(size_t) lane].ic2eq = chain.ic2[lane];
        }
    }

private:
    // Holds what a sample's later steps need, until its last stage is done.
    static constexpr int ringSize = 8;
    static_assert (ringSize > chainDepth, "a sample's gain and cutoffs must outlast its steps");

    template <typename AllBusy>
    void run (int s, float x, bool cutoffsMoved, IntLanes busy, AllBusy)
    {
        // Bit j: the sample j steps back has new cutoffs; lane k reaches it when j is k * laneSpacing.
        movedSteps = ((movedSteps << 1) | (cutoffsMoved ? 1u : 0u)) & ((2u << chainDepth) - 1u);
        if (movedSteps != 0)
            moveCutoffs (s);
        const float last = chain.step<AllBusy::value> (s, x, busy);
        if (s >= chainDepth)
            out[s - chainDepth] += last * levels[(s - chainDepth) % ringSize] * tenth;
    }

    void moveCutoffs (int s)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((movedSteps >> (lane * laneSpacing) & 1u) == 0)
                continue;
            const int slot = (s - lane * laneSpacing) % ringSize;
            auto& f = filters[(size_t) lane];
            setStage (f, lane < 2 ? lows[slot] : highs[slot], damping);
            chain.load (lane, f);
        }
    }

    std::array<FilterStage, 4>& filters;
    const float damping;
    float* out;
    unsigned movedSteps = 0;
    float levels[ringSize] {}, lows[ringSize] {}, highs[ringSize] {};
    ChainLanes chain;
};

// Per-sample phase increment of a pitch in octaves; kept below 0.45 so the oscillators never alias
// past the band edge.
double increment (double w, double sampleRate)
{
    const double inc = pitchHz (w) / sampleRate;
    return std::clamp (inc, 0.0, 0.45);
}

double advance (double phase, double inc)
{
    phase += inc;
    return phase >= 1.0 ? phase - 1.0 : phase;
}

double sawtooth (double p, double inc) { return (2.0 * p - 1.0) - polyBlep (p, inc); }

// A pulse high from phase 0 to width, with both its edges band-limited.
double pulseWave (double phase, double inc, double width)
{
    double fallPhase = phase + 1.0 - width; // the falling edge's phase
    if (fallPhase >= 1.0)                   // width is within 0.02..0.98, so fallPhase < 2
        fallPhase -= 1.0;
    return (phase < width ? 1.0 : -1.0) + polyBlep (phase, inc) - polyBlep (fallPhase, inc);
}
} // namespace

void ClassicSynth::Cutoffs::follow (float newSweep, float newUpper, float newLower, float rate)
{
    if (newSweep == sweep && newUpper == upper && newLower == lower)
        return;
    sweep = newSweep;
    upper = newUpper;
    lower = newLower;

    // The high-pass corner bends into a soft knee near the top of its range.
    const float knee = 7.2f;
    const float kneeDepth = 8.0f - knee;
    float wHigh = upper + sweep;
    if (wHigh > knee)
        wHigh = knee + kneeDepth * std::tanh ((wHigh - knee) / kneeDepth);
    const float lowHz = pitchHz (lower - 0.5f * upper + sweep);
    const float highHz = pitchHz (wHigh);
    gLow = cutoffG (lowHz, rate);
    gHigh = cutoffG (highHz, rate);
}

double ClassicSynth::Increment::at (double w, double rate)
{
    if (! (w == pitch))
    {
        pitch = w;
        value = increment (w, rate);
    }
    return value;
}

double polyBlep (double t, double dt)
{
    if (t < dt)
    {
        const double x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

void ClassicSynth::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // Notes are 0..127 and each is held at most once, so 128 entries never need to grow.
    if (heldNotes.capacity() < 128)
        heldNotes.reserve (128);
    reset();
    increment1 = increment2 = {};
    cutoffs = {};
    osc2Phase = oscPhase = vibPhase = 0.0;
    pitch = targetPitch = 5.0f;
}

void ClassicSynth::reset()
{
    heldNotes.clear();
    gate = false;
    envStage = env2Stage = Idle;
    envLevel = env2Level = 0.0f;
    for (auto& f : filters)
        f.ic1eq = f.ic2eq = 0.0f;
}

void ClassicSynth::releaseAll()
{
    heldNotes.clear();
    gate = false;
    toRelease (envStage);
    toRelease (env2Stage);
}

void ClassicSynth::noteOn (int note, const ClassicSettings& s)
{
    note = std::clamp (note, 0, 127);
    removeNote (heldNotes, note);
    heldNotes.push_back (note);
    startNote (note, s);
}

void ClassicSynth::noteOff (int note, const ClassicSettings& s)
{
    const bool wasSounding = ! heldNotes.empty() && heldNotes.back() == note;
    removeNote (heldNotes, note);
    if (! wasSounding)
        return;

    if (heldNotes.empty())
    {
        gate = false;
        toRelease (envStage);
        toRelease (env2Stage);
    }
    else
    {
        startNote (heldNotes.back(), s);
    }
}

void ClassicSynth::startNote (int note, const ClassicSettings& s)
{
    const bool wasIdle = envStage == Idle;
    // A voice at rest starts from clean filters, so no old ringing leaks into the new note.
    if (wasIdle)
        for (auto& f : filters)
            f.ic1eq = f.ic2eq = 0.0f;

    targetPitch = notePitch (note);
    if (! s.porta || wasIdle)
        pitch = targetPitch;

    // Levels are kept, so a retrigger rises from where the envelopes are.
    gate = true;
    envStage = Attack;
    env2Stage = Attack;

    repeatPhase = 0.0;
    bendPhase = 0.0;
    repeatTick = 0;
    bendStep = 0;
    noteTime = 0.0f;
}

// What render works out once per call, from the settings and the rate.
struct ClassicSynth::Controls
{
    Controls (const ClassicSettings& s, double sampleRate, double vibPhase);

    float sr;              // the rate in single precision
    float noteTimeStep;    // seconds a sample adds to the note clock
    float portaCoeff;      // the glide's pole; 0 jumps at once
    float vibDelayTime;    // seconds from a note's start to its vibrato
    bool sine, pulse;      // the main oscillator's wave, a sawtooth when neither
    double width;          // the pulse's width
    float level2, offset2; // the second sawtooth's level (0 without one) and pitch offset
    double vibScale;       // the vibrato's depth in octaves, before its gate
    double vibStep;        // the vibrato's phase step
    bool vibFinite;        // the vibrato's phase stays finite through the call, and so does its sine
    float bendScale;       // the bend table's scale in octaves
    double bendClock;      // the bend clock's phase step
    double repeatStep;     // the repeat clock's phase step
    float repeatDepth;     // the repeat envelope's share of the amplifier and the sweep
    double octaveShift, pitchWheel;
};

ClassicSynth::Controls::Controls (const ClassicSettings& s, double sampleRate, double vibPhase)
    : sr ((float) sampleRate),
      noteTimeStep ((float) (1.0 / sampleRate)),
      vibDelayTime (vibDelaySeconds (s.vibDelay)),
      sine (s.mode <= Sine),
      pulse (s.mode == Square),
      width (pulseWidth (s.pulseOffset)),
      vibScale (vibratoScale (s.vibrato, s.vibDepth)),
      vibStep ((double) s.vibSpeed / sampleRate),
      bendScale (bendDepth (s.bend)),
      bendClock (bendStepsPerSecond / sampleRate),
      repeatStep ((double) s.repeatRate / sampleRate),
      repeatDepth (Q580::repeatDepth (s.repeat)),
      octaveShift ((double) s.octaveShift),
      pitchWheel ((double) s.pitchWheel)
{
    const float glide = glideTime (s.portaTime);
    portaCoeff = (s.porta && glide > 0.0f) ? Studio::decayFactor (glide, sr) : 0.0f;

    SecondSaw saw2;
    if (s.mode == SawDetune)
        saw2 = detunedSaw;
    else if (s.mode >= SawFifth)
        saw2 = fifthSaw;
    level2 = saw2.level;
    offset2 = saw2.offset;

    vibFinite = std::isfinite (vibScale) && std::isfinite (vibPhase) && std::isfinite (vibStep);
}

// The steps of the sample loop are inlined into it: as calls they would cost the loop its registers.

// Counts down to the next update of the cutoffs and makes it when the count has run out (at 1, or
// at 0 on the first sample), with the sweep of both cutoffs by the envelopes; says whether they moved.
__attribute__ ((always_inline)) inline bool ClassicSynth::stepCutoffs (float mainLevel, float repeatSignal,
                                                                      const ClassicSettings& s, float sr)
{
    if (coeffCountdown >= 2)
    {
        --coeffCountdown;
        return false;
    }
    const float sweep = (repeatSignal * repeatSweepShare + s.bright) * (mainSwing * mainLevel) * tenth;
    cutoffs.follow (sweep, s.upper, s.lower, sr);
    coeffCountdown = cutoffInterval;
    return true;
}

// Advances the note clock and the vibrato's phase; returns this sample's vibrato in octaves.
__attribute__ ((always_inline)) inline double ClassicSynth::stepVibrato (const Controls& c)
{
    noteTime += c.noteTimeStep;
    const double vibGate = c.vibDelayTime <= noteTime ? vibratoGate : 0.0;
    // Without vibrato, or before its delay, the sine would be scaled to a zero.
    const bool silent = c.vibFinite && (c.vibScale == 0.0 || vibGate == 0.0);
    const double vib = silent ? 0.0 : Studio::sineTurns (vibPhase) * c.vibScale * vibGate;
    vibPhase += c.vibStep;
    if (vibPhase >= 1.0 || vibPhase < 0.0)
        vibPhase -= std::floor (vibPhase);
    return vib;
}

// Both oscillators at the sounding pitch, advanced a sample; returns their sum at full level.
__attribute__ ((always_inline)) inline double ClassicSynth::stepOscillators (double soundingPitch, const Controls& c)
{
    const double inc = increment1.at (soundingPitch, sampleRate);
    const double phase = oscPhase;
    double wave;
    if (c.sine)
        wave = Studio::sineTurns (phase);
    else if (c.pulse)
        wave = pulseWave (phase, inc, c.width);
    else
        wave = sawtooth (phase, inc);
    oscPhase = advance (phase, inc);
    wave *= oscLevel;

    if (c.level2 > 0.0f)
    {
        const double inc2 = increment2.at (soundingPitch + (double) c.offset2, sampleRate);
        wave += oscLevel * (double) c.level2 * sawtooth (osc2Phase, inc2);
        osc2Phase = advance (osc2Phase, inc2);
    }
    return wave;
}

// The repeat clock: ten ticks a cycle, re-attacking the repeat envelope at the wrap while a key is
// held and releasing it at the half.
__attribute__ ((always_inline)) inline void ClassicSynth::stepRepeatClock (const Controls& c)
{
    repeatPhase += c.repeatStep;
    if (repeatPhase < 1.0)
        return;
    repeatPhase -= 1.0;
    const int old = repeatTick;
    repeatTick = (old + 1) % repeatTicks;
    if (gate && old >= repeatHalf && repeatTick < repeatHalf)
        env2Stage = Attack;
    else if (old < repeatHalf && repeatTick >= repeatHalf && env2Stage != Idle)
        env2Stage = Release;
}

void ClassicSynth::render (float* out, int n, const ClassicSettings& s)
{
    if (envStage == Idle)
        return;

    // The bend's offsets from the note's pitch, climbing one step every 1/55 s (the last is never
    // read: the bend ends after step lastBendStep).
    static constexpr float steps[] = { -4.02f, -3.24f, -2.4f, -1.62f, -0.83f, 0.0f };

    const Controls c (s, sampleRate, vibPhase);

    EnvelopeRefs env { envStage, envLevel, envAttackStep, envDecayCoeff, envReleaseCoeff, envSustain };
    EnvelopeRefs env2 { env2Stage, env2Level, env2AttackStep, env2DecayCoeff, env2ReleaseCoeff, env2Sustain };
    const float attackTime = knobTime (s.attack);
    const float decayTime = knobTime (s.decay);
    // With the sustain tab on the Decay slider sets the release; with it off the note decays while held.
    if (sustainOn (s.sustain))
        env.setTimes (c.sr, attackTime, shortestTime, sustainLevel (s.sustain), decayTime);
    else
        env.setTimes (c.sr, attackTime, decayTime, 0.0f, shortestTime);
    env2.setTimes (c.sr, shortestTime, decayTime, 0.0f, repeatReleaseTime);

    ChainRun chain (filters, damping (s.expand), out);
    int made = 0;
    for (int pos = 0; pos < n; pos += pieceLength)
    {
        // A voice that has come to rest stops at the start of a piece, as when called piece by piece.
        if (pos > 0 && envStage == Idle)
            break;
        const int end = std::min (pos + pieceLength, n);
        for (int i = pos; i < end; ++i)
        {
            env.step();
            const float mainLevel = envLevel;
            // The repeat envelope as the previous sample left it: it steps at the end of the sample.
            const float repeatSignal = c.repeatDepth * (repeatSwing * env2Level) * repeatShare * (mainSwing * mainLevel) * tenth;

            const bool cutoffsMoved = stepCutoffs (mainLevel, repeatSignal, s, c.sr);

            pitch = (pitch - targetPitch) * c.portaCoeff + targetPitch;
            const double vib = stepVibrato (c);

            float bend = 0.0f;
            if (bendStep <= lastBendStep)
            {
                bend = steps[bendStep] * c.bendScale;
                bendPhase += c.bendClock;
                if (bendPhase >= 1.0)
                {
                    bendPhase -= 1.0;
                    ++bendStep;
                }
            }

            const double soundingPitch = (double) pitch + c.octaveShift + vib + (double) bend + c.pitchWheel;
            const float drive = filterDrive * (float) stepOscillators (soundingPitch, c);

            stepRepeatClock (c);
            env2.step();

            chain.step (i, drive, mainSwing * mainLevel + repeatSignal, cutoffsMoved, cutoffs.gLow, cutoffs.gHigh);
        }
        made = end;
    }
    chain.finish (made);
}
} // namespace Q580

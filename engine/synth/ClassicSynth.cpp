#include "synth/ClassicSynth.h"
#include "dsp/DspMath.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Q580
{
namespace
{
constexpr float pi = 3.14159265358979f;

using Studio::FloatLanes;
using Studio::IntLanes;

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
        decayCoeff = Studio::decayFactor (std::max (decayTime, 0.0005f), sr);
        releaseCoeff = Studio::decayFactor (std::max (releaseTime, 0.0005f), sr);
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
                if (std::abs (level - sustain) < 0.0005f)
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
                if (level < 0.0002f)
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

float knobTime (float knob)
{
    const float k = std::max (knob, 0.0f);
    return k * k * k / 200.0f + 0.002f;
}

float cutoffG (float hz, float sr)
{
    const float fc = hz < 8.0f ? 8.0f : std::min (0.45f * sr, hz);
    return std::tan (pi * fc / sr);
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
    ChainRun (std::array<FilterStage, 4>& stages, float damping, float* output)
        : filters (stages), k (damping), out (output)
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
            out[s - chainDepth] += last * levels[(s - chainDepth) % ringSize] * 0.1f;
    }

    void moveCutoffs (int s)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if ((movedSteps >> (lane * laneSpacing) & 1u) == 0)
                continue;
            const int slot = (s - lane * laneSpacing) % ringSize;
            auto& f = filters[(size_t) lane];
            setStage (f, lane < 2 ? lows[slot] : highs[slot], k);
            chain.load (lane, f);
        }
    }

    std::array<FilterStage, 4>& filters;
    const float k;
    float* out;
    unsigned movedSteps = 0;
    float levels[ringSize] {}, lows[ringSize] {}, highs[ringSize] {};
    ChainLanes chain;
};

// Per-sample phase increment of a pitch in octaves; kept below 0.45 so the oscillators never alias
// past the band edge.
double increment (double w, double sampleRate)
{
    const double inc = 440.0 * std::exp2 (w - 5.0) / sampleRate;
    return std::clamp (inc, 0.0, 0.45);
}

double advance (double phase, double inc)
{
    phase += inc;
    return phase >= 1.0 ? phase - 1.0 : phase;
}

double sawtooth (double p, double inc) { return (2.0 * p - 1.0) - polyBlep (p, inc); }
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
    const float lowHz = 440.0f * std::exp2 (lower - 0.5f * upper + sweep - 5.0f);
    const float highHz = 440.0f * std::exp2 (wHigh - 5.0f);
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

    targetPitch = (float) (note - 69) / 12.0f + 5.0f;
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

void ClassicSynth::render (float* out, int n, const ClassicSettings& s)
{
    if (envStage == Idle)
        return;

    static const float steps[] = { -4.02f, -3.24f, -2.4f, -1.62f, -0.83f, 0.0f };

    const float sr = (float) sampleRate;
    const float dt = (float) (1.0 / sampleRate);

    const float glideTime = s.portaTime * s.portaTime * 0.01f;
    const float portaCoeff = (s.porta && glideTime > 0.0f) ? Studio::decayFactor (glideTime, sr) : 0.0f;
    const float vibDelayTime = std::max (s.vibDelay, 0.0f) * 0.1f;

    const bool sine = s.mode <= Sine;
    const bool pulse = s.mode == Square;
    float level2 = 0.0f, offset2 = 0.0f;
    if (s.mode == SawDetune)
    {
        level2 = 0.25f;
        offset2 = 0.025f;
    }
    else if (s.mode >= SawFifth)
    {
        level2 = 0.5f;
        offset2 = 0.59f;
    }
    const double width = std::clamp ((double) (s.pulseOffset / 20.0f + 0.5f), 0.02, 0.98);

    EnvelopeRefs env { envStage, envLevel, envAttackStep, envDecayCoeff, envReleaseCoeff, envSustain };
    EnvelopeRefs env2 { env2Stage, env2Level, env2AttackStep, env2DecayCoeff, env2ReleaseCoeff, env2Sustain };
    const float attackTime = knobTime (s.attack);
    const float decayTime = knobTime (s.decay);
    // With the sustain tab on the Decay slider sets the release; with it off the note decays while held.
    if (s.sustain >= 4.5f)
        env.setTimes (sr, attackTime, 0.002f, s.sustain * 0.1f, decayTime);
    else
        env.setTimes (sr, attackTime, decayTime, 0.0f, 0.002f);
    env2.setTimes (sr, 0.002f, decayTime, 0.0f, 0.322f);

    const float expand = std::max (s.expand, 0.0f);
    const float k = 1.0f / (0.9f * std::sqrt (std::max (1.0f, (expand * expand * 0.4f + 0.5f) / 0.9f)));

    const double vibScale = 5.0 * (double) (s.vibrato * 0.1f) * (double) (s.vibDepth * 0.1f);
    const float bendScale = 0.5f * 0.3f * (s.bend * 0.1f);
    const double vibStep = (double) s.vibSpeed / sampleRate;
    // A finite phase stays finite, and so does its sine.
    const bool vibFinite = std::isfinite (vibScale) && std::isfinite (vibPhase) && std::isfinite (vibStep);
    const double bendClock = 55.0 / sampleRate;
    const double repeatStep = (double) s.repeatRate / sampleRate;
    // Read once, not on every sample.
    const float repeatDepth = s.repeat * 0.1f;
    const double octaveShift = (double) s.octaveShift;
    const double pitchWheel = (double) s.pitchWheel;

    ChainRun chain (filters, k, out);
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
            const float e1 = envLevel;
            const float u = repeatDepth * (10.0f * env2Level) * 0.3f * (9.0f * e1) * 0.1f;

            // The cutoffs follow the envelope closely enough when updated every 16 samples.
            const bool cutoffsMoved = coeffCountdown < 2;
            if (cutoffsMoved)
            {
                cutoffs.follow ((u * 0.2f + s.bright) * (9.0f * e1) * 0.1f, s.upper, s.lower, sr);
                coeffCountdown = 16;
            }
            else
            {
                --coeffCountdown;
            }

            pitch = (pitch - targetPitch) * portaCoeff + targetPitch;

            noteTime += dt;
            const double vibGate = vibDelayTime <= noteTime ? 0.5 : 0.0;
            // Without vibrato, or before its delay, the sine would be scaled to a zero.
            const bool vibSilent = vibFinite && (vibScale == 0.0 || vibGate == 0.0);
            const double vib = vibSilent ? 0.0 : Studio::sineTurns (vibPhase) * vibScale * vibGate;
            vibPhase += vibStep;
            if (vibPhase >= 1.0 || vibPhase < 0.0)
                vibPhase -= std::floor (vibPhase);

            float b = 0.0f;
            if (bendStep <= 4)
            {
                b = steps[bendStep] * bendScale;
                bendPhase += bendClock;
                if (bendPhase >= 1.0)
                {
                    bendPhase -= 1.0;
                    ++bendStep;
                }
            }

            const double w = (double) pitch + octaveShift + vib + (double) b + pitchWheel;
            const double inc = increment1.at (w, sampleRate);

            const double p = oscPhase;
            double o;
            if (sine)
            {
                o = Studio::sineTurns (p);
            }
            else if (pulse)
            {
                double q = p + 1.0 - width;
                if (q >= 1.0) // width is within 0.02..0.98, so q < 2
                    q -= 1.0;
                o = (p < width ? 1.0 : -1.0) + polyBlep (p, inc) - polyBlep (q, inc);
            }
            else
            {
                o = sawtooth (p, inc);
            }
            oscPhase = advance (p, inc);
            o *= 5.0;

            if (level2 > 0.0f)
            {
                const double inc2 = increment2.at (w + (double) offset2, sampleRate);
                o += 5.0 * (double) level2 * sawtooth (osc2Phase, inc2);
                osc2Phase = advance (osc2Phase, inc2);
            }

            const float drive = 0.9f * (float) o;

            // The repeat clock: ten ticks a cycle, re-attacking at the wrap while a key is held and
            // releasing at the half.
            repeatPhase += repeatStep;
            if (repeatPhase >= 1.0)
            {
                repeatPhase -= 1.0;
                const int old = repeatTick;
                repeatTick = (old + 1) % 10;
                if (gate && old >= 5 && repeatTick < 5)
                    env2Stage = Attack;
                else if (old < 5 && repeatTick >= 5 && env2Stage != Idle)
                    env2Stage = Release;
            }
            env2.step();

            chain.step (i, drive, 9.0f * e1 + u, cutoffsMoved, cutoffs.gLow, cutoffs.gHigh);
        }
        made = end;
    }
    chain.finish (made);
}
} // namespace Q580

#include "synth/reference/VoiceReference.h"
#include "dsp/DspMath.h"
#include "dsp/Smoothing.h"
#include "synth/Q580Curves.h"

#include <algorithm>
#include <cmath>

namespace Q580
{
namespace
{
constexpr int pieceLength = 32;
constexpr int cutoffInterval = 16; // samples between updates of the filters' cutoffs
constexpr float bendSteps[] = { -4.02f, -3.24f, -2.4f, -1.62f, -0.83f, 0.0f };

// tan (pi fc / sr) of a corner held to 8 Hz .. 0.45 x the rate.
float cutoffGain (float hz, float sr)
{
    const float fc = hz < 8.0f ? 8.0f : std::min (0.45f * sr, hz);
    return std::tan (Studio::piFloat * fc / sr);
}

// An oscillator's phase step for a pitch in octaves (5 is 440 Hz), held below 0.45.
double phaseStep (double w, double sampleRate)
{
    return std::clamp (pitchHz (w) / sampleRate, 0.0, 0.45);
}

double advance (double phase, double step)
{
    phase += step;
    return phase >= 1.0 ? phase - 1.0 : phase;
}

double sawtooth (double p, double step) { return (2.0 * p - 1.0) - polyBlep (p, step); }

// Every stage's output, and the amplifier's input, passes this soft clip.
float saturate (float y) { return 2.0f * Studio::fastTanh (y * 0.5f); }
} // namespace

// ---- Envelope -----------------------------------------------------------------------------------

void VoiceReference::Envelope::setTimes (float sampleRate, float attackTime, float decayTime, float sustainLevel, float releaseTime)
{
    attackStep = 1.0f / std::max (attackTime * sampleRate, 1.0f);
    decayCoeff = Studio::decayFactor (std::max (decayTime, 0.0005f), sampleRate);
    releaseCoeff = Studio::decayFactor (std::max (releaseTime, 0.0005f), sampleRate);
    sustain = std::clamp (sustainLevel, 0.0f, 1.0f);
}

void VoiceReference::Envelope::release()
{
    if (stage != Stage::idle)
        stage = Stage::release;
}

void VoiceReference::Envelope::step()
{
    switch (stage)
    {
        case Stage::attack:
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = Stage::decay;
            }
            break;
        case Stage::decay:
            level = (level - sustain) * decayCoeff + sustain;
            if (std::abs (level - sustain) < 0.0005f)
            {
                level = sustain;
                stage = sustain > 0.0f ? Stage::sustain : Stage::idle;
            }
            break;
        case Stage::sustain:
            level = sustain;
            break;
        case Stage::release:
            level *= releaseCoeff;
            if (level < 0.0002f)
            {
                level = 0.0f;
                stage = Stage::idle;
            }
            break;
        case Stage::idle:
            break;
    }
}

// ---- Filter stage -------------------------------------------------------------------------------

void VoiceReference::FilterStage::setCutoff (float g, float damping)
{
    k = damping;
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = g * a1;
    a3 = g * a2;
}

// The trapezoidal state-variable filter's step: its band-pass and low-pass outputs.
VoiceReference::FilterStage::Outputs VoiceReference::FilterStage::step (float x)
{
    const float d = x - ic2;
    const float band = a1 * ic1 + a2 * d;
    const float low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return { band, low };
}

float VoiceReference::FilterStage::lowPass (float x) { return saturate (step (x).low); }

float VoiceReference::FilterStage::highPass (float x)
{
    const auto y = step (x);
    return saturate (x - k * y.band - y.low);
}

// ---- Notes ------------------------------------------------------------------------------------

void VoiceReference::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    reset();
    oscPhase = osc2Phase = vibPhase = 0.0;
    pitch = targetPitch = 5.0f;
}

void VoiceReference::reset()
{
    heldNotes.clear();
    gate = false;
    amplitude = repeat = {};
    for (auto& f : filters)
        f.ic1 = f.ic2 = 0.0f;
}

void VoiceReference::releaseAll()
{
    heldNotes.clear();
    gate = false;
    amplitude.release();
    repeat.release();
}

void VoiceReference::noteOn (int note, const ClassicSettings& s)
{
    note = std::clamp (note, 0, 127);
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    heldNotes.push_back (note);
    startNote (note, s);
}

// Last-note priority: letting go of the sounding note returns to the newest one still held.
void VoiceReference::noteOff (int note, const ClassicSettings& s)
{
    const bool sounding = ! heldNotes.empty() && heldNotes.back() == note;
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
    if (! sounding)
        return;
    if (heldNotes.empty())
    {
        gate = false;
        amplitude.release();
        repeat.release();
    }
    else
    {
        startNote (heldNotes.back(), s);
    }
}

void VoiceReference::startNote (int note, const ClassicSettings& s)
{
    const bool wasIdle = amplitude.stage == Envelope::Stage::idle;
    if (wasIdle)
        for (auto& f : filters)
            f.ic1 = f.ic2 = 0.0f;
    targetPitch = notePitch (note);
    if (! s.porta || wasIdle)
        pitch = targetPitch;
    gate = true;
    amplitude.trigger();
    repeat.trigger();
    repeatPhase = bendPhase = 0.0;
    repeatTick = bendStep = 0;
    noteTime = 0.0f;
}

// ---- Sound ------------------------------------------------------------------------------------

struct VoiceReference::BlockConstants
{
    float sr, dt, portaCoeff, vibDelayTime, level2, offset2, damping, bendScale, repeatDepth;
    double width, vibScale, vibStep, bendClock, repeatStep;
};

void VoiceReference::render (float* out, int n, const ClassicSettings& s)
{
    if (amplitude.stage == Envelope::Stage::idle)
        return;

    BlockConstants c {};
    c.sr = (float) sampleRate;
    c.dt = (float) (1.0 / sampleRate);
    const float glide = glideTime (s.portaTime);
    c.portaCoeff = (s.porta && glide > 0.0f) ? Studio::decayFactor (glide, c.sr) : 0.0f;
    c.vibDelayTime = vibDelaySeconds (s.vibDelay);
    if (s.mode == SawDetune)
    {
        c.level2 = 0.25f;
        c.offset2 = 0.025f;
    }
    else if (s.mode >= SawFifth)
    {
        c.level2 = 0.5f;
        c.offset2 = 0.59f;
    }
    c.width = pulseWidth (s.pulseOffset);

    // With the sustain tab on, the Decay slider sets the release; with it off the note decays while held.
    const float attackTime = knobTime (s.attack), decayTime = knobTime (s.decay);
    if (sustainOn (s.sustain))
        amplitude.setTimes (c.sr, attackTime, 0.002f, sustainLevel (s.sustain), decayTime);
    else
        amplitude.setTimes (c.sr, attackTime, decayTime, 0.0f, 0.002f);
    repeat.setTimes (c.sr, 0.002f, decayTime, 0.0f, 0.322f);

    c.damping = damping (s.expand);
    c.vibScale = vibratoScale (s.vibrato, s.vibDepth);
    c.vibStep = (double) s.vibSpeed / sampleRate;
    c.bendScale = bendDepth (s.bend);
    c.bendClock = 55.0 / sampleRate;
    c.repeatStep = (double) s.repeatRate / sampleRate;
    c.repeatDepth = repeatDepth (s.repeat);

    for (int i = 0; i < n; ++i)
    {
        if (i % pieceLength == 0 && i > 0 && amplitude.stage == Envelope::Stage::idle)
            break;
        out[i] += renderSample (s, c);
    }
}

float VoiceReference::renderSample (const ClassicSettings& s, const BlockConstants& c)
{
    amplitude.step();
    const float e1 = amplitude.level;
    // The repeat's pulses, scaled by the main envelope.
    const float u = c.repeatDepth * (10.0f * repeat.level) * 0.3f * (9.0f * e1) * 0.1f;

    if (cutoffCountdown < 2)
    {
        followCutoffs ((u * 0.2f + s.bright) * (9.0f * e1) * 0.1f, s, c);
        cutoffCountdown = cutoffInterval;
    }
    else
    {
        --cutoffCountdown;
    }

    pitch = (pitch - targetPitch) * c.portaCoeff + targetPitch;
    const float drive = 0.9f * (float) oscillators (s, c);
    stepRepeatClock (c);
    repeat.step();

    return filterChain (drive) * (9.0f * e1 + u) * 0.1f;
}

// The low-pass corner follows the Lower slider less half the Upper one, the high-pass the Upper
// slider, both raised by the envelope sweep; the high-pass bends into a soft knee near its top.
void VoiceReference::followCutoffs (float sweep, const ClassicSettings& s, const BlockConstants& c)
{
    const float knee = 7.2f;
    const float kneeDepth = 8.0f - knee;
    float wHigh = s.upper + sweep;
    if (wHigh > knee)
        wHigh = knee + kneeDepth * std::tanh ((wHigh - knee) / kneeDepth);
    const float lowHz = pitchHz (s.lower - 0.5f * s.upper + sweep);
    const float highHz = pitchHz (wHigh);
    const float gLow = cutoffGain (lowHz, c.sr), gHigh = cutoffGain (highHz, c.sr);
    filters[0].setCutoff (gLow, c.damping);
    filters[1].setCutoff (gLow, c.damping);
    filters[2].setCutoff (gHigh, c.damping);
    filters[3].setCutoff (gHigh, c.damping);
}

// The pitch of the sample (glide, octave, vibrato after its delay, the note-start bend, the wheel)
// and the oscillators at it: sine, sawtooth or pulse, and the second sawtooth of the two saw modes.
double VoiceReference::oscillators (const ClassicSettings& s, const BlockConstants& c)
{
    noteTime += c.dt;
    const double vibGate = c.vibDelayTime <= noteTime ? 0.5 : 0.0;
    const double vib = Studio::sineTurns (vibPhase) * c.vibScale * vibGate;
    vibPhase += c.vibStep;
    if (vibPhase >= 1.0 || vibPhase < 0.0)
        vibPhase -= std::floor (vibPhase);

    float bend = 0.0f;
    if (bendStep <= 4)
    {
        bend = bendSteps[bendStep] * c.bendScale;
        bendPhase += c.bendClock;
        if (bendPhase >= 1.0)
        {
            bendPhase -= 1.0;
            ++bendStep;
        }
    }

    const double w = (double) pitch + (double) s.octaveShift + vib + (double) bend + (double) s.pitchWheel;
    const double step = phaseStep (w, sampleRate);
    const double p = oscPhase;
    double o;
    if (s.mode <= Sine)
    {
        o = Studio::sineTurns (p);
    }
    else if (s.mode == Square)
    {
        double q = p + 1.0 - c.width; // the falling edge's phase
        if (q >= 1.0)
            q -= 1.0;
        o = (p < c.width ? 1.0 : -1.0) + polyBlep (p, step) - polyBlep (q, step);
    }
    else
    {
        o = sawtooth (p, step);
    }
    oscPhase = advance (p, step);
    o *= 5.0;

    if (c.level2 > 0.0f)
    {
        const double step2 = phaseStep (w + (double) c.offset2, sampleRate);
        o += 5.0 * (double) c.level2 * sawtooth (osc2Phase, step2);
        osc2Phase = advance (osc2Phase, step2);
    }
    return o;
}

// Ten ticks a cycle: the repeat envelope attacks again at the wrap while a key is held and releases
// at the half.
void VoiceReference::stepRepeatClock (const BlockConstants& c)
{
    repeatPhase += c.repeatStep;
    if (repeatPhase < 1.0)
        return;
    repeatPhase -= 1.0;
    const int old = repeatTick;
    repeatTick = (old + 1) % 10;
    if (gate && old >= 5 && repeatTick < 5)
        repeat.trigger();
    else if (old < 5 && repeatTick >= 5)
        repeat.release();
}

// Two low-pass stages, then two high-pass stages, each saturated.
float VoiceReference::filterChain (float x)
{
    x = filters[0].lowPass (x);
    x = filters[1].lowPass (x);
    x = filters[2].highPass (x);
    return filters[3].highPass (x);
}
} // namespace Q580

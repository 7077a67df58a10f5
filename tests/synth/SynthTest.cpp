#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "dsp/DspMath.h"
#include "processor/Presets.h"
#include "ReferenceTesting.h"
#include "synth/VoiceTesting.h"
#include "synth/reference/VoiceReference.h"

#include <cmath>
#include <limits>
#include <complex>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
using Testing::frequencyOf;
using Testing::magnitudeAt;
using Testing::off;
using Testing::on;
using Testing::playNote;
using Testing::renderSynth;
using Testing::renderVoice;
using Testing::sineSettings;
using Testing::withProgram;

constexpr int flute = 1;
constexpr int brass = 2;

// One block of the given length holding the given messages at the given positions.
void processBlock (StudioProcessor& p, int n, std::initializer_list<std::pair<juce::MidiMessage, int>> messages)
{
    juce::AudioBuffer<float> block (2, n);
    juce::MidiBuffer midi;
    for (const auto& [m, pos] : messages)
        midi.addEvent (m, pos);
    p.processBlock (block, midi);
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Pitch, heard at the output of the synthesizer stage.

struct PitchCase
{
    double rate;
    int key;
    float octave;        // "q580_octave"
    int wheel;           // 14-bit pitch-wheel value, -1 for none
    double expectedHz;
};

class SynthPitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (SynthPitch, FluteSoundsTheNotePlayed)
{
    const auto c = GetParam();
    auto p = withProgram (flute, c.rate);
    Testing::setParam (*p, "q580_octave", c.octave);
    juce::MidiBuffer events;
    if (c.wheel >= 0)
        events.addEvent (juce::MidiMessage::pitchWheel (1, c.wheel), 0);
    events.addEvent (on (c.key), 0);

    // Flute's vibrato waits a second, so the first 0.8 s hold a steady pitch.
    const int n = (int) (0.8 * c.rate);
    const auto out = renderSynth (*p, n, 512, events);
    EXPECT_NEAR (frequencyOf (out, c.rate, (int) (0.2 * c.rate), n), c.expectedHz, c.expectedHz * 0.002);
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthPitch,
                          ::testing::Values (PitchCase { 48000.0, 69, 0.0f, -1, 440.0 },
                                             PitchCase { 44100.0, 69, 0.0f, -1, 440.0 },
                                             PitchCase { 96000.0, 57, 0.0f, -1, 220.0 },
                                             PitchCase { 48000.0, 69, 0.0f, 0, 220.0 },         // wheel fully down
                                             PitchCase { 48000.0, 69, 0.0f, 16383, 879.89 },   // just under +1
                                             PitchCase { 48000.0, 69, 1.0f, -1, 880.0 },       // keyboard octave +1
                                             PitchCase { 48000.0, 69, -2.0f, -1, 110.0 }));

TEST (SynthPitch, WheelPositionLastsUntilTheNextWheelMessage)
{
    auto p = withProgram (flute);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    events.addEvent (on (69), 0);
    events.addEvent (off (69), 9000);
    events.addEvent (on (69), 24000); // a new note keeps the wheel's position
    events.addEvent (juce::MidiMessage::pitchWheel (3, 8192), 36000);
    const auto out = renderSynth (*p, 48000, 512, events);
    EXPECT_NEAR (frequencyOf (out, 48000.0, 28000, 35800), 220.0, 0.5);
    EXPECT_NEAR (frequencyOf (out, 48000.0, 38000, 47000), 440.0, 1.0);
}

// ---------------------------------------------------------------------------------------------------
// The voice on its own.

TEST (SynthVoice, LastNotePriorityAndReturnToTheOlderNote)
{
    Q580::ClassicSynth v;
    v.prepare (48000.0);
    const auto s = sineSettings();

    v.noteOn (57, s);
    v.noteOn (69, s);
    EXPECT_NEAR (frequencyOf (renderVoice (v, s, 9600), 48000.0, 1000, 9600), 440.0, 1.0);
    v.noteOff (69, s);
    EXPECT_NEAR (frequencyOf (renderVoice (v, s, 9600), 48000.0, 1000, 9600), 220.0, 0.5);
    EXPECT_EQ (v.heldNotes, std::vector<int> { 57 });
    EXPECT_TRUE (v.gate);

    v.noteOff (57, s);
    EXPECT_FALSE (v.gate);
    EXPECT_EQ (v.envStage, Q580::Release);
    // The Decay knob sets the release with the sustain tab on: a time constant of 4^3/200 s, so
    // silent within three seconds.
    renderVoice (v, s, 144000);
    EXPECT_EQ (v.envStage, Q580::Idle);
    const auto after = renderVoice (v, s, 64);
    EXPECT_EQ (Testing::rms (after, 0, 64), 0.0);
}

TEST (SynthVoice, ReleasingAKeyThatIsNotSoundingChangesNothing)
{
    Q580::ClassicSynth a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    const auto s = sineSettings();
    for (auto* v : { &a, &b })
    {
        v->noteOn (57, s);
        v->noteOn (69, s);
    }
    renderVoice (a, s, 1000);
    renderVoice (b, s, 1000);
    a.noteOff (57, s);
    a.noteOff (40, s); // never pressed
    EXPECT_EQ (renderVoice (a, s, 4800), renderVoice (b, s, 4800));
}

TEST (SynthVoice, PortamentoGlidesOnlyFromASoundingNote)
{
    auto s = sineSettings();
    s.porta = true;
    s.portaTime = 3.0f; // time constant 90 ms

    Q580::ClassicSynth v;
    v.prepare (48000.0);
    v.noteOn (57, s); // from rest: no glide
    const auto first = renderVoice (v, s, 4800);
    EXPECT_NEAR (frequencyOf (first, 48000.0, 200, 4800), 220.0, 1.0);

    v.noteOn (69, s);
    const auto glide = renderVoice (v, s, 48000);
    const double early = frequencyOf (glide, 48000.0, 0, 1920);           // first 40 ms
    const double middle = frequencyOf (glide, 48000.0, 4320, 5280);       // about 100 ms
    const double settled = frequencyOf (glide, 48000.0, 38400, 48000);    // after 0.8 s
    EXPECT_LT (early, 300.0);
    EXPECT_GT (middle, early);
    EXPECT_LT (middle, 420.0);
    EXPECT_NEAR (settled, 440.0, 1.0);

    // The same move without portamento jumps at once.
    s.porta = false;
    Q580::ClassicSynth jump;
    jump.prepare (48000.0);
    jump.noteOn (57, s);
    renderVoice (jump, s, 4800);
    jump.noteOn (69, s);
    EXPECT_NEAR (frequencyOf (renderVoice (jump, s, 1920), 48000.0, 0, 1920), 440.0, 3.0);
}

TEST (SynthVoice, WithoutSustainTheNoteFallsSilentWhileHeld)
{
    auto s = sineSettings();
    s.sustain = 0.0f;
    s.decay = 3.0f; // time constant 0.137 s
    Q580::ClassicSynth v;
    v.prepare (48000.0);
    v.noteOn (60, s);
    const auto out = renderVoice (v, s, 96000);
    EXPECT_GT (Testing::rms (out, 0, 4800), 0.05);
    EXPECT_EQ (v.envStage, Q580::Idle);
    EXPECT_EQ (v.heldNotes, std::vector<int> { 60 });
    EXPECT_EQ (Testing::rms (out, 88000, 96000), 0.0);
}

TEST (SynthVoice, ResetCutsAtOnceWhileReleaseAllFades)
{
    const auto s = sineSettings();
    Q580::ClassicSynth cut, fade;
    for (auto* v : { &cut, &fade })
    {
        v->prepare (48000.0);
        v->noteOn (60, s);
        renderVoice (*v, s, 4800);
    }
    cut.reset();
    fade.releaseAll();
    EXPECT_TRUE (cut.heldNotes.empty());
    EXPECT_TRUE (fade.heldNotes.empty());
    EXPECT_EQ (Testing::rms (renderVoice (cut, s, 480), 0, 480), 0.0);
    EXPECT_GT (Testing::rms (renderVoice (fade, s, 480), 0, 480), 0.05);
}

TEST (SynthVoice, VibratoWaitsForItsDelay)
{
    auto s = sineSettings();
    s.vibrato = 10.0f;
    s.vibDepth = 0.7f;   // +/-0.175 octave
    s.vibSpeed = 8.0f;
    s.vibDelay = 5.0f;   // half a second
    Q580::ClassicSynth v;
    v.prepare (48000.0);
    v.noteOn (69, s);
    const auto out = renderVoice (v, s, 48000);

    // Windows of 10 ms: steady before the delay, swinging after it.
    const auto spread = [&] (int from, int to) {
        double lo = 1e9, hi = 0.0;
        for (int i = from; i + 480 <= to; i += 480)
        {
            const double f = frequencyOf (out, 48000.0, i, i + 480);
            lo = std::min (lo, f);
            hi = std::max (hi, f);
        }
        return hi - lo;
    };
    EXPECT_LT (spread (960, 23040), 10.0);
    EXPECT_GT (spread (24960, 48000), 80.0);
}

TEST (SynthVoice, HighPitchesAndExtremeSettingsStayFinite)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        Q580::ClassicSettings s;
        s.mode = Q580::SawFifth;
        s.octaveShift = 2.0f;
        s.pitchWheel = 1.0f;
        s.upper = 10.0f;
        s.lower = 10.0f;
        s.expand = 6.5f;
        s.bright = 8.0f;
        s.repeat = 10.0f;
        s.bend = 10.0f;
        s.sustain = 9.0f;
        Q580::ClassicSynth v;
        v.prepare (rate);
        v.noteOn (127, s);
        const auto out = renderVoice (v, s, 9600);
        for (float x : out)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_GT (Testing::rms (out, 0, 9600), 0.0);
    }
}

// Pitch moves of the voice heard in 10 ms windows: the glide's time constant (portaTime^2 x 0.01 s),
// the five bend steps of 1/55 s from 0.603 octave below, and the oscillator's cap at 0.45 x rate.
TEST (SynthVoice, GlideBendAndCapFollowTheirFormulas)
{
    const double sr = 48000.0;
    auto heard = [&] (const std::vector<float>& out, double seconds) {
        const int at = (int) (seconds * sr);
        return frequencyOf (out, sr, at - 240, at + 240);
    };

    auto glide = sineSettings();
    glide.porta = true;
    glide.portaTime = 6.4f; // 0.4096 s
    Q580::ClassicSynth v;
    v.prepare (sr);
    v.noteOn (57, glide);
    renderVoice (v, glide, 4800);
    v.noteOn (81, glide); // two octaves up: the rest of the way falls by e each time constant
    const auto slide = renderVoice (v, glide, (int) (1.0 * sr));
    for (double tau : { 0.5, 1.0, 2.0 })
        EXPECT_NEAR (heard (slide, tau * 0.4096), 880.0 * std::pow (2.0, -2.0 * std::exp (-tau)), 880.0 * 0.01) << tau << " time constants";

    auto bend = sineSettings();
    bend.bend = 10.0f;
    const auto climb = playNote (bend, 93, 9600); // 1760 Hz
    const double steps[] = { -0.603, -0.486, -0.36, -0.243, -0.1245, 0.0 };
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (heard (climb, (k + 0.5) / 55.0), 1760.0 * std::pow (2.0, steps[k]), 1760.0 * 0.01) << "step " << k;

    auto high = sineSettings();
    high.octaveShift = 2.0f;
    high.pitchWheel = 1.0f;
    high.lower = 10.0f;
    EXPECT_NEAR (frequencyOf (playNote (high, 127, 4800), sr, 480, 4800), 0.45 * sr, 30.0);
}

// The strongest frequency between lo and hi Hz, in steps of 0.25 Hz.
double peakBetween (const std::vector<float>& x, double rate, double lo, double hi, int from, int to)
{
    double best = lo, level = -1.0;
    for (double f = lo; f <= hi; f += 0.25)
        if (const double m = magnitudeAt (x, rate, f, from, to); m > level)
        {
            level = m;
            best = f;
        }
    return best;
}

// Modes IV and V add a second sawtooth 0.025 and 0.59 octave up, at a quarter and half the level;
// the square is a pulse of the given width, high for that part of each cycle.
TEST (SynthVoice, SecondSawtoothAndPulseWidth)
{
    const double sr = 48000.0;
    struct Case { int mode, note; double offset, level; };
    for (const auto& c : { Case { Q580::SawDetune, 81, 0.025, 0.25 }, Case { Q580::SawFifth, 45, 0.59, 0.5 } })
    {
        auto s = sineSettings();
        s.mode = c.mode;
        s.lower = 10.0f;
        const auto out = playNote (s, c.note, 2 * (int) sr);
        const double first = 440.0 * std::pow (2.0, (c.note - 69) / 12.0), second = first * std::pow (2.0, c.offset);
        EXPECT_NEAR (peakBetween (out, sr, second - 4.0, second + 4.0, 0, (int) out.size()), second, 0.3) << "mode " << c.mode;
        const double ratio = magnitudeAt (out, sr, second, 0, (int) out.size()) / magnitudeAt (out, sr, first, 0, (int) out.size());
        // The saturation between the filter stages squeezes the weaker sawtooth to about 0.6 to 0.7 of
        // its share of the fundamental.
        EXPECT_GT (ratio, 0.45 * c.level) << "mode " << c.mode;
        EXPECT_LT (ratio, 0.8 * c.level) << "mode " << c.mode;
    }

    for (const float offset : { 0.0f, -5.0f })
    {
        auto s = sineSettings();
        s.mode = Q580::Square;
        s.pulseOffset = offset;
        s.lower = 10.0f;
        const auto out = playNote (s, 45, 48000);
        int high = 0;
        const double mean = std::accumulate (out.begin() + 4800, out.end(), 0.0) / (double) (out.size() - 4800);
        for (size_t i = 4800; i < out.size(); ++i)
            high += out[i] > mean ? 1 : 0;
        EXPECT_NEAR ((double) high / (double) (out.size() - 4800), offset / 20.0 + 0.5, 0.02) << "offset " << offset;
    }
}

// The repeat envelope pulses the level at repeatRate / 10: one cycle is ten ticks of its clock.
TEST (SynthVoice, RepeatPulsesOncePerTenTicks)
{
    const double sr = 48000.0;
    auto s = sineSettings();
    s.repeat = 10.0f;
    s.repeatRate = 40.0f; // 4 pulses a second
    s.decay = 2.0f;
    const auto out = playNote (s, 69, 2 * (int) sr);

    // The level in 5 ms windows, and the lag at which it best repeats itself.
    std::vector<double> level;
    for (size_t i = 0; i + 240 <= out.size(); i += 240)
        level.push_back (Testing::rms (out, i, i + 240));
    const double mean = std::accumulate (level.begin(), level.end(), 0.0) / (double) level.size();
    int bestLag = 0;
    double best = -1.0;
    for (int lag = 20; lag <= 100; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) lag < level.size(); ++i)
            sum += (level[i] - mean) * (level[i + (size_t) lag] - mean);
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 50); // 250 ms
}

// The voice against its plain reference, one sample and one filter stage at a time: the voice's
// chain runs its four stages side by side on samples a few steps apart, and must give exactly the
// reference's bits, in calls of every length, through notes, glides, returns to older notes,
// releases and a reset, with the sliders and the wheel moving between calls, across the cutoffs'
// knee, under strong resonance and at every mode.
namespace
{
struct VoiceCase
{
    const char* name;
    double rate;
    Q580::ClassicSettings settings;
};

std::ostream& operator<< (std::ostream& os, const VoiceCase& c) { return os << c.name << " at " << c.rate << " Hz"; }

std::vector<VoiceCase> voiceCases()
{
    auto s = sineSettings();
    std::vector<VoiceCase> cases;
    s.mode = Q580::SawFifth;
    s.bright = 6.0f;
    s.repeat = 7.0f;
    s.expand = 6.5f;
    s.upper = 3.0f;
    s.vibrato = 5.0f;
    cases.push_back ({ "resonant fifth with repeat and vibrato", 44100.0, s });
    s = sineSettings();
    s.porta = true;
    s.portaTime = 3.0f;
    s.attack = 4.0f;
    cases.push_back ({ "gliding sine", 48000.0, s });
    s = sineSettings();
    s.mode = Q580::Square;
    s.pulseOffset = -5.0f;
    s.bend = 8.0f;
    s.vibrato = 10.0f;
    s.vibDelay = 3.0f;
    s.sustain = 0.0f;
    s.decay = 5.0f;
    cases.push_back ({ "narrow pulse, bent, decaying while held", 48000.0, s });
    s = sineSettings();
    s.mode = Q580::SawDetune;
    s.upper = 9.0f; // over the high-pass knee
    s.lower = 10.0f;
    s.expand = 0.0f;
    s.bright = 8.0f;
    s.octaveShift = 2.0f;
    cases.push_back ({ "bright detuned saws over the knee", 96000.0, s });
    s = sineSettings();
    s.mode = 7; // beyond the last mode
    s.sustain = 4.5f;
    s.repeat = 10.0f;
    s.repeatRate = 400.0f;
    s.decay = 6.0f; // the repeat's decay unlike its release
    s.octaveShift = -3.0f;
    cases.push_back ({ "fast repeat below the keyboard", 44100.0, s });
    return cases;
}

// Plays a script of notes over calls of every length into a voice (or the reference): events come
// between calls, and the sliders and the wheel move between them.
template <typename Voice>
std::vector<float> playScript (Voice& voice, const VoiceCase& c)
{
    const int total = (int) (0.5 * c.rate);
    std::vector<float> out ((size_t) total, 0.0f);
    voice.prepare (c.rate);
    int call = 0;
    Testing::inEveryBlockLength (total, [&] (int from, int n) {
        auto s = c.settings;
        s.lower = std::min (10.0f, c.settings.lower + 0.3f * (float) (call % 7));
        s.pitchWheel = 0.1f * (float) (call % 5 - 2);
        switch (call % 40)
        {
            case 0: voice.noteOn (40 + call % 24, s); break;
            case 9: voice.noteOn (57 + call % 11, s); break;   // over the first: last-note priority
            case 17: voice.noteOff (57 + (call - 8) % 11, s); break; // back to the first
            case 26: voice.noteOff (40 + (call - 26) % 24, s); break;
            case 30: if (call % 120 == 30) voice.releaseAll(); else voice.noteOn (70, s); break;
            case 36: if (call % 80 == 36) voice.reset(); else voice.noteOff (70, s); break;
            default: break;
        }
        voice.render (out.data() + from, n, s);
        ++call;
    });
    return out;
}
} // namespace

TEST (SynthVoice, TheVoiceRendersTheReferenceBitForBit)
{
    for (const auto& c : voiceCases())
    {
        Q580::VoiceReference reference;
        const auto expected = playScript (reference, c);
        EXPECT_GT (Testing::rms (expected, 0, expected.size()), 0.01) << c;
        Q580::ClassicSynth voice;
        Testing::expectSameBits (playScript (voice, c), expected, ::testing::PrintToString (c));
    }
}

// A call longer than a piece runs piece by piece: a voice that comes to rest inside it stops at the
// start of the next piece, phases and all, as it does when called for each piece.
TEST (SynthVoice, ALongCallComesToRestWherePieceByPieceCallsDo)
{
    auto s = sineSettings();
    s.mode = Q580::Saw;
    s.sustain = 0.0f; // decays while held, within a tenth of a second
    s.decay = 1.0f;
    auto play = [&] (int callLength) {
        Q580::ClassicSynth v;
        v.prepare (48000.0);
        v.noteOn (60, s);
        auto out = renderVoice (v, s, 9600, callLength);
        EXPECT_EQ (v.envStage, Q580::Idle);
        return std::make_pair (out, v.oscPhase);
    };
    const auto pieces = play (Q580::ClassicSynth::pieceLength);
    const auto whole = play (9600);
    EXPECT_EQ (std::memcmp (pieces.first.data(), whole.first.data(), pieces.first.size() * sizeof (float)), 0);
    EXPECT_EQ (pieces.second, whole.second);
}

// The saturator runs on four lanes at once; each lane must give the bits of the one-value version,
// across the clamp, for zeros of both signs, tiny values and values that are no number.
TEST (SynthVoice, SaturatorLanesGiveTheBitsOfOneValue)
{
    std::vector<float> xs { 0.0f, -0.0f, 1e-40f, -1e-30f, Studio::fastTanhLimit, -Studio::fastTanhLimit,
                            std::nextafter (Studio::fastTanhLimit, 9.0f), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float x = -12.0f; x < 12.0f; x += 0.0013f)
        xs.push_back (x);
    while (xs.size() % 4 != 0)
        xs.push_back (0.5f);
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const Studio::FloatLanes lanes = Studio::fastTanh (Studio::FloatLanes { xs[i], xs[i + 1], xs[i + 2], xs[i + 3] });
        for (size_t k = 0; k < 4; ++k)
        {
            const float one = Studio::fastTanh (xs[i + k]);
            const float lane = lanes[k];
            ASSERT_EQ (std::memcmp (&one, &lane, sizeof (float)), 0) << xs[i + k];
        }
    }
}

// Two settings that put the low-pass at the same corner (lower - upper / 2 the same) sound alike;
// one octave lower takes a high tone down by the slope of the two stages.
TEST (SynthVoice, LowPassCornerFollowsLowerMinusHalfUpper)
{
    const double sr = 48000.0;
    auto levelWith = [&] (float lower, float upper) {
        auto s = sineSettings();
        s.lower = lower;
        s.upper = upper;
        return magnitudeAt (playNote (s, 93, 24000), sr, 1760.0, 12000, 24000); // 1760 Hz, far above the corners
    };
    const double base = levelWith (4.0f, 0.0f);
    EXPECT_NEAR (levelWith (5.0f, 2.0f) / base, 1.0, 0.03);
    EXPECT_NEAR (levelWith (3.0f, 0.0f) / base, 1.0 / 16.0, 0.25 / 16.0);
}

// A slider moved while a note sustains (the envelope, and so the sweep, standing still) moves the
// corner at once: the held note then sounds as a note started with the new setting.
TEST (SynthVoice, LowPassFollowsItsSliderDuringASustainedNote)
{
    const double sr = 48000.0;
    auto s = sineSettings();
    s.lower = 3.0f;
    Q580::ClassicSynth moved;
    moved.prepare (sr);
    moved.noteOn (93, s);
    renderVoice (moved, s, 12000);
    s.lower = 4.0f;
    const double after = magnitudeAt (renderVoice (moved, s, 12000), sr, 1760.0, 2400, 12000);
    const double fresh = magnitudeAt (playNote (s, 93, 24000), sr, 1760.0, 14400, 24000);
    EXPECT_NEAR (after / fresh, 1.0, 0.01);
}

// ---------------------------------------------------------------------------------------------------
// MIDI handling of the synthesizer stage.

TEST (SynthInput, AnEventTakesEffectFromTheStartOfItsPiece)
{
    std::vector<std::vector<float>> outs;
    for (const int at : { 32, 40, 63 })
    {
        auto p = withProgram (brass);
        juce::MidiBuffer events;
        events.addEvent (on (60), at);
        outs.push_back (renderSynth (*p, 100, 100, events));
    }
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (outs[0][(size_t) i], 0.0f) << i;
    EXPECT_GT (Testing::rms (outs[0], 32, 64), 0.0);
    EXPECT_EQ (outs[0], outs[1]);
    EXPECT_EQ (outs[0], outs[2]);
}

// Pieces without an event run in one call; blocks of one piece each call the voice piece by piece.
// With notes, releases and the wheel scattered over the pieces both sound the same to the bit.
TEST (SynthInput, TheBlockSizeChangesNoBit)
{
    juce::MidiBuffer events;
    for (int i = 0; i < 40; ++i)
    {
        const int at = 37 + i * 997 % 24000;
        if (i % 5 == 4)
            events.addEvent (juce::MidiMessage::pitchWheel (1, 4096 + 200 * i), at);
        else
            events.addEvent (i % 2 == 0 ? on (40 + i) : off (40 + i - 1), at);
    }
    auto pieceByPiece = withProgram (brass);
    auto wholeBlocks = withProgram (brass);
    const auto a = renderSynth (*pieceByPiece, 24576, Q580::ClassicSynth::pieceLength, events);
    const auto b = renderSynth (*wholeBlocks, 24576, 512, events);
    EXPECT_GT (Testing::rms (a, 0, 24576), 0.0);
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
}

TEST (SynthInput, NoteOffAfterAnOctaveChangeReleasesTheNoteItStarted)
{
    auto p = withProgram (flute);
    processBlock (*p, 64, { { on (60), 0 } });
    EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 60 });

    Testing::setParam (*p, "q580_octave", 1.0f);
    processBlock (*p, 64, { { off (60), 0 } });
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
    EXPECT_FALSE (StudioProcessorProbe::synth (*p).gate);

    processBlock (*p, 64, { { on (60), 0 } });
    EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 72 });
}

TEST (SynthInput, KeyStruckAgainAfterAnOctaveChangeLetsGoOfItsFirstNote)
{
    auto p = withProgram (flute);
    processBlock (*p, 64, { { on (60), 0 } });
    Testing::setParam (*p, "q580_octave", 1.0f);
    processBlock (*p, 64, { { on (60, 2), 0 } }); // the same key from a second keyboard
    EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 72 });

    processBlock (*p, 64, { { off (60), 0 } });
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
    EXPECT_FALSE (StudioProcessorProbe::synth (*p).gate);
    // Nothing comes back later: the old note does not return at the next release.
    processBlock (*p, 64, { { on (62), 0 } });
    processBlock (*p, 64, { { off (62), 0 } });
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
}

TEST (SynthInput, TranspositionIsClampedAndVelocityZeroIsANoteOff)
{
    auto p = withProgram (flute);
    Testing::setParam (*p, "q580_octave", 2.0f);
    processBlock (*p, 64, { { on (120), 0 } });
    EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 127 });
    processBlock (*p, 64, { { juce::MidiMessage::noteOn (1, 120, (juce::uint8) 0), 0 } });
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
    EXPECT_EQ (StudioProcessorProbe::noteMap (*p)[120], -1);
}

TEST (SynthInput, Controllers120And123SilenceAtOnceOnAnyChannel)
{
    for (const int controller : { 120, 123 })
    {
        auto p = withProgram (brass);
        juce::MidiBuffer events;
        events.addEvent (on (60), 0);
        events.addEvent (juce::MidiMessage::controllerEvent (9, controller, 0), 4800);
        events.addEvent (off (60), 6000);  // nothing left to release
        events.addEvent (on (64), 9600);
        const auto out = renderSynth (*p, 12000, 512, events);
        EXPECT_GT (Testing::rms (out, 4000, 4800), 0.01);
        // 4800 lies in the piece starting at 4800 - 4800 % 512 % 32.
        const int silentFrom = 4800 / 512 * 512 + (4800 % 512) / 32 * 32;
        EXPECT_EQ (Testing::rms (out, (size_t) silentFrom, 9600), 0.0) << controller;
        EXPECT_GT (Testing::rms (out, 10000, 12000), 0.01) << controller;
        EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 64 });
    }
}

TEST (SynthInput, AnEmptyBlockStillHandlesItsEvents)
{
    auto p = withProgram (flute);
    processBlock (*p, 512, { { on (60), 0 }, { on (64), 0 } });
    processBlock (*p, 0, { { off (64), 0 }, { juce::MidiMessage::pitchWheel (1, 0), 0 } });
    EXPECT_EQ (StudioProcessorProbe::synth (*p).heldNotes, std::vector<int> { 60 });
    EXPECT_FLOAT_EQ (StudioProcessorProbe::pitchWheel (*p), -1.0f);

    processBlock (*p, 0, { { off (60), 0 } });
    EXPECT_FALSE (StudioProcessorProbe::synth (*p).gate);
    EXPECT_EQ (StudioProcessorProbe::synth (*p).envStage, Q580::Release);

    processBlock (*p, 512, { { on (67), 0 } });
    processBlock (*p, 0, { { juce::MidiMessage::allNotesOff (1), 0 } });
    EXPECT_EQ (StudioProcessorProbe::synth (*p).envStage, Q580::Idle);
    EXPECT_EQ (StudioProcessorProbe::noteMap (*p)[67], -1);

    // Likewise an event placed past the end of its block is not lost.
    processBlock (*p, 64, { { on (50), 0 }, { off (50), 100 } });
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
    EXPECT_EQ (StudioProcessorProbe::noteMap (*p)[50], -1);
}

TEST (SynthInput, ProgramChangeReleasesTheHeldNote)
{
    auto p = withProgram (flute);
    processBlock (*p, 512, { { on (60), 0 } });
    p->setCurrentProgram (brass);
    processBlock (*p, 512, {});
    EXPECT_TRUE (StudioProcessorProbe::synth (*p).heldNotes.empty());
    EXPECT_EQ (StudioProcessorProbe::synth (*p).envStage, Q580::Release);
    EXPECT_EQ (StudioProcessorProbe::noteMap (*p)[60], -1);
}

// ---------------------------------------------------------------------------------------------------
// Level stage.

TEST (SynthLevel, BringsALoudToneToTheTargetAndPassesAQuietOne)
{
    struct Case
    {
        float amplitude, dc, expectedRms;
    };
    for (const auto c : { Case { 1.0f, 0.0f, 0.13f }, Case { 1.0f, 0.5f, 0.13f }, Case { 0.1f, 0.0f, 0.0707f } })
    {
        Studio::SynthLevel level;
        level.prepare (48000.0);
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.dc + c.amplitude * (float) std::sin (6.283185307 * 1000.0 * (double) i / 48000.0);
        level.process (x.data(), (int) x.size());

        // Measured without the DC, which the output keeps.
        double mean = 0.0;
        for (size_t i = 24000; i < x.size(); ++i)
            mean += x[i];
        mean /= 24000.0;
        double sum = 0.0;
        for (size_t i = 24000; i < x.size(); ++i)
            sum += (x[i] - mean) * (x[i] - mean);
        EXPECT_NEAR (std::sqrt (sum / 24000.0), c.expectedRms, 0.01) << c.amplitude << " " << c.dc;
        EXPECT_NEAR (mean, c.dc * level.gain, 0.01);
    }
}

// A steady loud tone settles within 1 dB of an RMS of 0.13 whatever its pitch: the side chain's DC
// blocker lies far below the lowest note, so a bass note is measured whole.
TEST (SynthLevel, HoldsEveryPitchFromBassToTreble)
{
    const double sr = 48000.0;
    for (const double hz : { 55.0, 82.4, 110.0, 220.0, 440.0, 880.0, 2000.0 })
    {
        Studio::SynthLevel level;
        level.prepare (sr);
        std::vector<float> x (72000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.8 * std::sin (6.283185307179586 * hz * (double) i / sr));
        level.process (x.data(), (int) x.size());
        const double db = 20.0 * std::log10 (Testing::rms (x, 48000, 72000) / 0.13);
        EXPECT_LT (std::abs (db), 1.0) << hz << " Hz";
    }
}

TEST (SynthLevel, LoudnessStaysSteadyAcrossPresets)
{
    // Presets that hold their note, with trims from 0.82 to 4.15; Thin Pulse alone would come out at
    // more than twice the others without the level stage.
    double lo = 1.0, hi = 0.0;
    for (const int program : { 1, 2, 3, 4, 5, 7, 9, 11, 12, 13, 15 })
    {
        auto p = withProgram (program);
        juce::MidiBuffer events;
        events.addEvent (on (57), 0);
        const auto out = renderSynth (*p, 48000, 512, events);
        const double rms = Testing::rms (out, 24000, 48000);
        lo = std::min (lo, rms);
        hi = std::max (hi, rms);
        EXPECT_GT (rms, 0.1) << p->getProgramName (program);
        EXPECT_LT (rms, 0.2) << p->getProgramName (program);
    }
    EXPECT_LT (hi, 1.6 * lo);
}

TEST (SynthLevel, AHigherTrimIsHeldAtTheSameLoudness)
{
    std::vector<double> levels;
    for (const float factor : { 1.0f, 4.0f, 16.0f })
    {
        auto p = withProgram (brass);
        StudioProcessorProbe::presetTrim (*p).store (StudioProcessorProbe::presetTrim (*p).load() * factor);
        juce::MidiBuffer events;
        events.addEvent (on (69), 0);
        const auto out = renderSynth (*p, 48000, 512, events);
        levels.push_back (Testing::rms (out, 24000, 48000));
    }
    EXPECT_NEAR (levels[0], 0.13, 0.01);
    EXPECT_NEAR (levels[1], levels[0], 0.01);
    EXPECT_NEAR (levels[2], levels[0], 0.01);
}

// ---------------------------------------------------------------------------------------------------
// Robustness.

TEST (SynthStage, EveryPresetStaysFiniteAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (int program = 0; program < 16; ++program)
        {
            auto p = withProgram (program, rate);
            juce::MidiBuffer events;
            events.addEvent (on (36), 0);
            events.addEvent (on (96), 2000);
            events.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 3000);
            events.addEvent (off (96), 6000);
            events.addEvent (juce::MidiMessage::pitchWheel (1, 0), 7000);
            events.addEvent (off (36), 10000);
            const auto out = renderSynth (*p, 12000, 256, events);
            for (float x : out)
                ASSERT_TRUE (std::isfinite (x)) << program << " at " << rate;
        }
}

TEST (SynthStage, ProcessBlockDoesNotAllocate)
{
    auto p = withProgram (15); // glide, vibrato and the second oscillator
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    p->processBlock (block, midi);

    for (int b = 0; b < 40; ++b)
    {
        midi.clear();
        midi.addEvent (on (48 + b % 24), 10);
        midi.addEvent (on (60 + b % 12, 2), 100);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 300 * b), 200);
        midi.addEvent (off (48 + b % 24), 300);
        if (b % 10 == 9)
            midi.addEvent (juce::MidiMessage::allSoundOff (1), 400);
        const int n = b % 5 == 4 ? 0 : 512 - b;
        block.setSize (2, n, false, false, true);
        Testing::AllocationScope scope;
        p->processBlock (block, midi);
        EXPECT_EQ (scope.count(), 0u) << b;
    }
}

// A block that drove the level stage to NaN (a sample that is no number, or one whose square
// overflows) leaves it as it was prepared: the next loud tone settles at 0.13 again.
TEST (SynthLevel, RecoversFromABlockThatIsNoNumber)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
    {
        SCOPED_TRACE (bad);
        Studio::SynthLevel level;
        level.prepare (48000.0);
        std::vector<float> spoiled (512, 0.5f);
        spoiled[100] = bad;
        level.process (spoiled.data(), (int) spoiled.size());
        EXPECT_TRUE (Testing::allFinite (spoiled));

        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.8 * std::sin (6.283185307179586 * 440.0 * (double) i / 48000.0));
        level.process (x.data(), (int) x.size());
        EXPECT_NEAR (Testing::rms (x, 24000, 48000), 0.13, 0.01);
    }
}

// Controllers 120 and 123, on any channel, release every key the keyboard state shows, on every
// channel; a key struck after them in the same block stays down.
TEST (SynthInput, AllNotesOffReleasesEveryKeyOnScreen)
{
    for (const int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        auto p = Testing::makePrepared();
        juce::MidiBuffer held;
        held.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        held.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 0);
        held.addEvent (juce::MidiMessage::noteOn (16, 67, (juce::uint8) 100), 0);
        Testing::render (*p, 512, 512, held);
        p->keyboardState.noteOn (5, 72, 1.0f); // clicked on screen
        Testing::render (*p, 512, 512);
        ASSERT_TRUE (p->keyboardState.isNoteOn (2, 64));
        ASSERT_TRUE (p->keyboardState.isNoteOn (5, 72));

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::controllerEvent (3, controller, 0), 10);
        off.addEvent (juce::MidiMessage::noteOn (4, 48, (juce::uint8) 100), 300);
        Testing::render (*p, 512, 512, off);
        for (const auto& [channel, note] : { std::pair { 1, 60 }, { 2, 64 }, { 16, 67 }, { 5, 72 } })
            EXPECT_FALSE (p->keyboardState.isNoteOn (channel, note)) << channel << " " << note;
        EXPECT_TRUE (p->keyboardState.isNoteOn (4, 48));
    }
}

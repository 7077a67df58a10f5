#include <gtest/gtest.h>

#include "synth/VoiceTesting.h"

#include <cmath>
#include <vector>

// The voice's modulation as a player hears it: the vibrato's swing and delay, the bend's five steps
// into each note, the repeat envelope's pulse, and the high-pass pair's corner and resonance. Every
// expectation is worked out here from the voice's formulas, not read from its code.

namespace
{
using Testing::cents;

constexpr double sr = 48000.0;
constexpr int flute = 1;

// A straight line fitted to points by least squares.
struct Line
{
    double slope = 0.0, intercept = 0.0;
};

Line fitLine (const std::vector<double>& xs, const std::vector<double>& ys)
{
    const double n = (double) xs.size();
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return { slope, (sy - slope * sx) / n };
}

// The voice's settings for a program with some parameters moved, as the synthesizer stage builds
// them, from one processor that a suite's cases share.
class FromParameters : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<StudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static Q580::ClassicSettings settings (int program, std::initializer_list<std::pair<const char*, float>> moved)
    {
        processor->setCurrentProgram (program);
        for (const auto& [id, value] : moved)
            Testing::setParam (*processor, id, value);
        return StudioProcessorProbe::synthSettings (*processor);
    }

private:
    static inline std::unique_ptr<StudioProcessor> processor;
};
} // namespace

// ---------------------------------------------------------------------------------------------------
// Vibrato: v = sin (2 pi phase) x 5 x (vibrato x 0.1) x (vibDepth x 0.1) x 0.5 octave, the phase
// running at 1000 x "q580_vibSpeed" Hz from the note's start, heard once max (vibDelay, 0) x 0.1 s
// of the note have passed.

namespace
{
struct VibratoCase
{
    float vibrato, vibDepth, vibSpeed, vibDelay; // raw parameter values
};

void PrintTo (const VibratoCase& c, std::ostream* os)
{
    *os << "vibrato " << c.vibrato << " depth " << c.vibDepth << " speed " << c.vibSpeed << " delay " << c.vibDelay;
}
} // namespace

class SynthVibrato : public FromParameters, public ::testing::WithParamInterface<VibratoCase>
{
};

TEST_P (SynthVibrato, SwingsAtItsSpeedByItsDepthAfterItsDelay)
{
    const auto c = GetParam();
    const double depth = 1200.0 * 5.0 * (c.vibrato * 0.1) * (c.vibDepth * 0.1) * 0.5; // cents
    const double speed = 1000.0 * c.vibSpeed;
    const double delay = std::max (c.vibDelay, 0.0f) * 0.1;

    // Flute's sine, with its low-pass opened and its attack made instant so that the pitch is heard
    // from the note's first cycles on.
    const auto s = settings (flute, { { "q580_lower", 10.0f }, { "q580_attack", 0.0f }, { "q580_vibrato", c.vibrato },
                                      { "q580_vibDepth", c.vibDepth }, { "q580_vibSpeed", c.vibSpeed },
                                      { "q580_vibDelay", c.vibDelay } });
    const int n = (int) ((delay + 3.2 / speed) * sr); // three swings after the delay
    const auto out = Testing::playNote (s, 81, n);     // 880 Hz
    const auto track = Testing::pitchTrack (out, sr, 0, n);

    // Steady before the delay. The note's first cycle, which holds the start of the sound itself, is
    // left out throughout.
    const double firstCycle = 0.002;
    for (const auto& point : track)
    {
        if (point.seconds > firstCycle && point.seconds < delay - 0.002)
        {
            ASSERT_NEAR (cents (point.hz, 880.0), 0.0, 1.0) << point.seconds << " s";
        }
    }

    // The swing starts where the delay ends: the first cycle bent by a quarter of the depth is the
    // one where the vibrato's sine, running since the note's start, first passes a quarter.
    double expectedStart = delay;
    while (std::abs (std::sin (6.283185307179586 * speed * expectedStart)) < 0.25)
        expectedStart += 1.0e-5;
    double heardStart = -1.0;
    for (const auto& point : track)
        if (point.seconds > firstCycle && std::abs (cents (point.hz, 880.0)) > 0.25 * depth)
        {
            heardStart = point.seconds;
            break;
        }
    EXPECT_NEAR (heardStart, expectedStart, 0.0015);

    // Depth and speed over the swings after the delay.
    double lowest = 0.0, highest = 0.0;
    std::vector<double> upward; // where the swing rises through the note's pitch
    for (size_t i = 1; i < track.size(); ++i)
    {
        if (track[i - 1].seconds < delay + 0.002)
            continue;
        const double a = cents (track[i - 1].hz, 880.0), b = cents (track[i].hz, 880.0);
        lowest = std::min (lowest, b);
        highest = std::max (highest, b);
        if (a < 0.0 && b >= 0.0)
            upward.push_back (track[i - 1].seconds + (track[i].seconds - track[i - 1].seconds) * a / (a - b));
    }
    EXPECT_NEAR (0.5 * (highest - lowest), depth, 0.01 * depth);
    EXPECT_NEAR (0.5 * (highest + lowest), 0.0, 1.0);
    ASSERT_GE (upward.size(), 2u);
    EXPECT_NEAR ((double) (upward.size() - 1) / (upward.back() - upward.front()), speed, 0.002 * speed);
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthVibrato,
                          ::testing::Values (VibratoCase { 10.0f, 0.2f, 0.0093f, 3.0f },  // Flute's, after 0.3 s: +/-60 cents at 9.3 Hz
                                             VibratoCase { 10.0f, 0.7f, 0.006f, -1.0f },  // at once: +/-210 cents at 6 Hz
                                             VibratoCase { 6.0f, 0.45f, 0.01f, 5.0f }));  // half a second: +/-81 cents at 10 Hz

// ---------------------------------------------------------------------------------------------------
// Bend: each new note starts steps[k] x 0.5 x 0.3 x (bend x 0.1) octave off its pitch for the k-th
// 1/55 s, with steps -4.02, -3.24, -2.4, -1.62, -0.83, and sits on its pitch after the fifth.

namespace
{
struct BendCase
{
    float bend;
    double rate;
    bool fromAHeldNote; // the note is struck while another one sounds
};

void PrintTo (const BendCase& c, std::ostream* os)
{
    *os << "bend " << c.bend << " at " << c.rate << (c.fromAHeldNote ? " from a held note" : "");
}
} // namespace

class SynthBend : public ::testing::TestWithParam<BendCase>
{
};

TEST_P (SynthBend, ClimbsToEachNoteInFiveStepsOfA55thOfASecond)
{
    const auto c = GetParam();
    const double steps[] = { -4.02, -3.24, -2.4, -1.62, -0.83, 0.0 };

    auto s = Testing::sineSettings();
    s.lower = 10.0f;
    s.bend = c.bend;
    Q580::ClassicSynth v;
    v.prepare (c.rate);
    if (c.fromAHeldNote)
    {
        v.noteOn (81, s);
        Testing::renderVoice (v, s, 2400);
    }
    v.noteOn (93, s); // 1760 Hz
    const int n = (int) (0.1 * c.rate);
    const auto out = Testing::renderVoice (v, s, n);

    // Within a step the count of rising zero crossings grows in a straight line with time: its slope is
    // the step's pitch, and where two steps' lines meet is the moment the pitch stepped.
    const auto crossings = Testing::risingCrossings (out, 0, n);
    std::vector<Line> lines;
    for (int k = 0; k < 6; ++k)
    {
        const double from = k / 55.0 + 0.001, to = std::min ((k + 1) / 55.0, 0.1) - 0.001;
        std::vector<double> times, counts;
        for (size_t j = 0; j < crossings.size(); ++j)
            if (const double t = crossings[j] / c.rate; t >= from && t <= to)
            {
                times.push_back (t);
                counts.push_back ((double) j);
            }
        ASSERT_GE (times.size(), 5u) << "step " << k;
        lines.push_back (fitLine (times, counts));
        const double expected = 1200.0 * steps[k] * 0.5 * 0.3 * (c.bend * 0.1);
        EXPECT_NEAR (cents (lines.back().slope, 1760.0), expected, 1.0) << "step " << k;
    }
    for (int k = 1; k < 6; ++k)
    {
        const double met = (lines[(size_t) k].intercept - lines[(size_t) k - 1].intercept)
                         / (lines[(size_t) k - 1].slope - lines[(size_t) k].slope);
        // The step falls on the first sample at or past k / 55 s.
        EXPECT_NEAR (met, std::ceil (k * c.rate / 55.0) / c.rate, 0.00005) << "step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthBend,
                          ::testing::Values (BendCase { 10.0f, 48000.0, false },  // from 0.603 octave below
                                             BendCase { 5.5f, 44100.0, false },
                                             BendCase { 3.0f, 48000.0, true }));

// ---------------------------------------------------------------------------------------------------
// Repeat: a second envelope (attack 2 ms, decay decay^3 / 200 + 0.002 s toward 0, release 0.322 s)
// is struck every ten ticks of a clock at 440 x 2^(v - 5) Hz ("q580_repeatRate" v) and released
// half way. It adds u = repeat x 0.27 x e1 x e2 to the amplifier's 9 x e1 (both times 0.1), so a held
// note's level swells by a factor 1 + 0.03 x repeat x e2.

namespace
{
// How much louder a note sounds than the same note played plain, over a window of whole cycles
// around each sample (whatever small shifts of phase lie between the two), after 20 ms; as a
// fraction of the given full swell.
struct Swell
{
    std::vector<double> times, levels;

    // The points between two times, levels as they are or as logarithms.
    std::pair<std::vector<double>, std::vector<double>> between (double from, double to, bool logarithmic = false) const
    {
        std::pair<std::vector<double>, std::vector<double>> points;
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i] >= from && times[i] <= to)
            {
                points.first.push_back (times[i]);
                points.second.push_back (logarithmic ? std::log (levels[i]) : levels[i]);
            }
        return points;
    }
};

Swell swellOf (const std::vector<float>& louder, const std::vector<float>& plain, int window, double full)
{
    Swell swell;
    double louderEnergy = 0.0, plainEnergy = 0.0;
    const auto energy = [] (const std::vector<float>& x, int i) { return (double) x[(size_t) i] * x[(size_t) i]; };
    for (int i = 0; i < (int) plain.size(); ++i)
    {
        louderEnergy += energy (louder, i);
        plainEnergy += energy (plain, i);
        if (i >= window)
        {
            louderEnergy -= energy (louder, i - window);
            plainEnergy -= energy (plain, i - window);
        }
        if (i >= (int) (0.02 * sr))
        {
            swell.times.push_back ((i + 0.5 - 0.5 * window) / sr);
            swell.levels.push_back ((std::sqrt (louderEnergy / plainEnergy) - 1.0) / full);
        }
    }
    return swell;
}

struct RepeatCase
{
    float repeat, rate, decay; // raw parameter values
};

void PrintTo (const RepeatCase& c, std::ostream* os)
{
    *os << "repeat " << c.repeat << " rate " << c.rate << " decay " << c.decay;
}
} // namespace

class SynthRepeat : public FromParameters, public ::testing::WithParamInterface<RepeatCase>
{
};

TEST_P (SynthRepeat, PulsesOnceEveryTenTicksWithItsAttackDecayAndRelease)
{
    const auto c = GetParam();
    const double period = 10.0 / (440.0 * std::pow (2.0, c.rate - 5.0));
    const double attackTime = 0.002, releaseTime = 0.322;
    const double decayTime = std::pow (c.decay, 3.0) / 200.0 + 0.002;
    const double swell = 0.03 * c.repeat;

    // Flute's sine, with its low-pass opened (the repeat also sweeps the cutoffs), an instant attack
    // and no vibrato.
    const auto settingsWith = [&] (float repeat) {
        return settings (flute, { { "q580_lower", 10.0f }, { "q580_attack", 0.0f }, { "q580_vibrato", 0.0f }, { "q580_decay", c.decay },
                                  { "q580_repeat", repeat }, { "q580_repeatRate", c.rate } });
    };
    const int n = (int) (3.0 * period * sr) + 480;
    // A note of 2400 Hz, 20 samples a cycle.
    const auto playWith = [&] (float repeat) {
        auto s = settingsWith (repeat);
        s.octaveShift = 1.0f;
        s.pitchWheel = (float) (std::log2 (2400.0 / 440.0) - 1.0);
        return Testing::playNote (s, 69, n);
    };
    const auto out = playWith (c.repeat);
    const auto plain = playWith (0.0f);

    // The repeat envelope as heard, over one cycle of the note for the quick rise and over four (the
    // filters' coefficients move every 16 samples) for the slow falls.
    const auto quick = swellOf (out, plain, 40, swell), slow = swellOf (out, plain, 80, swell);

    for (int k = 1; k <= 2; ++k)
    {
        SCOPED_TRACE ("pulse " + std::to_string (k));
        const double start = k * period;

        // The rise: a straight climb from where the release left the level to the top (its middle, away
        // from the corners that the averaging over a cycle rounds).
        const auto before = quick.between (start - 0.0015, start - 0.0010).second;
        ASSERT_FALSE (before.empty());
        const double bottom = before.back();
        const auto climb = quick.between (start - 0.001, start + 1.5 * attackTime);
        std::vector<double> riseTimes, riseLevels;
        for (size_t i = 0; i < climb.first.size(); ++i)
            if (climb.second[i] > bottom + 0.35 * (1.0 - bottom) && climb.second[i] < bottom + 0.65 * (1.0 - bottom))
            {
                riseTimes.push_back (climb.first[i]);
                riseLevels.push_back (climb.second[i]);
            }
        ASSERT_GE (riseTimes.size(), 4u);
        const auto rise = fitLine (riseTimes, riseLevels);
        const auto onHalf = quick.between (start, start + 0.5 * period).second;
        const double top = *std::max_element (onHalf.begin(), onHalf.end());
        EXPECT_NEAR (top, 1.0, 0.01);
        EXPECT_NEAR (top / rise.slope, attackTime, 0.02 * attackTime); // the time a whole rise takes
        EXPECT_NEAR ((bottom - rise.intercept) / rise.slope, start, 0.00005);


        // The fall: the decay while the pulse is on, the release from half way.
        const auto decay = slow.between (start + attackTime + 0.002, start + 0.5 * period - 0.002, true);
        const auto release = slow.between (start + 0.5 * period + 0.002, start + period - 0.002, true);
        const auto decayLine = fitLine (decay.first, decay.second);
        const auto releaseLine = fitLine (release.first, release.second);
        EXPECT_NEAR (-1.0 / decayLine.slope, decayTime, 0.01 * decayTime);
        EXPECT_NEAR (-1.0 / releaseLine.slope, releaseTime, 0.01 * releaseTime);
        EXPECT_NEAR ((releaseLine.intercept - decayLine.intercept) / (decayLine.slope - releaseLine.slope),
                     start + 0.5 * period, 0.0003);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthRepeat,
                          ::testing::Values (RepeatCase { 10.0f, 1.0f, 3.0f },   // 27.5 ticks a second: a pulse every 0.36 s
                                             RepeatCase { 6.0f, 1.6f, 2.0f }));  // 41.7 ticks: every 0.24 s

// ---------------------------------------------------------------------------------------------------
// High-pass corner and resonance: stages 2 and 3 are high-passes at 440 x 2^(w - 5) Hz, w the upper
// traveler (bent into a knee above 7.2 that stays below 8), with damping k = 1 / Q and
// Q = 0.9 x sqrt (max (1, (expand^2 x 0.4 + 0.5) / 0.9)). At its corner a stage gives Q.

namespace
{
struct HighPassCase
{
    float upper, expand;
};

void PrintTo (const HighPassCase& c, std::ostream* os)
{
    *os << "upper " << c.upper << " expand " << c.expand;
}
} // namespace

class SynthHighPass : public ::testing::TestWithParam<HighPassCase>
{
};

TEST_P (SynthHighPass, CornerAndPeakFollowTheUpperTravelerAndExpand)
{
    const auto c = GetParam();
    const double pi = 3.141592653589793;
    const double q = 0.9 * std::sqrt (std::max (1.0, (c.expand * c.expand * 0.4 + 0.5) / 0.9));
    double w = c.upper;
    if (w > 7.2)
        w = 7.2 + 0.8 * std::tanh ((w - 7.2) / 0.8);
    const double corner = 440.0 * std::pow (2.0, w - 5.0);

    // The low-pass pair sits three octaves below the corner (its position is lower - upper / 2). The
    // oscillator's sine enters the chain at 4.5; there it has fallen to a level at which the
    // saturation between the stages is transparent, so the voice's level tells the chain's response.
    const double lowPosition = w - 3.0;
    const double lowCorner = 440.0 * std::pow (2.0, lowPosition - 5.0);
    auto s = Testing::sineSettings();
    s.upper = c.upper;
    s.lower = (float) (lowPosition + 0.5 * c.upper);
    s.expand = c.expand;

    // A trapezoidal state-variable stage answers at f as the analogue one at the prewarped frequency.
    const auto stageGain = [&] (double hz, double cornerHz, bool highPass) {
        const double r = std::tan (pi * hz / sr) / std::tan (pi * cornerHz / sr);
        const double lowPass = 1.0 / std::sqrt ((1.0 - r * r) * (1.0 - r * r) + r * r / (q * q));
        return highPass ? r * r * lowPass : lowPass;
    };
    // Read once the low-pass pair's ringing from the note's start has died away.
    const int from = (int) (6.0 * q / (pi * lowCorner) * sr), to = from + 4096;
    // The amplifier's gain: 0.9 x e1, e1 held at the sustain level 0.9.
    const double throughput = 4.5 * 0.9 * 0.9;

    double heardPeak = 0.0, expectedPeak = 0.0, heardPeakHz = 0.0, expectedPeakHz = 0.0;
    for (int j = -4; j <= 8; ++j)
    {
        const double hz = corner * std::pow (2.0, j / 6.0);
        const double octaves = std::log2 (hz / 440.0);
        s.octaveShift = (float) std::round (octaves);
        s.pitchWheel = (float) (octaves - std::round (octaves));
        const auto out = Testing::playNote (s, 69, to);
        const double lows = std::pow (stageGain (hz, lowCorner, false), 2.0);
        const double highs = 4.0 * Testing::magnitudeAt (out, sr, hz, from, to) / (throughput * lows);
        const double expected = std::pow (stageGain (hz, corner, true), 2.0);
        EXPECT_NEAR (highs / expected, 1.0, 0.01) << hz << " Hz";
        if (j == 0)
        {
            EXPECT_NEAR (highs, q * q, 0.01 * q * q) << "at the corner";
        }
        if (highs > heardPeak)
        {
            heardPeak = highs;
            heardPeakHz = hz;
        }
        if (expected > expectedPeak)
        {
            expectedPeak = expected;
            expectedPeakHz = hz;
        }
    }
    EXPECT_EQ (heardPeakHz, expectedPeakHz);
    EXPECT_NEAR (heardPeak, expectedPeak, 0.01 * expectedPeak);
}

INSTANTIATE_TEST_SUITE_P (Cases, SynthHighPass,
                          ::testing::Values (HighPassCase { 4.0f, 6.5f },  // 220 Hz, Q 3.96
                                             HighPassCase { 6.0f, 1.0f },  // 880 Hz, Q 0.9
                                             HighPassCase { 6.0f, 2.0f },  // Q 1.37
                                             HighPassCase { 8.5f, 6.5f })); // in the knee: 3.38 kHz, not 4.98

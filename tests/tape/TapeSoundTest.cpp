#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

using Studio::TapeDeck;
using Probe = Studio::TapeDeckProbe;

namespace
{
// A deck at 48 kHz with every artefact off unless a test turns it on. Each block plays into `out`
// and, when `source` is set, records it onto the tracks in `mask`.
struct Rig
{
    TapeDeck deck;
    Studio::TapeSettings settings;
    std::vector<float> out[4];
    std::vector<float> in[4];
    unsigned mask = 0;

    explicit Rig (double rate = 48000.0)
    {
        settings.wow = settings.flutter = settings.hiss = settings.crosstalk = settings.dropouts = settings.wear = 0.0f;
        settings.saturation = 0.0f;
        deck.prepare (rate, 512);
        for (int k = 0; k < 4; ++k)
        {
            out[k].assign (512, 0.0f);
            in[k].assign (512, 0.0f);
        }
    }

    // Runs `samples` host samples; `each` sees every played sample of track 1 with the tape position.
    template <typename Each>
    void run (int64_t samples, Each&& each, int block = 512)
    {
        float* play[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
        const float* rec[4] = { in[0].data(), in[1].data(), in[2].data(), in[3].data() };
        while (samples > 0)
        {
            const int n = (int) std::min<int64_t> (block, samples);
            deck.process (play, n, settings);
            deck.recordBlock (rec, n, mask, settings);
            for (int i = 0; i < n; ++i)
                each (Probe::blockPositions (deck)[(size_t) i], out[0][(size_t) i]);
            samples -= n;
        }
    }

    void run (double seconds)
    {
        run ((int64_t) std::llround (seconds * Probe::hostRate (deck)), [] (double, float) {});
    }

    void fillTrack (int k, int16_t value) { std::fill (deck.tracks[(size_t) k].get(), deck.tracks[(size_t) k].get() + TapeDeck::trackLength, value); }
};

double rmsDb (const std::vector<float>& x) { return 20.0 * std::log10 (Testing::rms (x, 0, x.size())); }
} // namespace

// Recording and loading a file store levels the same way: scaled to 32767, rounded to the nearest
// step with halves to even, held to full scale (never -32768); not a number stores silence.
TEST (TapeSound, LevelsBecomeTapeSamplesOneWay)
{
    const struct
    {
        float level;
        int16_t sample;
    } cases[] = {
        { 0.0f, 0 },      { 1.0f, 32767 },  { -1.0f, -32767 }, { 2.0f, 32767 },   { -2.0f, -32767 },
        { 0.5f / 32767.0f, 0 }, { 1.5f / 32767.0f, 2 }, { -2.5f / 32767.0f, -2 }, { 0.25f, 8192 },
        { std::numeric_limits<float>::infinity(), 32767 }, { -std::numeric_limits<float>::infinity(), -32767 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    // One at a time, and as a run (a load converts whole blocks) in every position of a group.
    std::vector<float> levels;
    std::vector<int16_t> expected;
    for (const auto& c : cases)
    {
        EXPECT_EQ (TapeDeck::toTapeSample (c.level), c.sample) << c.level;
        levels.push_back (c.level);
        expected.push_back (c.sample);
    }

    // Every step of the scale, and the halves between steps, against the library's rounding.
    for (int step = -65534; step <= 65534; ++step)
    {
        const float level = (float) step / 2.0f / 32767.0f;
        expected.push_back ((int16_t) std::nearbyint (std::clamp (level, -1.0f, 1.0f) * 32767.0f));
        levels.push_back (level);
        ASSERT_EQ (TapeDeck::toTapeSample (level), expected.back()) << level;
    }
    for (int offset = 0; offset < 8; ++offset)
    {
        std::vector<int16_t> run (levels.size() - (size_t) offset);
        TapeDeck::toTapeSamples (levels.data() + offset, (int) run.size(), run.data());
        for (size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ (run[i], expected[i + (size_t) offset]) << levels[i + (size_t) offset];
    }
}

// A constant record source, once the envelope and the record filter have settled, is stored as
// the saturated level: tanh (drive x in) / drive.
TEST (TapeSound, RecordedValuesForAKnownInput)
{
    struct Case
    {
        float saturation, input;
        int expected;
    };
    for (const auto& c : { Case { 0.0f, 0.5f, 15142 }, Case { 1.0f, 2.0f, 6553 }, Case { 0.0f, -3.0f, -32605 } })
    {
        SCOPED_TRACE (testing::Message() << "saturation " << c.saturation << ", input " << c.input);
        Rig r;
        r.settings.saturation = c.saturation;
        r.settings.wow = 0.25f; // a wobbling tape still stores the same level
        std::fill (r.in[1].begin(), r.in[1].end(), c.input);
        r.mask = 2u;
        r.deck.handleCommand (Studio::TapeCommand::Record);
        r.run (1.0);

        const int16_t* written = r.deck.tracks[1].get();
        for (int m = 4000; m < 20000; ++m)
            ASSERT_EQ (written[m], c.expected) << "at " << m;
        for (int k : { 0, 2, 3 })
            EXPECT_EQ (r.deck.tracks[(size_t) k][10000], 0) << "track " << k + 1 << " is not armed";
        EXPECT_EQ (r.deck.recordedLength.load(), (int64_t) std::floor (Probe::recordHead (r.deck)) + 1);
    }
}

// The record path saturates a run of samples several at a time: every value, from every loop, must
// have the bits of tanh (drive x) / drive one sample at a time, at both ends of the curve's pieces,
// beyond its range, for silence of either sign (positive zero out) and for what is not a number.
TEST (TapeSound, RunSaturationMatchesOneSampleAtATime)
{
    std::vector<float> x { 0.0f, -0.0f, 1e-42f, -1e-30f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float v = 1e-6f; v < 30.0f; v *= 1.0007f)
        for (float sign : { 1.0f, -1.0f })
            x.push_back (sign * v);
    x.push_back (0.5f); // an odd count leaves one for the tail

    // The portable loop and every wider one this processor has.
    for (const auto unit : { Studio::VectorUnit::plain, Studio::VectorUnit::avx2, Studio::VectorUnit::avx512 })
    {
        if (unit > Studio::widestVectorUnit())
            continue;
        for (const float drive : { 1.0f, 2.6f, 5.0f })
        {
            std::vector<float> run (x.size());
            TapeDeck::saturateRun (unit, x.data(), (int) x.size(), drive, run.data());
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float expected = x[i] != 0.0f ? Studio::preciseTanh (drive * x[i]) / drive : 0.0f;
                ASSERT_EQ (std::memcmp (&run[i], &expected, sizeof (float)), 0)
                    << "unit " << (int) unit << ", drive " << drive << ", x " << x[i];
            }
        }
    }
}

// The tape draws its noise several values at a time: the same values in the same order as one
// draw after another, and the generator left where those draws leave it, for any count.
TEST (TapeSound, NoiseDrawnAheadIsTheGeneratorsOwnSequence)
{
    for (const int count : { 0, 1, 7, 8, 9, 64, 16 * 21 + 5 })
    {
        Studio::XorShift32 ahead { 0x01234567u + (uint32_t) count }, oneByOne = ahead;
        std::vector<uint32_t> drawn ((size_t) count + 1, 0u);
        TapeDeck::drawNoise (ahead, drawn.data(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (drawn[(size_t) i], oneByOne.next()) << "count " << count << ", draw " << i;
        EXPECT_EQ (drawn[(size_t) count], 0u) << "nothing past the count";
        EXPECT_EQ (ahead.state, oneByOne.state) << "count " << count;
    }
}

// A NaN reaching the record write is stored as silence, not as an undefined integer.
TEST (TapeSound, NaNAtTheRecordWriteStoresZero)
{
    Rig r;
    r.fillTrack (0, 1000);
    std::fill (r.in[0].begin(), r.in[0].end(), std::numeric_limits<float>::quiet_NaN());
    r.mask = 1u;
    r.deck.handleCommand (Studio::TapeCommand::Record);
    r.run (0.5);
    const auto written = r.deck.recordedLength.load();
    ASSERT_GT (written, 1000);
    for (int64_t m = 1; m < written; ++m)
        ASSERT_EQ (r.deck.tracks[0][m], 0) << "at " << m;
    EXPECT_EQ (r.deck.tracks[0][written + 10], 1000);
}

// Recording stops at the end of the tape: the transport is already stopped when that block is
// written, so the envelope falls, and the recorded length never passes 14,399,997.
TEST (TapeSound, RecordingIntoTheEnd)
{
    Rig r;
    Probe::position (r.deck) = Probe::recordHead (r.deck) = TapeDeck::tapeEnd - 3000.0;
    std::fill (r.in[0].begin(), r.in[0].end(), 0.5f);
    r.mask = 1u;
    r.deck.handleCommand (Studio::TapeCommand::Record);
    r.run (0.5);
    EXPECT_EQ (Probe::transport (r.deck), Studio::TransportState::Stopped);
    EXPECT_LE (r.deck.recordedLength.load(), 14399997);
    EXPECT_GT (r.deck.recordedLength.load(), 14399990);
    EXPECT_EQ (r.deck.tracks[0][TapeDeck::trackLength - 1], 0);
}

// A known tape with the artefacts off plays at its own level; the heads follow the tape.
TEST (TapeSound, PlaybackGainAndHeadContact)
{
    Rig r;
    r.fillTrack (0, 16384); // 0.500015
    const float level = 16384.0f / 32767.0f;
    r.deck.handleCommand (Studio::TapeCommand::Play);
    r.run (1.0);
    EXPECT_NEAR (r.out[0][511], level, 1e-4f);
    EXPECT_NEAR (r.out[1][511], 0.002f * level, 1e-5f) << "0.2 % crosstalk from the neighbour";
    EXPECT_NEAR (r.out[2][511], 0.0f, 1e-7f);

    r.deck.handleCommand (Studio::TapeCommand::Pause);
    r.run (0.2);
    EXPECT_LT (std::abs (r.out[0][511]), 1e-3f) << "a paused tape falls silent";

    r.deck.handleCommand (Studio::TapeCommand::FastForward);
    r.run (0.5);
    EXPECT_LT (std::abs (r.out[0][511]), 1e-3f) << "the heads are lifted while winding";

    // Stopping from winding speed puts the heads back on the running tape: it is heard slowing down.
    r.deck.handleCommand (Studio::TapeCommand::Stop);
    float loudest = 0.0f;
    r.run (4800, [&] (double, float y) { loudest = std::max (loudest, std::abs (y)); });
    EXPECT_GT (loudest, 0.3f);
    r.run (2.0);
    EXPECT_LT (std::abs (r.out[0][511]), 1e-3f);
}

// Hiss: -63 dB at the default 0.3, 15 dB less with noise reduction, 21 dB more at 1. Fresh decks
// draw the same noise, so the ratios hold sample by sample.
TEST (TapeSound, HissAndNoiseReduction)
{
    const auto hissOf = [] (float hiss, bool nr) {
        Rig r;
        r.settings.hiss = hiss;
        r.settings.noiseReduction = nr;
        r.deck.handleCommand (Studio::TapeCommand::Play);
        r.run (0.5);
        std::vector<float> samples;
        r.run (48000, [&] (double, float y) { samples.push_back (y); });
        return samples;
    };
    const auto defaultNr = hissOf (0.3f, true);
    const auto defaultOpen = hissOf (0.3f, false);
    const auto fullNr = hissOf (1.0f, true);
    ASSERT_EQ (defaultNr.size(), defaultOpen.size());
    for (size_t i = 0; i < defaultNr.size(); i += 997)
        EXPECT_NEAR (defaultOpen[i], defaultNr[i] * std::pow (10.0f, 15.0f / 20.0f), 1e-7f);
    EXPECT_NEAR (rmsDb (defaultOpen) - rmsDb (defaultNr), 15.0, 0.01);
    EXPECT_NEAR (rmsDb (fullNr) - rmsDb (defaultNr), 21.0, 0.01);

    // The hiss is white noise minus its part below 800 Hz, scaled by 1.7: for uniform noise in
    // [-1, 1) that is 1.7 x 0.533 of the nominal level.
    const double c = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 800.0 / 48000.0);
    const double shape = 1.7 * std::sqrt ((1.0 - c) * (1.0 - c) / 3.0 * 2.0 / (2.0 - c));
    EXPECT_NEAR (rmsDb (defaultOpen), -63.0 + 20.0 * std::log10 (shape), 0.3);

    Rig silent;
    silent.settings.hiss = 0.0f;
    silent.deck.handleCommand (Studio::TapeCommand::Play);
    silent.run (0.5);
    EXPECT_EQ (*std::max_element (silent.out[0].begin(), silent.out[0].end()), 0.0f);
}

namespace
{
// The level a 40 ms cell of tape drops to, from the hash of its number.
float cellLevel (int64_t cell, float probability)
{
    std::uint64_t h = (std::uint64_t) cell * 2654435761ull + 17u;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return probability > (float) (h & 0xFFFF) / 65536.0f ? (float) ((h >> 16) & 0xFFFF) * 0.5f / 65536.0f + 0.25f : 1.0f;
}
} // namespace

// Dropouts belong to the tape: the same 40 ms cells drop out by the same amount whatever the
// speed and block size, each as its number's hash says; at 1 about 5 % of the cells drop to
// 0.25..0.75 of the level.
TEST (TapeSound, DropoutsAreRepeatable)
{
    const auto cellLevels = [] (float pitch, int block) {
        Rig r;
        r.fillTrack (0, 16384);
        r.settings.dropouts = 1.0f;
        r.settings.pitch = pitch;
        Probe::position (r.deck) = 960.0 * 10;
        r.deck.handleCommand (Studio::TapeCommand::Play);
        std::map<int64_t, float> levels; // cell -> level heard at its middle
        r.run ((int64_t) (30 * 48000), [&] (double pos, float y) {
            const auto cell = (int64_t) (pos / 960.0);
            const double within = pos - (double) cell * 960.0;
            if (within > 600.0 && levels.count (cell) == 0)
                levels[cell] = y / (16384.0f / 32767.0f);
        }, block);
        levels.erase (levels.begin()); // the tape was still starting
        levels.erase (std::prev (levels.end()));
        return levels;
    };
    const auto a = cellLevels (1.0f, 512);
    const auto b = cellLevels (0.0f, 100);
    int compared = 0, dropped = 0;
    for (const auto& [cell, level] : b)
    {
        const auto other = a.find (cell);
        if (other == a.end())
            continue;
        ++compared;
        EXPECT_NEAR (level, other->second, 1e-3f) << "cell " << cell;
        EXPECT_NEAR (level, cellLevel (cell, 0.05f), 2e-3f) << "cell " << cell;
        if (level < 0.99f)
        {
            ++dropped;
            EXPECT_GE (level, 0.249f);
            EXPECT_LT (level, 0.751f);
        }
    }
    ASSERT_GT (compared, 600);
    EXPECT_NEAR ((double) dropped / compared, 0.05, 0.025);

    Rig none;
    none.fillTrack (0, 16384);
    none.deck.handleCommand (Studio::TapeCommand::Play);
    none.run (2.0);
    EXPECT_EQ (Probe::dropoutGain (none.deck), 1.0f);
}

// Wow and flutter wobble the speed only while playing, within their depths.
TEST (TapeSound, WowAndFlutterStayWithinTheirDepth)
{
    Rig r;
    r.settings.wow = r.settings.flutter = 1.0f;
    r.deck.handleCommand (Studio::TapeCommand::Play);
    r.run (1.0);
    double low = 10.0, high = 0.0;
    float* play[4] = { r.out[0].data(), r.out[1].data(), r.out[2].data(), r.out[3].data() };
    for (int b = 0; b < 1000; ++b)
    {
        r.deck.process (play, 512, r.settings);
        for (int i = 0; i < 512; ++i)
        {
            const double ratio = Probe::blockSpeeds (r.deck)[(size_t) i] / Probe::tapeStep (r.deck);
            low = std::min (low, ratio);
            high = std::max (high, ratio);
        }
    }
    EXPECT_GT (high - low, 0.005);
    EXPECT_LT (high, 1.0 + 0.008 * 1.4 + 0.003 * (0.7 + 0.5 * 3.0));
    EXPECT_GT (low, 1.0 - 0.008 * 1.4 - 0.003 * (0.7 + 0.5 * 3.0));
}

namespace
{
// Fills the start of track k with a sine of the given frequency at the tape's 24 kHz.
void fillTone (Rig& r, int k, double hz, double seconds, double amplitude = 0.5)
{
    for (int m = 0; m < (int) (seconds * 24000.0); ++m)
        r.deck.tracks[(size_t) k][(size_t) m] = (int16_t) std::lrint (amplitude * 32767.0 * std::sin (6.283185307179586 * hz * m / 24000.0));
}

// Plays the tape for the given time and returns what track 1 gave.
std::vector<float> play (Rig& r, double seconds)
{
    std::vector<float> heard;
    r.run ((int64_t) (seconds * Probe::hostRate (r.deck)), [&] (double, float y) { heard.push_back (y); });
    return heard;
}

// Upward zero crossings, in samples, interpolated between the samples around them.
std::vector<double> risingCrossings (const std::vector<float>& x)
{
    std::vector<double> times;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            times.push_back ((double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return times;
}

double rmsFrom (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

// A 1 kHz tone on tape, heard cycle by cycle: each cycle's length gives the tape speed, and the
// speed's spectrum holds the wow at 0.55 and 0.83 Hz (0.6 and 0.4 of 0.8 %, times a depth that
// wanders between 0.6 and 1.4) and the flutter at 7.3 Hz (0.7 of 0.3 %).
TEST (TapeSound, WowAndFlutterHeardInThePitch)
{
    struct Wobble
    {
        double hz, lowest, highest;
    };
    struct Case
    {
        float wow, flutter;
        std::vector<Wobble> wobbles;
    };
    const Case cases[] = {
        { 1.0f, 0.0f, { { 0.55, 0.6 * 0.008 * 0.6, 0.6 * 0.008 * 1.4 }, { 0.83, 0.4 * 0.008 * 0.6, 0.4 * 0.008 * 1.4 } } },
        { 0.0f, 1.0f, { { 7.3, 0.7 * 0.003 * 0.93, 0.7 * 0.003 * 1.07 } } },
    };
    for (const auto& c : cases)
    {
        Rig r;
        fillTone (r, 0, 1000.0, 32.0);
        r.settings.wow = c.wow;
        r.settings.flutter = c.flutter;
        r.deck.handleCommand (Studio::TapeCommand::Play);
        r.run (0.5);
        const auto t = risingCrossings (play (r, 30.0));
        for (const auto& w : c.wobbles)
        {
            std::complex<double> sum;
            for (size_t k = 0; k + 1 < t.size(); ++k)
            {
                const double speed = 48000.0 / (t[k + 1] - t[k]) / 1000.0;
                sum += (speed - 1.0) * std::polar (1.0, -6.283185307179586 * w.hz * t[k] / 48000.0);
            }
            const double depth = 2.0 * std::abs (sum) / (double) (t.size() - 1);
            EXPECT_GT (depth, w.lowest) << w.hz << " Hz";
            EXPECT_LT (depth, w.highest) << w.hz << " Hz";
        }
    }
}

// Until the slow wow oscillator first comes round (1.8 s) its random depth is still 1, so the speed
// heard in a 1 kHz tone is exactly 1 + 0.008 (0.6 sin (2 pi 0.55 t) + 0.4 sin (2 pi 0.83 t)), t counted
// from the deck's start.
TEST (TapeSound, WowShapeBeforeItsFirstDepthChange)
{
    Rig r;
    fillTone (r, 0, 1000.0, 3.0);
    r.settings.wow = 1.0f;
    r.deck.handleCommand (Studio::TapeCommand::Play);
    const auto t = risingCrossings (play (r, 1.8));
    double fit = 0.0, shapeEnergy = 0.0;
    std::vector<std::pair<double, double>> points; // (shape, speed - 1)
    for (size_t k = 0; k + 1 < t.size(); ++k)
    {
        const double seconds = 0.5 * (t[k] + t[k + 1]) / 48000.0;
        if (seconds < 0.4) // the tape still comes up to speed, with 40 ms
            continue;
        const double shape = 0.6 * std::sin (6.283185307179586 * 0.55 * seconds) + 0.4 * std::sin (6.283185307179586 * 0.83 * seconds);
        points.push_back ({ shape, 48000.0 / (t[k + 1] - t[k]) / 1000.0 - 1.0 });
        fit += shape * points.back().second;
        shapeEnergy += shape * shape;
    }
    const double depth = fit / shapeEnergy;
    EXPECT_NEAR (depth, 0.008, 0.0002);
    double residual = 0.0;
    for (const auto& [shape, deviation] : points)
        residual += std::pow (deviation - depth * shape, 2.0);
    EXPECT_LT (std::sqrt (residual / shapeEnergy), 0.0004);
}

// Head wear low-passes the playback at 12 kHz x (1 - 0.6 wear) through two sections; the tape pitch
// runs it 10 % fast or slow at its ends; crosstalk leaks 0.002 + 0.03 x crosstalk^1.5 of each
// neighbour into a track.
TEST (TapeSound, WearPitchAndCrosstalkAsSet)
{
    auto heardWith = [] (float wear, float pitch) {
        Rig r;
        fillTone (r, 0, 4000.0, 2.0);
        r.settings.wear = wear;
        r.settings.pitch = pitch;
        r.deck.handleCommand (Studio::TapeCommand::Play);
        r.run (0.2);
        return play (r, 0.5);
    };
    const auto fresh = heardWith (0.0f, 0.0f);
    for (const float wear : { 0.2f, 0.5f, 1.0f })
    {
        const float corner = (1.0f - 0.6f * wear) * 12000.0f;
        const double expected = std::pow (Testing::Section (Testing::Section::Kind::lowPass, corner).gainAt (4000.0)
                                           / Testing::Section (Testing::Section::Kind::lowPass, 12000.0f).gainAt (4000.0), 2.0);
        EXPECT_NEAR (rmsFrom (heardWith (wear, 0.0f), 0) / rmsFrom (fresh, 0), expected, 0.01 * expected) << "wear " << wear;
    }
    for (const float pitch : { -1.0f, 1.0f })
    {
        const auto t = risingCrossings (heardWith (0.0f, pitch));
        EXPECT_NEAR (48000.0 * (double) (t.size() - 1) / (t.back() - t.front()), 4000.0 * (1.0 + 0.1 * pitch), 4.0) << "pitch " << pitch;
    }

    for (const float crosstalk : { 0.5f, 1.0f })
    {
        Rig r;
        r.fillTrack (1, 16384);
        r.settings.crosstalk = crosstalk;
        r.deck.handleCommand (Studio::TapeCommand::Play);
        r.run (0.5);
        const float leak = 0.002f + 0.03f * std::pow (crosstalk, 1.5f);
        EXPECT_NEAR (r.out[0][511], leak * 16384.0f / 32767.0f, 2e-5f) << "crosstalk " << crosstalk;
        EXPECT_NEAR (r.out[2][511], leak * 16384.0f / 32767.0f, 2e-5f) << "crosstalk " << crosstalk;
    }
}

// The playback gate opens once the starting tape passes a tenth of its speed (which eases in with
// 40 ms) and then follows with 5 ms.
TEST (TapeSound, HeadContactOpensWithFiveMilliseconds)
{
    Rig r;
    r.fillTrack (0, 16384);
    Probe::position (r.deck) = 9600.0;
    r.deck.handleCommand (Studio::TapeCommand::Play);
    const auto heard = play (r, 0.05);

    const double c40 = 1.0 - std::exp (-1.0 / (0.04 * 48000.0)), c5 = 1.0 - std::exp (-1.0 / (0.005 * 48000.0));
    double speed = 0.0, contact = 0.0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        speed += c40 * (1.0 - speed);
        contact += ((speed > 0.1 ? 1.0 : 0.0) - contact) * c5;
        if (i >= 48)
        {
            ASSERT_NEAR (heard[i], contact * 16384.0 / 32767.0, 0.005) << i;
        }
    }
}

// Blank zeroes the tracks where they are: the memory the audio thread reads stays in place.
TEST (TapeSound, BlankZeroesInPlace)
{
    TapeDeck deck;
    const int16_t* before[4];
    for (int k = 0; k < 4; ++k)
    {
        before[k] = deck.tracks[(size_t) k].get();
        ASSERT_NE (before[k], nullptr);
        deck.tracks[(size_t) k][12345] = 777;
    }
    deck.recordedLength = 20000; // nothing lies past the recorded length
    Probe::position (deck) = 4000.0;
    deck.blank();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (deck.tracks[(size_t) k].get(), before[k]);
        EXPECT_EQ (deck.tracks[(size_t) k][12345], 0);
    }
    EXPECT_EQ (deck.recordedLength.load(), 0);
    EXPECT_EQ (Probe::position (deck), 4000.0);
}

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TestHelpers.h"
#include "dsp/Smoothing.h"

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

using Studio::TrackControl;
using Studio::trackId;
namespace ch = Studio::Scratch;

namespace
{
// Runs the mix stage on sources of our own. The test holds the tape lock, so the stage leaves the
// tape alone and the strips play whatever the test put into the playback channels.
struct MixRig
{
    std::unique_ptr<StudioProcessor> p = Testing::makePrepared (48000.0, 512);
    std::vector<float> left = std::vector<float> (512), right = std::vector<float> (512), send = std::vector<float> (512);

    MixRig() { p->scratch.clear(); }

    void set (const juce::String& id, float value) { Testing::setParam (*p, id, value); }
    void setTrack (int t, TrackControl c, float value) { set (trackId (t, c), value); }

    void fill (int channel, float value)
    {
        juce::FloatVectorOperations::fill (p->scratch.getWritePointer (channel), value, 512);
    }

    void run (double seconds)
    {
        const juce::SpinLock::ScopedLockType hold (p->tapeDeck.lock);
        for (int b = 0; b < (int) (seconds * 48000.0 / 512.0); ++b)
            StudioProcessorProbe::mixTape (*p, 512, left.data(), right.data(), send.data());
    }

    float meter (int t) const { return p->meterLevels[(size_t) t].load(); }
    float scratchAt (int channel) const { return p->scratch.getSample (channel, 511); }
};

void fillTrack (Studio::TapeDeck& deck, int k, float level)
{
    std::fill (deck.tracks[(size_t) k].get(), deck.tracks[(size_t) k].get() + 48000 * 2, (int16_t) std::lrint (level * 32767.0f));
}

void quietTape (StudioProcessor& p)
{
    for (const char* id : { "nq_wow", "nq_flutter", "nq_hiss", "nq_crosstalk", "nq_dropouts", "nq_saturation" })
        Testing::setParam (p, id, 0.0f);
}
} // namespace

// Fader and pan laws, post-fader send, and the unpanned bounce signal, on each strip in turn.
TEST (TapeMix, StripGains)
{
    struct Case
    {
        float pan, level, sendLevel;
        float left, right, send;
    };
    const Case cases[] = {
        { 0.0f, 0.75f, 0.15f, 0.8f, 0.8f, 0.12f },          // defaults
        { -1.0f, 0.75f, 0.15f, 1.1314f, 0.0f, 0.12f },      // hard left
        { 1.0f, 1.0f, 0.5f, 0.0f, 2.0113f, 0.7111f },       // hard right, fader up
        { 0.0f, 0.0f, 0.15f, 0.0f, 0.0f, 0.0f },            // fader down
    };
    for (int t = 0; t < 4; ++t)
    {
        const auto& c = cases[t];
        SCOPED_TRACE (testing::Message() << "track " << t + 1);
        MixRig rig;
        rig.setTrack (t, TrackControl::Pan, c.pan);
        rig.setTrack (t, TrackControl::Level, c.level);
        rig.setTrack (t, TrackControl::Send, c.sendLevel);
        rig.setTrack (t, TrackControl::Trim, 12.0f); // no effect on a track that plays its tape
        rig.fill (ch::playback + t, 0.25f);
        rig.run (2.0);
        EXPECT_NEAR (rig.left[511], c.left * 0.25f, 1e-4f);
        EXPECT_NEAR (rig.right[511], c.right * 0.25f, 1e-4f);
        EXPECT_NEAR (rig.send[511], c.send * 0.25f, 1e-4f);
        const float levelGain = (c.level / 0.75f) * (c.level / 0.75f) * 0.8f;
        EXPECT_NEAR (rig.scratchAt (ch::bounce + t), levelGain * 0.25f, 1e-5f);
        EXPECT_EQ (rig.scratchAt (ch::recordSource + t), 0.0f);
        EXPECT_NEAR (rig.meter (t), 0.25f * 1.5708f, 1e-3f);
    }
}

// The trim acts on an armed track's input before the meter, the strip and the record source.
TEST (TapeMix, TrimAndMetersOfAnArmedTrack)
{
    MixRig rig;
    rig.setTrack (0, TrackControl::Input, 1.0f); // Q580
    rig.setTrack (0, TrackControl::Arm, 1.0f);
    rig.setTrack (0, TrackControl::Trim, 12.0f);
    rig.setTrack (1, TrackControl::Trim, 12.0f); // playing its tape: not trimmed
    rig.fill (ch::chorusLeft, 0.1f);
    rig.fill (ch::chorusRight, 0.1f);
    rig.fill (ch::playback + 0, 0.7f); // ignored while armed
    rig.fill (ch::playback + 1, 0.2f);
    rig.run (2.0);
    const float trimmed = 0.1f * std::pow (10.0f, 12.0f / 20.0f);
    EXPECT_NEAR (rig.scratchAt (ch::recordSource + 0), trimmed, 1e-5f);
    EXPECT_NEAR (rig.meter (0), trimmed * 1.5708f, 2e-3f);
    EXPECT_NEAR (rig.meter (1), 0.2f * 1.5708f, 2e-3f);
    EXPECT_NEAR (rig.left[511], 0.8f * trimmed + 0.8f * 0.2f, 1e-4f) << "the live synthesizer is faded out";
}

namespace
{
// Response at a frequency of the strips' shelf of slope 1 (low at 100 Hz, high at 8 kHz), from its
// cookbook formulas.
double shelfGain (bool high, double db, double hz, double rate = 48000.0)
{
    const double a = std::pow (10.0, db / 40.0), w = 6.283185307179586 * (high ? 8000.0 : 100.0) / rate;
    const double cs = std::cos (w), k = std::sin (w) * std::sqrt (2.0) * std::sqrt (a), s = high ? -1.0 : 1.0;
    const double b0 = a * ((a + 1) - s * (a - 1) * cs + k), b1 = s * 2 * a * ((a - 1) - s * (a + 1) * cs), b2 = a * ((a + 1) - s * (a - 1) * cs - k);
    const double a0 = (a + 1) + s * (a - 1) * cs + k, a1 = -s * 2 * ((a - 1) + s * (a + 1) * cs), a2 = (a + 1) + s * (a - 1) * cs - k;
    const auto z = std::polar (1.0, -6.283185307179586 * hz / rate);
    return std::abs ((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}
} // namespace

// The shelves heard on a playing track: tones whose cycles fit the 512-sample block (DC, 93.75 Hz,
// The four meters run side by side: each must follow its own signal exactly as it would alone
// (vu += (|x| - vu) c), over a block whose length leaves a tail; a meter at rest on silence stays
// as it is, and one whose block went bad ends it at zero.
TEST (TapeMix, MetersSideBySideFollowEachSignalAsAlone)
{
    constexpr int n = 301;
    const float c = Studio::easing (0.3, 48000.0);
    std::array<Studio::TapeStrip, 4> strips;
    std::vector<float> signal[4];
    uint32_t x = 5;
    for (int t = 0; t < 4; ++t)
    {
        signal[t].resize (n);
        for (auto& v : signal[t])
        {
            x = x * 1664525u + 1013904223u;
            v = t == 2 ? 0.0f : ((float) (x >> 8) / 8388608.0f - 1.0f) * (float) (t + 1); // track 3 silent
        }
        strips[(size_t) t].vuEnvelope = t == 2 ? 0.0f : 0.1f * (float) t;
    }
    const float* signals[4] = { signal[0].data(), signal[1].data(), signal[2].data(), signal[3].data() };

    for (const bool bad : { false, true })
    {
        float expected[4];
        for (int t = 0; t < 4; ++t)
        {
            expected[t] = strips[(size_t) t].vuEnvelope;
            for (const float v : signal[t])
                expected[t] += (std::abs (v) - expected[t]) * c;
        }
        strips[1].meterCleared = bad;
        Studio::TapeStrip::runMeters (strips, signals, n, c);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (strips[(size_t) t].vuEnvelope, bad && t == 1 ? 0.0f : expected[t]) << "strip " << t + 1;
        EXPECT_EQ (strips[2].vuEnvelope, 0.0f);
    }
}

// 12 kHz and the alternating top) come out of the strip at the fader's 0.8 times the shelf's gain.
TEST (TapeMix, ShelvesBoostAndCutAsDesigned)
{
    struct Case
    {
        bool high;
        float db;
        int period; // samples per cycle; 0 for DC
    };
    const Case cases[] = { { false, 12.0f, 0 }, { false, 12.0f, 512 }, { false, -7.5f, 512 }, { false, 12.0f, 4 },
                           { true, 12.0f, 2 },  { true, -6.0f, 4 },    { true, 9.0f, 512 },   { true, -12.0f, 0 } };
    MixRig rig;
    for (const auto& c : cases)
    {
        rig.setTrack (0, TrackControl::High, c.high ? c.db : 0.0f);
        rig.setTrack (0, TrackControl::Low, c.high ? 0.0f : c.db);
        float* tape = rig.p->scratch.getWritePointer (ch::playback);
        for (int i = 0; i < 512; ++i)
            tape[i] = c.period == 0 ? 0.5f : c.period == 2 ? (i % 2 == 0 ? 0.5f : -0.5f)
                                                           : 0.5f * (float) std::sin (6.283185307179586 * i / c.period + 0.3);
        rig.run (0.3);
        double sum = 0.0;
        for (float v : rig.left)
            sum += (double) v * v;
        const double inRms = c.period == 0 || c.period == 2 ? 0.5 : 0.5 / std::sqrt (2.0);
        const double hz = c.period == 0 ? 0.0 : 48000.0 / c.period;
        const double expected = 0.8 * inRms * shelfGain (c.high, c.db, hz);
        EXPECT_NEAR (std::sqrt (sum / 512.0), expected, 3e-3 * expected)
            << (c.high ? "high" : "low") << " shelf " << c.db << " dB at " << hz << " Hz";
    }
}

// Arming a track with the synthesizer fades the live synthesizer out with 10 ms; the armed strip
// carries it meanwhile.
TEST (TapeMix, LiveSourceFadesInTenMilliseconds)
{
    MixRig rig;
    rig.fill (ch::chorusLeft, 0.5f);
    rig.fill (ch::chorusRight, 0.1f);
    rig.run (0.3);
    rig.setTrack (1, TrackControl::Input, 1.0f);
    rig.setTrack (1, TrackControl::Arm, 1.0f);
    rig.run (512.0 / 48000.0);
    const double cg = 1.0 - std::exp (-1.0 / (0.01 * 48000.0));
    for (int i : { 0, 239, 479, 511 })
        EXPECT_NEAR (rig.left[(size_t) i], 0.8 * 0.3 + 0.5 * 0.8 * std::pow (1.0 - cg, i + 1), 1e-4) << "sample " << i;
}

// The live monitor, and how arming tracks takes its sources over.
TEST (TapeMix, LiveMonitorAndArming)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> armed; // track, input
        float left, right, send;
    };
    // Synth 0.5 / 0.1, drums 0.2 / 0.2; monitor 0.8, live sends 0.3 and 0.1 (x 0.5), strip send 0.15.
    const std::vector<Case> cases {
        { "nothing armed", {}, 0.56f, 0.24f, 0.11f },
        { "track armed with Off", { { 0, 0.0f } }, 0.56f, 0.24f, 0.11f },
        { "track 2 takes the synthesizer", { { 1, 1.0f } }, 0.4f, 0.4f, 0.056f },
        { "two tracks take the synthesizer", { { 1, 1.0f }, { 2, 1.0f } }, 0.64f, 0.64f, 0.092f },
        { "track 1 takes the drums", { { 0, 2.0f } }, 0.56f, 0.24f, 0.09f + 0.024f },
        { "a bounce leaves the live path", { { 3, 3.0f } }, 0.56f, 0.24f, 0.11f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MixRig rig;
        for (const auto& [t, input] : c.armed)
        {
            rig.setTrack (t, TrackControl::Input, input);
            rig.setTrack (t, TrackControl::Arm, 1.0f);
        }
        rig.fill (ch::chorusLeft, 0.5f);
        rig.fill (ch::chorusRight, 0.1f);
        rig.fill (ch::drumsLeft, 0.2f);
        rig.fill (ch::drumsRight, 0.2f);
        rig.run (0.3);
        EXPECT_NEAR (rig.left[511], c.left, 1e-4f);
        EXPECT_NEAR (rig.right[511], c.right, 1e-4f);
        EXPECT_NEAR (rig.send[511], c.send, 1e-4f);
    }
}

// Track 4 armed with Bounce records the sum of the playing tracks after their faders; a track
// armed at the same time (recording the synthesizer, which plays a note) is left out of the sum.
TEST (TapeMix, BounceOntoTrackFour)
{
    for (const bool alsoArmThree : { false, true })
    {
        SCOPED_TRACE (alsoArmThree ? "track 3 armed too" : "tracks 1 to 3 playing");
        auto p = Testing::makePrepared (48000.0, 512);
        quietTape (*p);
        fillTrack (p->tapeDeck, 0, 0.1f);
        fillTrack (p->tapeDeck, 1, 0.2f);
        fillTrack (p->tapeDeck, 2, 0.3f);
        Testing::setParam (*p, trackId (1, TrackControl::Pan), -1.0f); // pan does not reach the bounce
        Testing::setParam (*p, trackId (3, TrackControl::Arm), 1.0f);   // track 4's input is Bounce
        if (alsoArmThree)
            Testing::setParam (*p, trackId (2, TrackControl::Arm), 1.0f);
        p->pushTapeCommand (Studio::TapeCommand::Record);
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        Testing::render (*p, 48000, 512, note);

        const float sum = alsoArmThree ? 0.8f * (0.1f + 0.2f) : 0.8f * (0.1f + 0.2f + 0.3f);
        const float expected = std::tanh (sum) * 32767.0f;
        for (int m = 8000; m < 20000; m += 1000)
            EXPECT_NEAR (p->tapeDeck.tracks[3][m], expected, expected * 0.01f) << "at " << m;
        EXPECT_EQ (p->tapeDeck.tracks[0][10000], 3277) << "a playing track is not written";
    }
}

TEST (TapeMix, MasterGain)
{
    for (const auto& [master, gain] : { std::pair { 0.0f, 0.0f }, { 0.75f, 1.0f }, { 1.0f, 1.7778f } })
    {
        SCOPED_TRACE (testing::Message() << "master " << master);
        auto p = Testing::makePrepared (48000.0, 512);
        Testing::setParam (*p, "nq_master", master);
        std::vector<float> l (4800), r (4800);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 48000.0);
        StudioProcessorProbe::applyMaster (*p, l.data(), r.data(), (int) l.size());
        float peak = 0.0f;
        for (size_t i = 2400; i < l.size(); ++i)
            peak = std::max (peak, std::abs (l[i]));
        EXPECT_NEAR (peak, 0.3f * gain, 0.003f);
    }
}

// The limiter catches a peak at once, never lets a sample above 0.891 through and recovers over
// 250 ms; the DC blocker lets an offset decay over about 2000 samples.
TEST (TapeMix, LimiterAndDcBlocker)
{
    auto p = Testing::makePrepared (48000.0, 512);
    std::vector<float> l (12000, 0.0f), r (12000, 0.0f);
    l[0] = 1.5f;
    StudioProcessorProbe::applyMaster (*p, l.data(), r.data(), 1);
    EXPECT_FLOAT_EQ (l[0], 0.891f);
    EXPECT_NEAR (StudioProcessorProbe::limiterGain (*p), 0.594f, 1e-6f);
    StudioProcessorProbe::applyMaster (*p, l.data() + 1, r.data() + 1, 11999);
    EXPECT_NEAR (StudioProcessorProbe::limiterGain (*p), 1.0f - 0.406f * std::exp (-12000.0f / 12000.0f), 2e-3f);

    juce::Random random (7);
    for (int b = 0; b < 50; ++b)
    {
        for (size_t i = 0; i < 512; ++i)
        {
            l[i] = (random.nextFloat() - 0.5f) * (float) b;
            r[i] = (random.nextFloat() - 0.5f) * 8.0f;
        }
        StudioProcessorProbe::applyMaster (*p, l.data(), r.data(), 512);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_LE (std::max (std::abs (l[i]), std::abs (r[i])), 0.891f);
    }

    auto q = Testing::makePrepared (48000.0, 512);
    std::vector<float> dcL (4000, 0.5f), dcR (4000, 0.5f);
    StudioProcessorProbe::applyMaster (*q, dcL.data(), dcR.data(), 4000);
    EXPECT_NEAR (dcL[2000], 0.5f * std::exp (-1.0f), 2e-3f);
    EXPECT_NEAR (dcR[3999], 0.5f * std::pow (0.9995f, 3999.0f), 1e-3f);
}

// The master's shortcuts (a silent channel filled, a settled gain only scaling) give exactly what
// the full loops give: through a peak, the gain's recovery until it settles, sound under the
// ceiling, one silent channel, silence, a peak again and a sample that is no number.
TEST (TapeMix, MasterShortcutsGiveTheFullLoopsBitForBit)
{
    auto full = Testing::makePrepared (48000.0, 512);
    auto quick = Testing::makePrepared (48000.0, 512);
    StudioProcessorProbe::skipSilentBlocks (*full, false);
    juce::Random random (11);
    struct Part { int blocks; float left, right; int spikeAt; float spike; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Part parts[] = { { 4, 0.3f, 0.3f, 100, -1.7f }, { 400, 0.3f, 0.2f, -1, 0.0f }, { 20, 0.6f, 0.5f, -1, 0.0f },
                           { 10, 0.0f, 0.4f, -1, 0.0f }, { 10, 0.0f, 0.0f, -1, 0.0f }, { 5, 0.5f, 0.5f, 300, 1.2f },
                           { 5, 0.2f, 0.2f, 7, nan } };
    for (const auto& part : parts)
        for (int b = 0; b < part.blocks; ++b)
        {
            const int n = 1 + random.nextInt (512);
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                l[i] = part.left * (random.nextFloat() * 2.0f - 1.0f);
                r[i] = part.right * (random.nextFloat() * 2.0f - 1.0f);
            }
            if (part.spikeAt >= 0 && part.spikeAt < n)
                l[(size_t) part.spikeAt] = part.spike;
            auto fullL = l, fullR = r;
            StudioProcessorProbe::applyMaster (*full, fullL.data(), fullR.data(), n);
            StudioProcessorProbe::applyMaster (*quick, l.data(), r.data(), n);
            ASSERT_TRUE (l == fullL && r == fullR) << "block " << b << " of the part from " << part.left;
            ASSERT_EQ (StudioProcessorProbe::limiterGain (*quick), StudioProcessorProbe::limiterGain (*full));
        }
}

// A NaN from upstream does not reach the output nor stay in the master's memory.
TEST (TapeMix, MasterRecoversFromNaN)
{
    auto p = Testing::makePrepared (48000.0, 512);
    std::vector<float> l (512, 0.1f), r (512, 0.1f);
    l[10] = std::numeric_limits<float>::quiet_NaN();
    r[20] = std::numeric_limits<float>::infinity();
    StudioProcessorProbe::applyMaster (*p, l.data(), r.data(), 512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
    std::fill (l.begin(), l.end(), 0.1f);
    std::fill (r.begin(), r.end(), 0.1f);
    StudioProcessorProbe::applyMaster (*p, l.data(), r.data(), 512);
    EXPECT_TRUE (std::isfinite (l[511]) && std::isfinite (r[511]));
}

// At 11025 Hz an 8 kHz shelf would lie above the Nyquist frequency; boosted, it must stay stable.
TEST (TapeMix, HighShelfAtLowRatesStaysFinite)
{
    for (const double rate : { 11025.0, 12000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = Testing::makePrepared (rate, 512);
        juce::Random random (3);
        for (int i = 0; i < 48000; ++i)
            p->tapeDeck.tracks[0][i] = (int16_t) random.nextInt ({ -20000, 20000 });
        for (int t = 0; t < 4; ++t)
        {
            Testing::setParam (*p, trackId (t, TrackControl::High), 6.0f);
            Testing::setParam (*p, trackId (t, TrackControl::Low), -12.0f);
        }
        p->pushTapeCommand (Studio::TapeCommand::Play);
        const auto out = Testing::render (*p, (int) rate, 512);
        EXPECT_TRUE (Testing::allFinite (out));
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples() / 2, out.getNumSamples() / 2), 0.05f);
    }
}

// Everything the tape stage does while recording, at and below the prepared block size, without
// touching the heap.
TEST (TapeMix, NoAllocationWhileRecording)
{
    auto p = Testing::makePrepared (48000.0, 512);
    Testing::setParam (*p, trackId (1, TrackControl::Arm), 1.0f);
    Testing::setParam (*p, trackId (3, TrackControl::Arm), 1.0f);
    p->pushTapeCommand (Studio::TapeCommand::Record);
    Testing::render (*p, 4096, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    Testing::AllocationScope scope;
    for (const int n : { 512, 256, 1, 0, 511, 512 })
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        p->processBlock (view, midi);
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Recording);
    EXPECT_GT (p->tapeDeck.recordedLength.load(), 2000);
}

namespace
{
// A session rendered in blocks of the given size: tracks 1 and 3 play tones, track 2 records the
// synthesizer and track 4 a bounce of the tracks that play, over a loud constant (so that even the
// faintest end of a punch-out changes the tape); track 4 is disarmed at one second (a punch-out
// while the tape runs) and the tape stopped at two, both block boundaries at every size used here.
// Returns the output, then tracks 2 and 4 as recorded.
struct Session
{
    juce::AudioBuffer<float> out;
    std::vector<int16_t> track2, track4;
};

Session recordSession (int blockSize)
{
    auto p = Testing::makePrepared (48000.0, blockSize);
    for (int k : { 0, 2 })
    {
        int16_t* track = p->tapeDeck.tracks[(size_t) k].get();
        for (int i = 0; i < 48000; ++i)
            track[i] = (int16_t) std::lrint (12000.0 * std::sin (6.283185307179586 * 330.0 * (k + 1) * i / 24000.0));
    }
    std::fill (p->tapeDeck.tracks[3].get(), p->tapeDeck.tracks[3].get() + 48000, (int16_t) 30000);
    p->tapeDeck.recordedLength = 48000;
    Testing::setParam (*p, "q580_sustain", 9.0f);
    Testing::setParam (*p, trackId (1, TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (*p, trackId (1, TrackControl::Arm), 1.0f);
    Testing::setParam (*p, trackId (3, TrackControl::Input), (float) Studio::TrackInput::Bounce);
    Testing::setParam (*p, trackId (3, TrackControl::Arm), 1.0f);
    p->pushTapeCommand (Studio::TapeCommand::Record);

    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    constexpr int punchOut = 47616, stop = 2 * punchOut; // 47616 = 512 x 93 = 31 x 1536 = 93 x 512
    int done = 0;
    Session s;
    s.out = Testing::render (*p, 120000, blockSize, events, [&] (int n) {
        done += n;
        if (done == punchOut)
            Testing::setParam (*p, trackId (3, TrackControl::Arm), 0.0f);
        if (done == stop)
            p->pushTapeCommand (Studio::TapeCommand::Stop);
    });
    s.track2.assign (p->tapeDeck.tracks[1].get(), p->tapeDeck.tracks[1].get() + 60000);
    s.track4.assign (p->tapeDeck.tracks[3].get(), p->tapeDeck.tracks[3].get() + 60000);
    return s;
}
} // namespace

// What a recording sounds like, and what it leaves on the tape, does not depend on the block size:
// the tracks under the record write are silent in the playback, so their neighbours (and a bounce
// of those) never hear the write at block boundaries. At 8 samples the faint last writes of the
// punch-out lie in the block before the reads that pass over them.
TEST (TapeMix, ARecordingSoundsTheSameInAnyBlockSize)
{
    const auto reference = recordSession (512);
    ASSERT_GT (reference.out.getRMSLevel (0, 0, 120000), 0.01f);
    EXPECT_GT (*std::max_element (reference.track2.begin(), reference.track2.end()), 1000);
    EXPECT_LT (*std::min_element (reference.track4.begin(), reference.track4.end()), 0);
    for (const int blockSize : { 31, 8, 93 })
    {
        SCOPED_TRACE (blockSize);
        const auto session = recordSession (blockSize);
        for (int c = 0; c < 2; ++c)
        {
            float worst = 0.0f;
            int at = -1;
            for (int i = 0; i < 120000; ++i)
            {
                const float d = std::abs (session.out.getSample (c, i) - reference.out.getSample (c, i));
                if (d > worst)
                {
                    worst = d;
                    at = i;
                }
            }
            EXPECT_EQ (worst, 0.0f) << "channel " << c << ", sample " << at;
        }
        EXPECT_TRUE (session.track2 == reference.track2);
        EXPECT_TRUE (session.track4 == reference.track4);
    }
}

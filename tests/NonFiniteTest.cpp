// Values that are no finite number, from a parameter or reaching a unit from the one before it: none
// may stay in the engine past the block it arrived in.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr int blockSize = 512;

// Everything at work: a held note through the chorus, the rhythm box, tracks 2 to 4 playing tones
// (or hiss alone) while track 1 records the synthesizer, and every send feeding the reverb.
void setUpStudio (StudioProcessor& p, bool tones = true)
{
    Testing::setParam (p, "q580_sustain", 9.0f);
    Testing::setParam (p, "yb_on", 1.0f);
    Testing::setParam (p, "nq_liveDrumSend", 0.5f);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Input), (float) Studio::TrackInput::Synth);
    Testing::setParam (p, Studio::trackId (0, Studio::TrackControl::Arm), 1.0f);
    for (int k : { 1, 2, 3 })
    {
        if (! tones)
            break;
        int16_t* track = p.tapeDeck.tracks[(size_t) k].get();
        for (int i = 0; i < 48000; ++i)
            track[i] = (int16_t) std::lrint (9000.0 * std::sin (6.283185307179586 * 200.0 * k * i / 24000.0));
    }
    p.tapeDeck.recordedLength = 48000;
    p.pushRhythmCommand (Studio::RhythmCommand::Start);
    p.pushTapeCommand (Studio::TapeCommand::Record);
}

// Prepared as the framework does, then settled: the tape memory's hand-over takes the tape lock, and a
// block that found it taken would leave its tape still and its Record command waiting, so that two
// processors rendered side by side would differ by when the hand-over came (slow sanitizer builds).
std::unique_ptr<StudioProcessor> preparedStudio()
{
    auto p = std::make_unique<StudioProcessor>();
    p->prepareToPlay (48000.0, blockSize);
    p->waitForTapeMemory();
    setUpStudio (*p, false);
    return p;
}

juce::MidiBuffer heldNote()
{
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    return events;
}
} // namespace

// A parameter set to NaN (as any host, or the desk, can) plays exactly as its default does, for
// every parameter of the layout whose raw value the NaN reaches (the framework holds some to their
// range's end: those play as that value does).
TEST (NonFinite, AParameterThatIsNoNumberPlaysAsItsDefault)
{
    StudioProcessor probe;
    juce::StringArray reachedRaw;
    for (auto* p : probe.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (param->paramID);

        auto studio = preparedStudio();
        auto& own = *studio->parameters.getParameter (param->paramID);
        own.setValueNotifyingHost (notANumber);
        const bool reached = ! std::isfinite (studio->parameters.getRawParameterValue (param->paramID)->load());
        if (reached)
            reachedRaw.add (param->paramID);

        auto reference = preparedStudio();
        reference->parameters.getParameter (param->paramID)->setValueNotifyingHost (reached ? own.getDefaultValue()
                                                                                            : own.getValue());

        const auto expected = Testing::render (*reference, 8192, blockSize, heldNote());
        const auto got = Testing::render (*studio, 8192, blockSize, heldNote());
        ASSERT_GT (expected.getRMSLevel (0, 0, 8192), 0.001f);
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::equal (got.getReadPointer (c), got.getReadPointer (c) + 8192, expected.getReadPointer (c)))
                << "channel " << c;
    }
    for (const char* id : { "q580_decay", "q580_repeat", "q580_vibrato", "q580_vibSpeed", "q580_vibDepth", "nq1_send",
                            "nq2_pan", "nq3_level", "nq_master", "gu_volume" })
        EXPECT_TRUE (reachedRaw.contains (id)) << id;
}

namespace
{
// Writes a value into one working channel of one block, when its stage has finished.
struct Injection : Studio::StageClock
{
    Studio::Stage stage = Studio::Stage::Input;
    int channel = 0;
    float value = 0.0f;
    bool armed = false;

    void stageDone (Studio::Stage done) override
    {
        if (armed && done == stage)
        {
            target->scratch.setSample (channel, 200, value);
            armed = false;
        }
    }
    StudioProcessor* target = nullptr;
};
} // namespace

// One NaN or infinity, in the middle of a run, from each source in turn: the synthesizer (into the
// chorus/phaser), the drums (into the live sends and the reverb), the tape playback (into the strips
// and their meters) and the record input (into the armed strip and the record write). In the very
// next block the output is finite and sounds as a run without it does, the meters are finite, and
// the tape holds what was recorded before and after.
TEST (NonFinite, OneBadSampleFromAnySourceLastsOneBlock)
{
    struct Case
    {
        const char* name;
        Studio::Stage stage;
        int channel;  // -1: the tape playback's memory
    };
    const Case cases[] = {
        { "synthesizer", Studio::Stage::Synth, Studio::Scratch::synth },
        { "drums", Studio::Stage::Rhythm, Studio::Scratch::drumsLeft },
        { "tape playback", Studio::Stage::Input, -1 },
        { "record input", Studio::Stage::Chorus, Studio::Scratch::chorusLeft },
    };
    constexpr int injectedBlock = 40, blocks = 60;

    for (const auto& c : cases)
        for (const float bad : { notANumber, infinity })
        {
            SCOPED_TRACE (juce::String (c.name) + (std::isnan (bad) ? ", NaN" : ", infinity"));
            auto reference = Testing::makePrepared();
            auto studio = Testing::makePrepared();
            setUpStudio (*reference);
            setUpStudio (*studio);
            Injection injection;
            injection.target = studio.get();
            injection.stage = c.stage;
            injection.channel = c.channel;
            injection.value = bad;
            studio->setStageClock (&injection);

            const auto events = heldNote();
            const auto expected = Testing::render (*reference, blocks * blockSize, blockSize, events);
            int block = 0;
            double tapeAtInjection = 0.0;
            const auto got = Testing::render (*studio, blocks * blockSize, blockSize, events, [&] (int) {
                if (++block != injectedBlock)
                    return;
                tapeAtInjection = studio->tapeDeck.positionSeconds.load() * Studio::TapeDeck::tapeRate;
                if (c.channel >= 0)
                    injection.armed = true;
                else
                    Studio::TapeDeckProbe::wearFilterState (studio->tapeDeck)[2][1] = bad;
            });

            // From the block after the one that took the bad sample on, the output is finite and
            // as loud as without it.
            const int after = (injectedBlock + 1) * blockSize;
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_TRUE (std::all_of (got.getReadPointer (ch), got.getReadPointer (ch) + blocks * blockSize,
                                          [] (float x) { return std::isfinite (x); }));
                const float level = got.getRMSLevel (ch, after, blocks * blockSize - after);
                const float expectedLevel = expected.getRMSLevel (ch, after, blocks * blockSize - after);
                EXPECT_NEAR (level, expectedLevel, 0.1f * expectedLevel) << "channel " << ch;
            }
            for (const auto& meter : studio->meterLevels)
                EXPECT_TRUE (std::isfinite (meter.load()));

            // The recording on track 1 is as without the bad sample, but for about a block around it.
            const int16_t* recorded = studio->tapeDeck.tracks[0].get();
            const int16_t* clean = reference->tapeDeck.tracks[0].get();
            const auto written = reference->tapeDeck.recordedLength.load();
            ASSERT_GT (written, 10000);
            EXPECT_EQ (studio->tapeDeck.recordedLength.load(), written);
            const auto spoilFrom = (int64_t) tapeAtInjection - 2, spoilTo = (int64_t) tapeAtInjection + 512;
            int64_t lost = 0;
            for (int64_t m = 0; m < written; ++m)
                if ((m < spoilFrom || m >= spoilTo) && std::abs (recorded[m] - clean[m]) > (m < spoilFrom ? 0 : 1))
                    ++lost;
            EXPECT_EQ (lost, 0);
        }
}

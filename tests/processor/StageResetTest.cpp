#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

// A stage's reset brings it back to rest as prepare leaves it: after a second of sound (a held note
// through the chorus, the drums running, the springs knocked), a reset stage gives exactly what a
// freshly prepared one gives for the same silent blocks.
namespace
{
constexpr int blockSize = 512;

struct Case
{
    const char* name;
    // Resets the stage, or runs one block of it on the working channels.
    void (*reset) (StudioProcessor&);
    void (*process) (StudioProcessor&, const Studio::BlockContext&);
};

// A stage that reads its settings apart runs as the processor runs it: settings, then the block.
template <typename Stage>
void readAndProcess (Stage& stage, const Studio::BlockContext& block)
{
    stage.readSettings();
    stage.process (block);
}

const Case cases[] = {
    { "synth",
      [] (StudioProcessor& p) { StudioProcessorProbe::synthStage (p).reset(); },
      [] (StudioProcessor& p, const Studio::BlockContext& block) { readAndProcess (StudioProcessorProbe::synthStage (p), block); } },
    { "rhythm",
      [] (StudioProcessor& p) { StudioProcessorProbe::rhythmStage (p).reset(); },
      [] (StudioProcessor& p, const Studio::BlockContext& block) { readAndProcess (StudioProcessorProbe::rhythmStage (p), block); } },
    { "chorus",
      [] (StudioProcessor& p) { StudioProcessorProbe::chorusStage (p).reset(); },
      [] (StudioProcessor& p, const Studio::BlockContext& block) { StudioProcessorProbe::chorusStage (p).process (block); } },
    { "reverb",
      [] (StudioProcessor& p) { StudioProcessorProbe::reverbStage (p).reset(); },
      [] (StudioProcessor& p, const Studio::BlockContext& block) { StudioProcessorProbe::reverbStage (p).process (block); } },
};

std::unique_ptr<StudioProcessor> prepared()
{
    auto p = Testing::makePrepared (48000.0, blockSize);
    Testing::setParam (*p, "yb_on", 1.0f);
    return p;
}

// Every working channel and the output pair of `blocks` silent blocks of the stage alone.
std::vector<float> silentBlocks (StudioProcessor& p, const Case& c, int blocks)
{
    juce::AudioBuffer<float> scratch (Studio::Scratch::numChannels, blockSize);
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> heard;
    for (int b = 0; b < blocks; ++b)
    {
        scratch.clear();
        out.clear();
        const Studio::BlockContext block { blockSize, scratch, midi, out.getWritePointer (0), out.getWritePointer (1) };
        c.process (p, block);
        for (int ch = 0; ch < scratch.getNumChannels(); ++ch)
            heard.insert (heard.end(), scratch.getReadPointer (ch), scratch.getReadPointer (ch) + blockSize);
        for (int ch = 0; ch < 2; ++ch)
            heard.insert (heard.end(), out.getReadPointer (ch), out.getReadPointer (ch) + blockSize);
    }
    return heard;
}

class StageReset : public testing::TestWithParam<Case>
{
};

TEST_P (StageReset, LeavesTheStageAsPrepareDoesAfterSound)
{
    const auto& c = GetParam();
    auto played = prepared();
    played->pushRhythmCommand (Studio::RhythmCommand::Start);
    played->springReverb.kick.store (0.8f);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 100);
    const auto sound = Testing::render (*played, 48000, blockSize, events);
    ASSERT_GT (sound.getMagnitude (0, 0, sound.getNumSamples()), 0.01f);

    c.reset (*played);
    auto fresh = prepared();
    const auto afterReset = silentBlocks (*played, c, 20);
    const auto afterPrepare = silentBlocks (*fresh, c, 20);
    ASSERT_EQ (afterReset.size(), afterPrepare.size());
    EXPECT_EQ (std::memcmp (afterReset.data(), afterPrepare.data(), afterReset.size() * sizeof (float)), 0);
}

INSTANTIATE_TEST_SUITE_P (Stages, StageReset, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
} // namespace

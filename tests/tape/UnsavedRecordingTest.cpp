#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using Studio::TapeCommand;
using Studio::TrackControl;
using Studio::TrackInput;
using Studio::trackId;

namespace
{
// Half a second with the given commands pushed first, then Stop and a quarter second for the tape
// to come to rest and the record envelopes to fade out.
void run (StudioProcessor& p, std::initializer_list<TapeCommand> commands)
{
    for (const auto command : commands)
        p.pushTapeCommand (command);
    Testing::render (p, 24000, 512);
    p.pushTapeCommand (TapeCommand::Stop);
    Testing::render (p, 12000, 512);
}

void arm (StudioProcessor& p, int track, TrackInput input)
{
    Testing::setParam (p, trackId (track, TrackControl::Input), (float) input);
    Testing::setParam (p, trackId (track, TrackControl::Arm), 1.0f);
}

void disarmAll (StudioProcessor& p)
{
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
        Testing::setParam (p, trackId (track, TrackControl::Arm), 0.0f);
}
} // namespace

// The tape knows whether it holds something that would be lost: whatever writes onto it (a recording,
// a bounce) makes it unsaved; only what the tape was saved to, loaded from or blanked by makes it safe.
TEST (UnsavedRecording, RecordingAndBouncingMarkItSavingLoadingAndNewTapeClearIt)
{
    const Testing::TempFolder folder ("q580-unsaved-");
    const auto saved = folder.dir.getChildFile ("Saved.wav");
    auto p = Testing::makePrepared();
    auto& deck = p->tapeDeck;
    EXPECT_FALSE (deck.holdsUnsavedRecording()) << "a new tape";

    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool unsavedAfter;
    };
    const std::vector<Step> steps {
        { "Rec with no track armed writes nothing", [&] { run (*p, { TapeCommand::Record }); }, false },
        { "Rec and Pause at once: the tape never moves", [&] { arm (*p, 0, TrackInput::Synth);
                                                              run (*p, { TapeCommand::Record, TapeCommand::Pause }); }, false },
        { "a recording on track 1", [&] { run (*p, { TapeCommand::ReturnToZero, TapeCommand::Record }); }, true },
        { "saved", [&] { disarmAll (*p); ASSERT_TRUE (p->saveTape (saved)); }, false },
        { "played back", [&] { run (*p, { TapeCommand::ReturnToZero, TapeCommand::Play }); }, false },
        { "a bounce onto track 4", [&] { arm (*p, 3, TrackInput::Bounce);
                                         run (*p, { TapeCommand::ReturnToZero, TapeCommand::Record }); }, true },
        { "a save that fails", [&] { disarmAll (*p);
                                     EXPECT_FALSE (p->saveTape (folder.dir.getChildFile ("no folder").getChildFile ("x.wav"))); }, true },
        { "loaded", [&] { ASSERT_TRUE (p->loadTape (saved)); }, false },
        { "recorded again", [&] { arm (*p, 1, TrackInput::Drums); run (*p, { TapeCommand::Record }); }, true },
        { "a new tape", [&] { disarmAll (*p); p->newTape(); }, false },
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (deck.holdsUnsavedRecording(), step.unsavedAfter) << step.what;
    }
}

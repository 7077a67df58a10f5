// The command ring on its own: what it keeps when full, the order it hands commands on in, and that a
// drain takes only the commands waiting when it begins.

#include "processor/CommandRing.h"
#include "tape/TapeDeck.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Ring = Studio::CommandRing<Studio::TapeCommand>;
using Studio::TapeCommand;

std::vector<TapeCommand> drained (Ring& ring)
{
    std::vector<TapeCommand> out;
    ring.drain ([&] (TapeCommand command) { out.push_back (command); });
    return out;
}
} // namespace

TEST (CommandRing, KeepsSixtyThreeCommandsAndDropsTheSixtyFourth)
{
    Ring ring;
    for (int i = 0; i < 63; ++i)
        ring.push (TapeCommand::Play);
    EXPECT_EQ (ring.numWaiting(), 63);
    ring.push (TapeCommand::Stop);
    EXPECT_EQ (ring.numWaiting(), 63);
    const auto out = drained (ring);
    ASSERT_EQ (out.size(), 63u);
    EXPECT_EQ (out.back(), TapeCommand::Play);
    EXPECT_EQ (ring.numWaiting(), 0);

    // Emptied, it takes a full load again.
    for (int i = 0; i < 70; ++i)
        ring.push (TapeCommand::Rewind);
    EXPECT_EQ (ring.numWaiting(), 63);
}

// Oldest first, across the ring's wrap, and a value no command has travels as it is.
TEST (CommandRing, HandsCommandsOnInTheOrderPushedAcrossTheWrap)
{
    Ring ring;
    for (int round = 0; round < 5; ++round)
    {
        std::vector<TapeCommand> pushed;
        for (int i = 0; i < 40; ++i)
        {
            pushed.push_back ((TapeCommand) ((round * 40 + i) % 10));
            ring.push (pushed.back());
        }
        EXPECT_EQ (drained (ring), pushed) << "round " << round;
    }
}

// A command pushed while a drain runs waits for the next drain.
TEST (CommandRing, ADrainTakesOnlyTheCommandsWaitingWhenItBegins)
{
    Ring ring;
    ring.push (TapeCommand::Play);
    ring.push (TapeCommand::Pause);
    std::vector<TapeCommand> first;
    ring.drain ([&] (TapeCommand command) {
        first.push_back (command);
        ring.push (TapeCommand::Stop);
    });
    EXPECT_EQ (first, (std::vector<TapeCommand> { TapeCommand::Play, TapeCommand::Pause }));
    EXPECT_EQ (drained (ring), (std::vector<TapeCommand> { TapeCommand::Stop, TapeCommand::Stop }));
    EXPECT_TRUE (drained (ring).empty());
}

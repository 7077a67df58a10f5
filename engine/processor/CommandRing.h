#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Studio
{
// A lock-free queue of commands from the message thread (the one writer) to the audio thread (the
// one reader): the commands wait in a ring of slots, and the ring's fifo hands out the positions.
// The fifo keeps one slot free, so at most 63 commands wait; a command pushed into a full ring is
// dropped.
template <typename Command>
class CommandRing
{
public:
    static constexpr int size = 64;

    // Message thread.
    void push (Command command) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            slots[(size_t) scope.startIndex1] = command;
        else if (scope.blockSize2 > 0)
            slots[(size_t) scope.startIndex2] = command;
    }

    // Audio thread: hands every waiting command to `apply`, oldest first. The count is taken once, so
    // commands pushed meanwhile wait for the next block.
    template <typename Apply>
    void drain (Apply&& apply)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            apply (slots[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            apply (slots[(size_t) (scope.startIndex2 + i)]);
    }

    // How many commands wait: exact on the reading side, a snapshot elsewhere.
    int numWaiting() const noexcept { return fifo.getNumReady(); }

private:
    std::array<Command, size> slots {};
    juce::AbstractFifo fifo { size };
};
} // namespace Studio

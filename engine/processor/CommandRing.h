#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Studio
{
// A lock-free queue of command codes from the message thread (the one writer) to the audio thread
// (the one reader): the codes wait in a ring of slots, and the fifo hands out the positions. The
// fifo keeps one slot free, so at most 63 commands wait; a command pushed into a full ring is dropped.
constexpr int commandRingSize = 64;
using CommandSlots = std::array<int, commandRingSize>;

// Message thread.
inline void pushCommand (juce::AbstractFifo& fifo, CommandSlots& ring, int command) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        ring[(size_t) scope.startIndex1] = command;
    else if (scope.blockSize2 > 0)
        ring[(size_t) scope.startIndex2] = command;
}

// Audio thread: hands every waiting command to `apply`, oldest first. The count is taken once, so
// commands pushed meanwhile wait for the next block.
template <typename Apply>
void drainCommands (juce::AbstractFifo& fifo, const CommandSlots& ring, Apply&& apply)
{
    const auto scope = fifo.read (fifo.getNumReady());
    for (int i = 0; i < scope.blockSize1; ++i)
        apply (ring[(size_t) (scope.startIndex1 + i)]);
    for (int i = 0; i < scope.blockSize2; ++i)
        apply (ring[(size_t) (scope.startIndex2 + i)]);
}
} // namespace Studio

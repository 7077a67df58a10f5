#pragma once

#include "tape/TapeDeck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace Studio
{
// Makes a deck's tape memory resident on a thread of its own, from construction on. The four tracks
// (115 MB) are otherwise only mapped page by page as they are first touched: on the audio thread as
// the tape plays and records, and under the tape lock as a load or the first blank writes them. The
// thread fills fresh memory without the lock and takes the lock only to hand it over
// (TapeDeck::adoptMemory). Destroying this stops the thread (within a megabyte's work) and joins it.
class TapeMemory
{
public:
    explicit TapeMemory (TapeDeck& deck);
    ~TapeMemory();

    // Waits until the tape memory is resident, or the thread has given up.
    void waitUntilResident() const;

private:
    void run();

    TapeDeck& deck;
    std::atomic<bool> cancelled { false };
    juce::WaitableEvent settled { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (TapeMemory)
};
} // namespace Studio

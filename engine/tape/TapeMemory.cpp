#include "tape/TapeMemory.h"

namespace Studio
{
TapeMemory::TapeMemory (TapeDeck& tapeDeck) : deck (tapeDeck), thread ([this] { run(); }) {}

TapeMemory::~TapeMemory()
{
    cancelled = true;
    thread.join();
}

void TapeMemory::waitUntilResident() const { settled.wait(); }

void TapeMemory::run()
{
    auto memory = TapeDeck::residentMemory (cancelled);
    if (memory[0] != nullptr)
        deck.adoptMemory (memory);
    // `memory` now holds the old tracks (or nothing), freed here without the lock.
    memory = {};
    settled.signal();
}
} // namespace Studio

// Restores arbitrary bytes as the saved state, then renders.
#include "FuzzStudio.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = Fuzzing::freshProcessor();
    p.setStateInformation (data, (int) size);
    Fuzzing::renderAndCheck (p, "state");

    // What was restored must save again without trouble.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return 0;
}

// Loads arbitrary bytes as a tape WAV file, then plays the tape.
#include "FuzzStudio.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One file per process (a fresh random name), so parallel fuzzing jobs do not share it.
    static const juce::TemporaryFile temp (".wav");
    const auto& file = temp.getFile();
    if (! file.replaceWithData (data, size))
        std::abort();

    auto& p = Fuzzing::freshProcessor();
    p.loadTape (file);
    Fuzzing::renderAndCheck (p, "tape");
    return 0;
}

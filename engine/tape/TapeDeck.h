#pragma once

#include "dsp/Noise.h"
#include "tape/TapeFiles.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Studio
{
enum class VectorUnit; // dsp/simd/VectorUnit.h

// The tape command ring's commands: the transport keys 1 to 6, the counter buttons 7 and 8. Any other
// value of the type is a command the deck ignores.
enum class TapeCommand : int
{
    Play = 1,
    Record = 2,
    Stop = 3,
    Pause = 4,
    FastForward = 5,
    Rewind = 6,
    ReturnToZero = 7,
    ResetCounter = 8
};

// What the transport is doing; pausing is a separate flag.
enum class TransportState : int { Stopped, Playing, Recording, FastForwarding, Rewinding };

// The tape's artefact settings of one block, read from the parameters at the start of the block.
struct TapeSettings
{
    float wow = 0.25f, flutter = 0.2f, hiss = 0.3f, saturation = 0.4f, wear = 0.2f, crosstalk = 0.2f,
          dropouts = 0.1f;
    bool noiseReduction = true;
    float pitch = 0.0f;
};

// The NQ-4 four-track cassette: the tape memory, its transport and motion, the playback with its
// artefacts and the record write. The audio thread works on it only while it holds `lock`
// (tried, never waited for); the message thread's tape file operations enter the lock for their
// whole duration. The published values are atomics that the desk reads without the lock.
class TapeDeck
{
public:
    // ---- The tape's format ---------------------------------------------------------------------
    static constexpr int numTracks = 4;
    static constexpr double tapeRate = 24000.0;
    static constexpr int trackLength = 14400000;   // 600 s at the tape rate
    static constexpr double tapeEnd = 14399996.0;  // the transport stops four samples before the end
    static constexpr float sampleScale = 1.0f / 32767.0f; // a tape sample's level: full scale is 32767

    // Stores a level as a tape sample: limited to full scale, never -32768; a NaN stores silence.
    static int16_t toTapeSample (float level) noexcept
    {
        if (std::isnan (level))
            return 0;
        if (level < -1.0f)
            return -32767;
        // Adding and taking away 1.5 x 2^23 rounds a float below 2^22 in magnitude to the nearest
        // integer, ties to even, as lrint does, without the library call.
        constexpr float roundingShift = 12582912.0f;
        const float scaled = std::min (level, 1.0f) * 32767.0f;
        return (int16_t) (int) ((scaled + roundingShift) - roundingShift);
    }

    // toTapeSample over `count` levels: the same rounding, several at a time where the processor allows.
    static void toTapeSamples (const float* levels, int count, int16_t* out) noexcept;

    // The tape memory: four blocks of trackLength samples.
    using Tracks = std::array<juce::HeapBlock<int16_t>, numTracks>;

    TapeDeck();
    ~TapeDeck() = default;

    // ---- Message thread, holding `lock` (and the constructor) ----------------------------------
    // Zeroes the four tracks (allocating any that are missing) and the recorded length. Nothing lies
    // on the tape past the recorded length (the record write raises it past every sample it writes, a
    // load sets it to what it loaded), so only the tape up to it is zeroed.
    void blank();
    // A blank tape with the transport stopped dead and the heads and counter at its start: what a
    // new tape and the start of a load put in.
    void insertBlankTape();

    // ---- Any thread but the audio thread --------------------------------------------------------
    // Four tracks' worth of zeroed memory with every page written, so that no one touching it later
    // takes a page fault: made without the lock, in steps that end early (returning nothing) once
    // `cancel` is raised.
    static Tracks residentMemory (const std::atomic<bool>& cancel);
    // Takes the lock, moves what the tape holds (up to the recorded length) into `memory` and makes it
    // the tape's; `memory` is left holding the old tracks, to be freed once the lock is released.
    void adoptMemory (Tracks& memory);

    // Tape files (TapeFiles.cpp). Message thread; each takes the lock itself. A save returns the file
    // it wrote, or no file when it failed, saying why in `problem` when one is given; a load takes only
    // a plain file.
    juce::File writeWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata,
                         SavePlace place, SaveProblem* problem = nullptr);
    bool saveWav (const juce::File& file, const std::unordered_map<juce::String, juce::String>& metadata,
                  SaveProblem* problem = nullptr)
    {
        return writeWav (file, metadata, SavePlace::chosenFile, problem) != juce::File();
    }
    bool loadWav (const juce::File& file, juce::StringPairArray& metadata);

    // ---- Preparation (message thread, audio held off) ------------------------------------------
    void prepare (double newHostRate, int blockSize);

    // ---- Audio thread, holding `lock` ----------------------------------------------------------
    // One command from the tape command ring; a value outside 1..8 does nothing.
    void handleCommand (TapeCommand command) noexcept;
    // Moves the tape through one block and writes the four tracks' playback, then publishes.
    // recordMask: the tracks armed to record (see recordBlock); a track is silent in the playback
    // wherever the block's record write may touch it (WriteReach).
    void process (float* const* playback, int numSamples, const TapeSettings& settings, unsigned recordMask = 0);
    // Draws the next `count` values of `generator` into `out`, as that many calls of next() would,
    // and leaves it where they would; several at a time, for a stretch of samples' noise.
    static void drawNoise (XorShift32& generator, uint32_t* out, int count) noexcept;
    // The record path's saturation of `count` source samples, tanh (drive x) / drive (silence stays
    // positive zero), by the loop for `unit` (which the processor must have): each gives the same bits.
    // The record path uses the widest.
    static void saturateRun (VectorUnit unit, const float* x, int count, float drive, float* out) noexcept;
    // Writes the block's record sources onto the tracks in `mask`, along the block's motion.
    void recordBlock (const float* const* sources, int numSamples, unsigned mask, const TapeSettings& settings) noexcept;

    // ---- Shared between the threads ------------------------------------------------------------
    // The tape memory: zero-filled blocks of trackLength samples; a block whose allocation failed
    // stays null and then plays silence and takes no recording. Touched only under `lock`, which the
    // audio thread only tries and the message thread's tape operations hold throughout; the blocks
    // themselves are replaced once, soon after start, by resident ones (adoptMemory).
    Tracks tracks;
    juce::SpinLock lock;

    // Published for the desk, which reads them without the lock: written by the audio thread in every
    // block it holds the lock (the recorded length while recording), and by a load or a new tape.
    std::atomic<int64_t> recordedLength { 0 }; // tape samples holding material
    std::atomic<double> counterSeconds { 0.0 };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<TransportState> displayTransport { TransportState::Stopped };
    std::atomic<bool> displayPaused { false };

    // Whether the tape holds material written onto it (recorded or bounced) since it was last saved
    // whole, loaded or put in blank: what would be lost with it. Any thread.
    bool holdsUnsavedRecording() const noexcept { return writes.load() != savedWrites.load(); }

private:
    // The tests' window on the working state below.
    friend struct TapeDeckProbe;

    struct BlockPlan;  // one block's constants and the motion's and noise's working copies
    struct Heads;      // the tracks and the head-wear filter as the read phase works on them
    struct Chunk;      // up to 64 samples on their way through motion, reads and mix
    struct WriteReach; // where the block's record write may touch each track, for the playback

    // Defined here so the playback's per-sample loop, which stops the tape at either end, sees what
    // they touch: as a call into another file it would make every member that loop works on live in
    // memory rather than registers.
    void stop() noexcept { enter (TransportState::Stopped); }
    void enter (TransportState state) noexcept
    {
        transport = state;
        paused = false;
        locating = false;
    }
    void designWear (const TapeSettings& settings);
    void advanceWobble (const BlockPlan& plan, Chunk& chunk) noexcept;
    void drawHiss (BlockPlan& plan, Chunk& chunk, float* out) noexcept;
    void moveChunk (BlockPlan& plan, Chunk& chunk) noexcept;
    void holdChunk (BlockPlan& plan, Chunk& chunk) noexcept;
    void windChunk (BlockPlan& plan, Chunk& chunk) noexcept;
    static void readChunk (Heads& heads, Chunk& chunk) noexcept;
    static void mixChunk (const BlockPlan& plan, const Chunk& chunk, float* const* playback) noexcept;
    void publish() noexcept;

    // Transport and motion, in tape samples; speed in tape samples per host sample.
    double hostRate = 48000.0;
    double tapeStep = 0.5;
    TransportState transport = TransportState::Stopped;
    bool paused = false;
    bool locating = false;
    double position = 0.0;
    double counterZero = 0.0;
    double speed = 0.0;
    double recordHead = 0.0;

    // Wow and flutter.
    double wowPhaseA = 0.0, wowPhaseB = 0.0, flutterPhase = 0.0;
    double wowDepth = 1.0, wowTarget = 1.0;
    float flutterNoise = 0.0f;
    XorShift32 noise { 0x01234567u };

    // Playback: the heads' contact, dropouts, hiss and head wear.
    float headContact = 0.0f;
    float dropoutGain = 1.0f;
    float hissState[numTracks] = {};
    float wearFilterState[numTracks][4] = {};
    float wearCoeffs[5] = {};
    float lastWear = -1.0f;

    // Recording.
    float recordGain[numTracks] = {};
    float lastWritten[numTracks] = {};
    float recordFilterState[numTracks][4] = {};
    float recordCoeffs[5] = {};
    // Per track, the highest tape index the record write has reached since it last began writing, or
    // -1 once the heads have moved on from it: until then the track is silent in the playback, so that
    // what the heads read never depends on where a block happened to end.
    int64_t writeFront[numTracks] = { -1, -1, -1, -1 };

    // Where the tape was at each sample of the block, and how fast it moved, for the record write.
    std::vector<double> blockPositions;
    std::vector<double> blockSpeeds;

    // The record writes that reached the tape (counted by the audio thread, under the lock), and how
    // many of them the tape held when it was last saved whole, loaded or put in blank. A count rather
    // than a flag: a save clears only what it saw under the lock, so a take recorded while its file
    // is still being checked and renamed stays unsaved.
    std::atomic<uint64_t> writes { 0 };
    std::atomic<uint64_t> savedWrites { 0 };

    JUCE_DECLARE_NON_COPYABLE (TapeDeck)
};
} // namespace Studio

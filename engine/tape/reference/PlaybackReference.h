#pragma once

#include "tape/TapeDeck.h"

#include <array>
#include <cstdint>

namespace Studio
{
// The tape's playback written plainly, one host sample at a time, for the tests and the bench: the
// transport's motion with wow and flutter, the noise draws, the head contact and dropouts, the four
// tracks' reads and head wear, the hiss and the crosstalk. The deck (which reads its four tracks side
// by side, draws its noise ahead and leaves out the steps of a tape at rest) must give exactly its
// bits. It plays the deck's own tracks, called after the deck's playback of a block and before its
// record write, and keeps silent, as the deck does, a track wherever the write may touch it. Whoever
// changes how the tape sounds changes this first. Not built into the app.
class PlaybackReference
{
public:
    static constexpr int numTracks = TapeDeck::numTracks;

    void prepare (double newHostRate);
    void handleCommand (TapeCommand command);
    // Plays n host samples of the tracks into playback[0..3]; `recordMask` has bit k set for each
    // track the record write is given to record.
    void process (const int16_t* const* tracks, float* const* playback, int n, const TapeSettings& settings,
                  unsigned recordMask = 0);

    double position = 0.0; // in tape samples

private:
    struct BlockConstants;
    // sin (2 pi phase) of a wobble oscillator, as the deck keeps it: exact at the start of each
    // block, then turned by its step's rotation every sample (the same to rounding).
    struct Rotation
    {
        double sine, cosine, stepSine, stepCosine;
        Rotation (double phase, double step);
        void advance();
    };

    void enter (TransportState state);
    float draw() { return noise.signedFull(); }
    BlockConstants blockConstants (const TapeSettings& settings);
    void wowAndFlutter (const BlockConstants& c);
    bool move (const BlockConstants& c, std::array<Rotation, 3>& wobble);
    unsigned underTheWrite (const int16_t* const* tracks, double before, const float* target, float* gain);
    void followTheWrite (unsigned recordMask, int n);
    void headGate (const BlockConstants& c, bool winding);
    float readTrack (const int16_t* track, int64_t n, float t) const;
    float headWear (int k, float y);

    double hostRate = 48000.0, tapeStep = 0.5;
    TransportState transport = TransportState::Stopped;
    bool paused = false, locating = false;
    double counterZero = 0.0, speed = 0.0;
    double wowPhaseA = 0.0, wowPhaseB = 0.0, flutterPhase = 0.0, wowDepth = 1.0, wowTarget = 1.0;
    float flutterNoise = 0.0f;
    XorShift32 noise { 0x01234567u };
    float headContact = 0.0f, dropoutGain = 1.0f;
    float hissState[numTracks] = {};
    float wearState[numTracks][4] = {};
    float wearCoeffs[5] = {};
    float lastWear = -1.0f;

    double step = 0.0; // how far the last sample moved the tape
    // The record write as it runs after each block: its envelopes, and per track the highest index
    // it has written that the heads have not yet passed (-1 for none).
    float recordGain[numTracks] = {};
    int64_t writeFront[numTracks] = { -1, -1, -1, -1 };
    float cRecord = 0.0f;
};
} // namespace Studio

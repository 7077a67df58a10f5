#pragma once

#include <array>
#include <cstdint>

namespace Studio
{
// The tape's record write written plainly, one track and one host sample at a time, for the tests
// and the bench: the deck's record write (which saturates runs of samples several at a time and
// leaves out silent tracks) must store exactly its samples. Whoever changes how the tape records
// changes this first. Not built into the app.
class RecordWriteReference
{
public:
    static constexpr int numTracks = 4;

    void prepare (double hostRate);

    // Writes a block's record sources onto the tracks along the tape's motion in that block: where
    // the tape was after each host sample and how fast it moved. `recording`: the transport records
    // and is not paused (read after the block's motion); `mask`: the armed tracks.
    void write (int16_t* const* tracks, const float* const* sources, const double* positions, const double* speeds, int n,
                bool recording, unsigned mask, float saturation);

    double recordHead = 0.0;    // where the last block's write ended
    int64_t recordedLength = 0; // tape samples holding material

private:
    struct Track
    {
        float gain = 0.0f;        // the record envelope
        float filter[4] = {};     // the two record low-pass sections' states
        float lastWritten = 0.0f; // the filtered value of the last host sample
    };

    float recordLowPass (Track& track, float x) const;
    void writeBetween (int16_t* tape, const Track& track, double prev, double pos, float lastY, float y);

    std::array<Track, numTracks> tracks;
    float coeffs[5] = {};
    float envelopeStep = 0.0f;
};
} // namespace Studio

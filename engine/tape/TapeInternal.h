#pragma once

// What the tape deck's stages share (TapeTransport.cpp, TapePlayback.cpp, TapeRecordHead.cpp): the
// record write's threshold, and the two small conversions both the playback and the record write
// use. Only the deck's own files include it.

#include "tape/TapeDeck.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace Studio::TapeInternal
{
constexpr int numTracks = TapeDeck::numTracks;
constexpr float sampleScale = TapeDeck::sampleScale;
// The record write touches the tape only while a track's envelope is above this.
constexpr float writeThreshold = 0.0001f;

// A setting limited to lo..hi; one that is not a number counts as 0.
inline double limited (float value, double lo, double hi) noexcept
{
    return std::isnan (value) ? 0.0 : juce::jlimit (lo, hi, (double) value);
}

// floor for tape positions, without the library call.
inline int64_t floorToInt (double x) noexcept
{
    const auto i = (int64_t) x;
    return (double) i > x ? i - 1 : i;
}
} // namespace Studio::TapeInternal

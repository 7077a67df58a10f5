/*
 * Plays one-shot hits from one kit ROM. trigger claims one of the 32 voices and sets its read
 * speed, pan and gain. process adds every active voice into the caller's buffers, then runs the
 * mix through two one-pole low-pass stages per channel. setKit derives that filter's coefficient
 * from the rate that prepare set, so after a rate change setKit must run again. Cut hits fade out
 * linearly rather than stop, and isIdle with the held filter outputs lets process skip silent
 * blocks.
 */
#include "rhythm/DrumPlayer.h"
#include "dsp/Silence.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace Drumkit
{
namespace
{
// Starts a linear fade of the given length on every sounding voice of a slot that is not fading yet.
void cut (std::array<DrumPlayer::Voice, 32>& voices, int slot, double seconds, double sampleRate)
{
    // The fade takes one envelope step per sample: 4 ms at 48 kHz is 192 samples, a step of about
    // 0.0052. A length under one sample fades in a single step.
    const float step = 1.0f / (float) std::max (seconds * sampleRate, 1.0);
    for (auto& v : voices)
        if (v.active && v.slot == slot && v.fadeStep <= 0.0f)
            v.fadeStep = step;
}
} // namespace

void DrumPlayer::prepare (double newSampleRate)
{
    // A rate of zero or below keeps the previous one; the filter coefficient is left to setKit.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    for (auto& v : voices)
        v.active = false;
    std::fill (std::begin (filterState), std::end (filterState), 0.0f);
}

void DrumPlayer::setKit (const KitRom* newRom, bool filter)
{
    rom = newRom;
    filterOn = filter;
    if (rom != nullptr)
    {
        const auto sr = (float) sampleRate;
        // The cutoff sits below both limits: a 10 kHz ROM at 48 kHz gives min (19200, 4200) = 4200
        // Hz. A null ROM leaves the old coefficient.
        filterCoeff = Studio::onePole (std::min (0.4f * sr, 0.42f * rom->rate), sr);
    }
}

void DrumPlayer::trigger (int slot, float gain, float semitones)
{
    if (rom == nullptr || slot < 0 || slot >= numSlots || rom->slots[(size_t) slot].empty())
        return;

    // The short hats choke the open one; a new hit of a slot cuts its previous hit.
    if (slot == 4 || slot == 5)
        cut (voices, 6, 0.01, sampleRate);
    cut (voices, slot, (slot == 10 || slot == 11) ? 0.025 : 0.004, sampleRate);

    // Searches round-robin from nextVoice for a free voice; with all 32 busy, the voice at
    // nextVoice is taken over. A hit just cut stays active while it fades, so the new hit lands on
    // another voice.
    int chosen = nextVoice;
    for (int k = 0; k < (int) voices.size(); ++k)
    {
        const int candidate = (nextVoice + k) % (int) voices.size();
        if (! voices[(size_t) candidate].active)
        {
            chosen = candidate;
            break;
        }
    }
    nextVoice = (chosen + 1) % (int) voices.size();

    // Twelve semitones give a ratio of 2.0, doubling the read speed; the shift is held to two
    // octaves either way.
    const double ratio = std::abs (semitones) > 0.0001f
                           ? std::pow (2.0, (double) std::clamp (semitones, -24.0f, 24.0f) / 12.0)
                           : 1.0;
    const float pan = kPan[(size_t) slot];

    auto& v = voices[(size_t) chosen];
    // The voice reads the ROM's vector in place, so the KitRom must outlive every voice started
    // from it.
    v.sample = &rom->slots[(size_t) slot];
    v.position = 0.0;
    // ROM samples per output sample: a 16 kHz ROM at 48 kHz advances a third of a sample each
    // time.
    v.increment = (double) rom->rate / sampleRate * ratio;
    v.gain = gain;
    // Equal-power pan scaled by 1.4142 so the centre gives 1.0 per side; pan 0.25 gives about
    // 0.866 left and 1.118 right.
    v.panLeft = std::sqrt ((1.0f - pan) * 0.5f) * 1.4142f;
    v.panRight = std::sqrt ((1.0f + pan) * 0.5f) * 1.4142f;
    v.envelope = 1.0f;
    v.fadeStep = 0.0f;
    v.slot = slot;
    v.active = true;
}

bool DrumPlayer::isIdle() const noexcept
{
    const float c = filterCoeff;
    const float* s = filterState;
    // The first stage of each channel must hold on zero input, the second on the first stage's
    // output.
    return std::none_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; })
           && onePoleHolds (s[0], 0.0f, c) && onePoleHolds (s[1], s[0], c) && onePoleHolds (s[2], 0.0f, c)
           && onePoleHolds (s[3], s[2], c);
}

void DrumPlayer::process (float* left, float* right, int numSamples)
{
    if (numSamples < 1)
        return;

    // Silence into a filter that holds still: every sample comes out as the filter's last output.
    if (skipWhenSilent && filterOn && isIdle() && Studio::isSilent (left, numSamples)
        && Studio::isSilent (right, numSamples))
    {
        // Filling equals adding here, because both buffers are silent.
        std::fill (left, left + numSamples, heldLeft());
        std::fill (right, right + numSamples, heldRight());
        return;
    }

    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        const auto& data = *v.sample;
        const auto length = (double) data.size();
        for (int i = 0; i < numSamples; ++i)
        {
            // Truncating the position reads the nearest earlier sample; the voice ends once the
            // position passes the last one.
            if (v.position >= length)
            {
                v.active = false;
                break;
            }
            const float s = data[(size_t) v.position] * v.gain * v.envelope;
            left[i] += v.panLeft * s;
            right[i] += v.panRight * s;
            v.position += v.increment;
            if (v.fadeStep > 0.0f)
            {
                // The envelope drops after the sample is written, so a 192-step fade sounds about
                // 192 more samples before the voice frees itself.
                v.envelope -= v.fadeStep;
                if (v.envelope <= 0.0f)
                {
                    v.active = false;
                    break;
                }
            }
        }
    }

    // With the filter off the summed voices are the output, and the silent-block skip above never
    // applies.
    if (! filterOn)
        return;

    // Two one-pole stages per channel.
    const float c = filterCoeff;
    float* s = filterState;
    for (int i = 0; i < numSamples; ++i)
    {
        // s[0] and s[1] are the left stages, s[2] and s[3] the right; the whole buffer passes
        // through, including anything already in it.
        s[0] += (left[i] - s[0]) * c;
        s[1] += (s[0] - s[1]) * c;
        left[i] = s[1];
        s[2] += (right[i] - s[2]) * c;
        s[3] += (s[2] - s[3]) * c;
        right[i] = s[3];
    }
}
} // namespace Drumkit

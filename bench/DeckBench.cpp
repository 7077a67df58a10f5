#include "../tests/RepaintLog.h"
#include "Bench.h"
#include "Nq4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The tape deck face's 33 ms tick and the painting it asks for, at 1.5 pixels per unit: with the tape
// stopped (nothing should be painted) and with it playing four tracks whose meters move. Between
// ticks the processor renders 33 ms of audio, which is not counted. CPU time of this thread.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float scale = 1.5f;
constexpr int ticks = 300;

struct Deck
{
    Deck()
    {
        proc.setRateAndBufferSizeDetails (rate, blockSize);
        proc.prepareToPlay (rate, blockSize);
        desk.setLookAndFeel (&look);
        desk.setBounds (0, 0, 620, 590);
        desk.addAndMakeVisible (face);
        face.setBounds (desk.getLocalBounds());
        desk.setVisible (true);
    }

    ~Deck() { desk.setLookAndFeel (nullptr); }

    // Four tracks of tones whose loudness swells and fades, so the meters keep moving.
    void recordTones (double seconds)
    {
        const auto length = (int) (seconds * Studio::TapeDeck::tapeRate);
        proc.waitForTapeMemory();
        for (int t = 0; t < 4; ++t)
            for (int i = 0; i < length; ++i)
            {
                const double time = i / Studio::TapeDeck::tapeRate;
                const double swell = 0.3 + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * (0.7 + 0.3 * t) * time);
                const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (t + 1) * time);
                proc.tapeDeck.tracks[(size_t) t][(size_t) i] = (int16_t) (32767.0 * swell * tone);
            }
        proc.tapeDeck.recordedLength.store (length);
    }

    void renderAudio (int samples)
    {
        for (int done = 0; done < samples; done += blockSize)
        {
            buffer.clear();
            midi.clear();
            proc.processBlock (buffer, midi);
        }
    }

    StudioProcessor proc;
    Studio::DeskLink link { proc };
    Hardware::Look look;
    juce::Component desk;
    Units::Nq4 face { link, desk };
    Testing::RepaintLog& log = Testing::RepaintLog::attach (desk);
    juce::Image screen { juce::Image::ARGB, juce::roundToInt (620 * scale), juce::roundToInt (590 * scale), true };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

int areaOf (const juce::RectangleList<int>& list)
{
    int area = 0;
    for (const auto& r : list)
        area += r.getWidth() * r.getHeight();
    return area;
}

void measureTicks (const char* name, bool playing)
{
    Deck deck;
    if (playing)
    {
        deck.recordTones (20.0);
        deck.proc.pushTapeCommand (Studio::TapeCommand::Play);
    }
    deck.log.invalidateAll();
    deck.log.paintDirty (deck.screen, scale);

    double total = 0.0, worst = 0.0;
    long long repainted = 0;
    for (int n = -10; n < ticks; ++n) // ten ticks to warm up
    {
        deck.renderAudio ((int) (0.033 * rate));
        const double start = Bench::cpuSeconds();
        deck.face.tick();
        const int area = areaOf (deck.log.dirty);
        deck.log.paintDirty (deck.screen, scale);
        const double used = Bench::cpuSeconds() - start;
        if (n < 0)
            continue;
        total += used;
        worst = std::max (worst, used);
        repainted += area;
    }
    std::printf ("%-24s %.3f ms per tick (worst %.3f ms), repainting %lld of %d square units\n", name,
                 1000.0 * total / ticks, 1000.0 * worst, repainted / ticks, 620 * 590);
    std::fflush (stdout);
}

void measureDeckTick()
{
    measureTicks ("deck-tick stopped", false);
    measureTicks ("deck-tick playing", true);
}

const Bench::Register reg { { "deck-tick", {}, {}, measureDeckTick } };
} // namespace

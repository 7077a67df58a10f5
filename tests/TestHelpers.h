#pragma once

#include "processor/StudioProcessor.h"
#include "processor/XmlReader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Studio
{
// The tests' window on the tape deck's working state, which the desk never sees.
struct TapeDeckProbe
{
    static double& position (TapeDeck& d) { return d.position; }
    static double& counterZero (TapeDeck& d) { return d.counterZero; }
    static double& speed (TapeDeck& d) { return d.speed; }
    static double& recordHead (TapeDeck& d) { return d.recordHead; }
    static TransportState& transport (TapeDeck& d) { return d.transport; }
    static bool paused (const TapeDeck& d) { return d.paused; }
    static bool locating (const TapeDeck& d) { return d.locating; }
    static float dropoutGain (const TapeDeck& d) { return d.dropoutGain; }
    static double hostRate (const TapeDeck& d) { return d.hostRate; }
    static double tapeStep (const TapeDeck& d) { return d.tapeStep; }
    static const std::vector<double>& blockPositions (const TapeDeck& d) { return d.blockPositions; }
    static const std::vector<double>& blockSpeeds (const TapeDeck& d) { return d.blockSpeeds; }
    static float (&wearFilterState (TapeDeck& d))[TapeDeck::numTracks][4] { return d.wearFilterState; }
    // For tests that write the tracks themselves: the tape then holds an unsaved recording, as after
    // a record write.
    static void markRecorded (TapeDeck& d) { d.writes.fetch_add (1); }
};

// The tests' window on the rhythm box's working state.
struct RhythmBoxProbe
{
    static std::vector<Drumkit::KitRom>& kitRoms (RhythmBox& b) { return b.kitRoms; }
    static const Drumkit::DrumPlayer& player (const RhythmBox& b) { return b.player; }
    static bool running (const RhythmBox& b) { return b.running; }
    static int bar (const RhythmBox& b) { return b.bar; }
    static int currentKit (const RhythmBox& b) { return b.currentKit; }
};
} // namespace Studio

// The tests' window on the processor's working state.
struct StudioProcessorProbe
{
    static std::atomic<float>& presetTrim (StudioProcessor& p) { return p.synthStage.presetTrim; }
    static std::atomic<bool>& programChanged (StudioProcessor& p) { return p.synthStage.programChanged; }
    static Q580::ClassicSynth& synth (StudioProcessor& p) { return p.synthStage.synth; }
    static const std::array<int, 128>& noteMap (const StudioProcessor& p) { return p.synthStage.noteMap; }
    static float pitchWheel (const StudioProcessor& p) { return p.synthStage.pitchWheel; }
    static float limiterGain (const StudioProcessor& p) { return p.masterStage.limiterGain; }
    static void applyMaster (StudioProcessor& p, float* left, float* right, int n) { p.masterStage.applyMaster (left, right, n); }
    // The tape-and-mix stage on the processor's working channels, into an output pair and a send of
    // the test's own.
    static void mixTape (StudioProcessor& p, int n, float* left, float* right, float* send)
    {
        juce::MidiBuffer midi;
        p.tapeMixStage.mixTape ({ n, p.scratch, midi, left, right }, send);
    }
    // Turns every unit's skipping of silent blocks on or off, to compare the two.
    static void skipSilentBlocks (StudioProcessor& p, bool skip)
    {
        p.springReverb.skipWhenSilent = skip;
        p.chorusStage.chorus.skipWhenSilent = skip;
        p.synthStage.synthLevel.skipWhenSilent = skip;
        for (auto& strip : p.tapeMixStage.tapeStrips)
            strip.skipWhenSilent = skip;
        p.masterStage.masterSkipsSilence = skip;
        p.rhythmBox.skipSilentBlocks (skip);
    }
    // The stages of a block, to run one alone.
    static Studio::SynthStage& synthStage (StudioProcessor& p) { return p.synthStage; }
    static Studio::RhythmStage& rhythmStage (StudioProcessor& p) { return p.rhythmStage; }
    static Studio::ChorusStage& chorusStage (StudioProcessor& p) { return p.chorusStage; }
    static Studio::ReverbStage& reverbStage (StudioProcessor& p) { return p.reverbStage; }
    static bool chorusIdle (const StudioProcessor& p) { return p.chorusStage.chorus.isIdle(); }
    static const Studio::RhythmSettings& rhythmSettings (StudioProcessor& p)
    {
        p.rhythmStage.readSettings();
        return p.rhythmStage.settings;
    }
    // The voice's settings as the synthesizer stage builds them from the parameters.
    static const Q580::ClassicSettings& synthSettings (StudioProcessor& p)
    {
        p.synthStage.readSettings();
        return p.synthStage.synthSettings;
    }
};

namespace Testing
{
// A fresh folder under the temp folder, removed with everything in it. Its name is its own: tests run
// in parallel processes, and two that picked the same free name would share each other's folder.
struct TempFolder
{
    explicit TempFolder (const juce::String& prefix)
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }
    const juce::File dir;
};

// Sets a parameter to a value in its own range, as the desk does.
inline void setParam (StudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Wraps XML bytes (any bytes, for the fuzzers) the way the framework stores a processor state.
inline juce::MemoryBlock wrapState (const void* xml, size_t numBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) numBytes);
    out.write (xml, numBytes);
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock wrapState (const juce::String& xmlText)
{
    return wrapState (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
}

// A state as the studio saves it, its track sheet titled `title`.
inline juce::MemoryBlock savedState (const juce::String& title)
{
    StudioProcessor p;
    p.setSheetTitle (title);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

// s written n times over: a hostile input's bulk.
inline std::string repeated (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A settings file as the stand-alone wrapper writes it, around the given values.
inline juce::String settingsFileText (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// The settings file's line that holds a processor state.
inline juce::String settingsStateValue (const juce::MemoryBlock& state)
{
    return "  <VALUE name=\"filterState\" val=\"" + state.toBase64Encoding() + "\"/>\n";
}

// The round trip every state the public calls reach must make: saved within the state limits, restored
// into `other`, saved again to the same bytes, with the same sheet texts. Empty when it holds, else
// what failed.
inline std::string stateRoundTripFault (StudioProcessor& p, StudioProcessor& other)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (saved.getSize() > Studio::stateXmlLimits.maxBytes + 9)
        return "saved beyond the limits";
    if (! StudioProcessor::isRestorableState (saved.getData(), saved.getSize()))
        return "saved what it cannot read back";
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    other.getStateInformation (again);
    if (again != saved)
        return "saved again differently";
    if (other.sheetTitle() != p.sheetTitle())
        return "restored another title";
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
        if (other.trackName (track) != p.trackName (track))
            return "restored another track name";
    return {};
}

inline std::unique_ptr<StudioProcessor> makePrepared (double rate = 48000.0, int block = 512)
{
    auto p = std::make_unique<StudioProcessor>();
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    // Settled as after start-up: the tracks the tests write and read directly stay where they are.
    p->waitForTapeMemory();
    return p;
}

// Renders numSamples in blocks of at most blockSize into a stereo buffer. Events are given at
// absolute sample positions and handed to the block that holds them. afterBlock, when given, sees
// each block's length right after it is processed (to read the processor's working channels).
inline juce::AudioBuffer<float> render (StudioProcessor& p, int numSamples, int blockSize,
                                        const juce::MidiBuffer& events = {},
                                        const std::function<void (int)>& afterBlock = {})
{
    juce::AudioBuffer<float> out (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        const int n = std::min (blockSize, numSamples - pos);
        block.setSize (2, n, false, false, true);
        block.clear();
        midi.clear();
        for (const auto meta : events)
            if (meta.samplePosition >= pos && meta.samplePosition < pos + n)
                midi.addEvent (meta.getMessage(), meta.samplePosition - pos);
        p.processBlock (block, midi);
        if (afterBlock)
            afterBlock (n);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);
    }
    return out;
}

// Uniform white noise, repeatable for a seed.
inline std::vector<float> noise (int n, float amplitude, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = dist (gen);
    return v;
}

// A unit's stereo output, captured whole.
struct Stereo
{
    std::vector<float> left, right;
};

inline bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

inline bool allFinite (const Stereo& s) { return allFinite (s.left) && allFinite (s.right); }


// A second-order section of the Audio EQ Cookbook in transposed direct form II, worked in single
// precision from the textbook formulas, so tests can hold a unit's filter corners against it. The
// low- and high-pass slope divisor is 1.4142; a band-pass takes its Q.
struct Section
{
    enum class Kind { lowPass, highPass, bandPass };

    Section (Kind kind, float frequency, float q = 0.0f, float rate = 48000.0f)
    {
        const float w = frequency * 6.2831855f / rate;
        const float cosw = std::cos (w), alpha = std::sin (w) / (kind == Kind::bandPass ? 2.0f * q : 1.4142f);
        const float a0 = 1.0f + alpha;
        if (kind == Kind::bandPass)
        {
            b0 = alpha / a0;
            b1 = 0.0f;
            b2 = -alpha / a0;
        }
        else
        {
            const float sign = kind == Kind::lowPass ? 1.0f : -1.0f;
            b1 = sign * (1.0f - sign * cosw) / a0;
            b0 = b2 = (1.0f - sign * cosw) / 2.0f / a0;
        }
        a1 = -2.0f * cosw / a0;
        a2 = (1.0f - alpha) / a0;
    }

    float operator() (float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Magnitude of the response at a frequency.
    double gainAt (double hz, double rate = 48000.0) const
    {
        const auto z = std::polar (1.0, -6.283185307179586 * hz / rate);
        return std::abs (((double) b0 + (double) b1 * z + (double) b2 * z * z) / (1.0 + (double) a1 * z + (double) a2 * z * z));
    }

    void run (std::vector<float>& x)
    {
        for (auto& v : x)
            v = (*this) (v);
    }

    float b0, b1, b2, a1, a2, s1 = 0.0f, s2 = 0.0f;
};

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Root mean square of v[from..to); an empty range counts as silence.
inline double rms (const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

// The six factory kits' ROMs, rendered once for the whole test run.
inline const std::vector<Drumkit::KitRom>& factoryRoms()
{
    static const auto roms = Drumkit::renderKits (Drumkit::factoryKits());
    return roms;
}
} // namespace Testing

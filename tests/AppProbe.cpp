// Helpers of the end-to-end test of the real app: they look at what the app left behind (captured
// audio, tape files, the settings file) and take screenshots of the virtual display.
//
//   q580_app_probe tone CAPTURE.wav FROM TO HZ   a tone at HZ somewhere between byte offsets FROM and TO
//   q580_app_probe quiet CAPTURE.wav FROM TO HZ  no tone at HZ between those offsets
//   q580_app_probe sound CAPTURE.wav FROM TO     something audible (above -40 dBFS RMS) between them
//   q580_app_probe note CAPTURE.wav FROM TO      prints the peak (dBFS, of one channel) of what sounds
//                                                between them and how long it stays near it (s)
//   q580_app_probe tape FILE.wav                 a tape file with something on track 1; prints its title
//   q580_app_probe maketape FILE.wav TITLE [S]   writes a four-track tape file titled TITLE, 1 s or S s long
//   q580_app_probe loadtape FILE.wav             loads a tape file as the studio does; prints its frames,
//                                                sheet title and track names
//   q580_app_probe state SETTINGS                prints the saved studio's sheet title and parameters
//   q580_app_probe shot FILE.png [X Y W H]       a screenshot of the display, or of that part of it
//   q580_app_probe same A.png B.png [LEVELS]     the two pictures alike in every pixel, or within LEVELS
//                                                in each channel; prints how many differ and where
//   q580_app_probe ring FILE.png                 a focus ring (the desk's amber) round a button in the
//                                                picture; prints where
//   q580_app_probe uncover X Y W H               covers that part of the screen for a moment, so that the
//                                                windows beneath must draw it again
//   q580_app_probe pace BYTES_PER_SECOND FILE    copies its standard input into FILE at that rate, a few
//                                                milliseconds at a time, as a sound card takes samples
//   q580_app_probe badsettings KIND SETTINGS     writes a damaged or hostile settings file of that kind
//   q580_app_probe settings KIND SETTINGS        writes a settings file holding a studio state set by hand,
//                                                as the app leaves it after that KIND of first run
//   q580_app_probe layout FILE.png X Y W H       where, in that part of a screenshot (a window), the desk lies
//                                                ("desk X Y W H"), how much of the editor's surround shows
//                                                beside it ("surround TOP BOTTOM LEFT RIGHT") and where the
//                                                close button's red cross is ("close X Y", or "close none")
#include "DeskTesting.h"
#include "Palette.h"
#include "SettingsStore.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
// The captured audio as ALSA's file plugin writes it into a pipe: a WAV header whose lengths are
// never filled in, then interleaved integer or float samples up to the end of the file.
struct Capture
{
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    juce::int64 dataStart = 0;
    std::vector<float> mono; // all channels summed, one value per frame

    int frameAt (juce::int64 byteOffset) const
    {
        const auto frameBytes = (juce::int64) channels * bits / 8;
        return (int) juce::jlimit<juce::int64> (0, (juce::int64) mono.size(), (byteOffset - dataStart) / frameBytes);
    }
};

bool readCapture (const juce::File& file, Capture& c)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 12)
        return false;
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();
    if (memcmp (p, "RIFF", 4) != 0 || memcmp (p + 8, "WAVE", 4) != 0)
        return false;
    for (juce::int64 at = 12; at + 8 <= size;)
    {
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (p + at + 4);
        if (memcmp (p + at, "fmt ", 4) == 0)
        {
            const auto* f = p + at + 8;
            c.isFloat = juce::ByteOrder::littleEndianShort (f) == 3;
            c.channels = juce::ByteOrder::littleEndianShort (f + 2);
            c.rate = (int) juce::ByteOrder::littleEndianInt (f + 4);
            c.bits = juce::ByteOrder::littleEndianShort (f + 14);
        }
        else if (memcmp (p + at, "data", 4) == 0)
        {
            c.dataStart = at + 8;
            break;
        }
        at += 8 + length + (length & 1);
    }
    if (c.dataStart == 0 || c.channels < 1 || (c.bits != 16 && c.bits != 32))
        return false;

    const int sampleBytes = c.bits / 8;
    const auto frames = (size - c.dataStart) / (sampleBytes * c.channels);
    c.mono.assign ((size_t) frames, 0.0f);
    for (juce::int64 i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto* s = p + c.dataStart + (i * c.channels + ch) * sampleBytes;
            float v = 0.0f;
            if (c.bits == 16)
                v = (float) (juce::int16) juce::ByteOrder::littleEndianShort (s) / 32768.0f;
            else if (c.isFloat)
                v = juce::ByteOrder::swapIfBigEndian (*reinterpret_cast<const float*> (s));
            else
                v = (float) ((double) (juce::int32) juce::ByteOrder::littleEndianInt (s) / 2147483648.0);
            c.mono[(size_t) i] += v;
        }
    return true;
}

// The share of a stretch's energy in one frequency (1 for a pure sine there), searched a few hertz
// either side, as the tape's wow and flutter move the pitch a little.
double toneShare (const float* x, int n, double rate, double hz)
{
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += (double) x[i] * x[i];
    if (energy < 1e-9 * n)
        return 0.0;
    double best = 0.0;
    for (double f = hz - 4.0; f <= hz + 4.0; f += 0.5)
    {
        // Goertzel's recurrence: the squared magnitude of the one frequency.
        const double k = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        best = std::max (best, 2.0 * power / (n * energy));
    }
    return best;
}

// The largest tone share of any quarter second between the two byte offsets.
double strongestTone (const Capture& c, juce::int64 from, juce::int64 to, double hz)
{
    const int window = c.rate / 4;
    const int hop = c.rate / 20;
    double best = 0.0;
    for (int start = c.frameAt (from); start + window <= c.frameAt (to); start += hop)
        best = std::max (best, toneShare (c.mono.data() + start, window, c.rate, hz));
    return best;
}

int tone (const juce::StringArray& args, bool wanted)
{
    Capture c;
    if (args.size() < 5 || ! readCapture (juce::File (args[1]), c))
    {
        std::cerr << "no capture in " << args[1] << "\n";
        return 2;
    }
    const auto share = strongestTone (c, args[2].getLargeIntValue(), args[3].getLargeIntValue(), args[4].getDoubleValue());
    const bool found = share > 0.25;
    std::cout << args[4] << " Hz: strongest share " << share << " (" << c.rate << " Hz, " << c.channels << " ch, "
              << c.bits << " bit)\n";
    return found == wanted ? 0 : 1;
}

// The capture named by args[1], and its frames between the byte offsets args[2] and args[3].
struct Stretch
{
    Capture c;
    int from = 0;
    int to = 0;
};

bool readStretch (const juce::StringArray& args, Stretch& s)
{
    if (args.size() < 4 || ! readCapture (juce::File (args[1]), s.c))
    {
        std::cerr << "no capture in " << args[1] << "\n";
        return false;
    }
    s.from = s.c.frameAt (args[2].getLargeIntValue());
    s.to = s.c.frameAt (args[3].getLargeIntValue());
    return true;
}

int sound (const juce::StringArray& args)
{
    Stretch s;
    if (! readStretch (args, s))
        return 2;
    const auto& [c, from, to] = s;
    double energy = 0.0;
    for (auto i = from; i < to; ++i)
        energy += (double) c.mono[(size_t) i] * c.mono[(size_t) i];
    const double rms = to > from ? std::sqrt (energy / (double) (to - from)) : 0.0;
    std::cout << "RMS " << rms << " between frames " << from << " and " << to << "\n";
    return rms > 0.01 ? 0 : 1;
}

// The peak of one channel (the channels are summed) and the time from the first to the last 10 ms
// stretch within 6 dB of that peak: a held note's sustain and the start of its release.
int note (const juce::StringArray& args)
{
    Stretch s;
    if (! readStretch (args, s))
        return 2;
    const auto& [c, from, to] = s;
    const int tenMs = c.rate / 100;
    std::vector<float> peaks;
    for (auto start = from; start < to; start += tenMs)
    {
        float peak = 0.0f;
        for (auto i = start; i < juce::jmin (to, start + tenMs); ++i)
            peak = juce::jmax (peak, std::abs (c.mono[(size_t) i]) / (float) c.channels);
        peaks.push_back (peak);
    }
    const float loudest = peaks.empty() ? 0.0f : *std::max_element (peaks.begin(), peaks.end());
    size_t first = peaks.size(), last = 0;
    for (size_t k = 0; k < peaks.size(); ++k)
        if (loudest > 0.0f && peaks[k] >= loudest * 0.5f)
        {
            first = juce::jmin (first, k);
            last = k;
        }
    const double seconds = first <= last ? (double) (last - first + 1) * tenMs / c.rate : 0.0;
    std::cout << "peak " << juce::String (juce::Decibels::gainToDecibels (loudest, -120.0f), 1) << " dBFS, length "
              << juce::String (seconds, 2) << " s\n";
    return 0;
}

int tape (const juce::StringArray& args)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (juce::File (args[1])), true));
    if (reader == nullptr)
    {
        std::cerr << "not a WAV file: " << args[1] << "\n";
        return 1;
    }
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames);
    reader->read (&audio, 0, frames, 0, true, true);
    const float peak = frames > 0 ? audio.getMagnitude (0, 0, frames) : 0.0f;
    std::cout << reader->numChannels << " channels, " << reader->sampleRate << " Hz, " << reader->bitsPerSample
              << " bits, " << frames << " frames, track 1 peak " << peak << ", title \""
              << reader->metadataValues.getValue ("INAM", {}) << "\"\n";
    const bool ok = reader->numChannels == 4 && reader->sampleRate == 24000.0 && reader->bitsPerSample == 24
                    && frames > 0 && peak > 0.01f;
    return ok ? 0 : 1;
}

int makeTape (const juce::StringArray& args)
{
    const juce::File file (args[1]);
    file.deleteFile();
    juce::StringPairArray metadata;
    metadata.set ("INAM", args[2]);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), 24000.0, 4, 24, metadata, 0));
    if (writer == nullptr)
        return 1;
    // A different tone on each track.
    const int seconds = args.size() > 3 ? juce::jmax (1, args[3].getIntValue()) : 1;
    juce::AudioBuffer<float> audio (4, 24000);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (ch + 1) * (float) i / 24000.0f));
    for (int s = 0; s < seconds; ++s)
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return 1;
    return 0;
}

int loadTape (const juce::StringArray& args)
{
    StudioProcessor studio;
    if (! studio.loadTape (juce::File (args[1])))
    {
        std::cerr << "not a tape: " << args[1] << "\n";
        return 1;
    }
    std::cout << "frames=" << studio.tapeDeck.recordedLength.load() << "\n" << "title=" << studio.sheetTitle() << "\n";
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
        std::cout << "name" << track + 1 << "=" << studio.trackName (track) << "\n";
    return 0;
}

int state (const juce::StringArray& args)
{
    // Read as the app reads it, from a copy in a folder of its own: the store sets a damaged file aside.
    const auto folder = juce::File::createTempFile ("settings");
    const auto copy = folder.getChildFile ("copy.settings");
    if (! folder.createDirectory() || ! juce::File (args[1]).copyFileTo (copy))
    {
        std::cerr << "no settings in " << args[1] << "\n";
        return 1;
    }
    Studio::SettingsStore settings (copy);
    settings.load();
    folder.deleteRecursively();
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (settings.getValue ("filterState")) || block.isEmpty())
    {
        std::cerr << "no studio state in " << args[1] << "\n";
        return 1;
    }
    StudioProcessor studio;
    studio.setStateInformation (block.getData(), (int) block.getSize());
    std::cout << "sheetTitle=" << studio.sheetTitle() << "\n" << "program=" << studio.getCurrentProgram() << "\n";
    for (int track = 0; track < StudioProcessor::numTracks; ++track)
        std::cout << "trackName" << track + 1 << "=" << studio.trackName (track) << "\n";
    std::cout << "patterns=";
    for (const auto& pattern : studio.rhythmBox.patterns)
        for (const auto& word : pattern)
            std::cout << std::hex << word.load() << std::dec << " ";
    std::cout << "\n";
    for (auto* param : studio.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            std::cout << ranged->getParameterID() << "=" << ranged->convertFrom0to1 (ranged->getValue()) << "\n";
    return 0;
}

using Testing::settingsFileText;

juce::String stateValue (const juce::String& xml) { return Testing::settingsStateValue (Testing::wrapState (xml)); }

int badSettings (const juce::StringArray& args)
{
    const auto& kind = args[1];
    juce::String text;
    if (kind == "entity-state") // a state the parser expands until its stack overflows
        text = settingsFileText (stateValue ("<?xml version=\"1.0\"?><!DOCTYPE Q580Studio [<!ENTITY e \"&e;&e;\">]>"
                                           "<Q580Studio sheetTitle=\"&e;\"/>"));
    else if (kind == "hanging-state") // a state the parser loops on
        text = settingsFileText (stateValue ("<a b=/><?c?>d</a>"));
    else if (kind == "entity-key")
        text = "<!DOCTYPE PROPERTIES [<!ENTITY k \"&k;&k;\">]><PROPERTIES><VALUE name=\"&k;\" val=\"1\"/></PROPERTIES>";
    else if (kind == "nested")
        text = settingsFileText ("<VALUE name=\"x\">" + juce::String::repeatedString ("<a>", 1000000));
    else if (kind == "instruction")
        text = settingsFileText ("<?a?>b");
    else if (kind == "cut") // a good file cut at 99 %
    {
        StudioProcessor studio;
        studio.setSheetTitle ("Cut short");
        juce::MemoryBlock state;
        studio.getStateInformation (state);
        const auto xml = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
        text = settingsFileText ("  <VALUE name=\"windowX\" val=\"40\"/>\n" + stateValue (xml));
        text = text.substring (0, text.length() * 99 / 100);
    }
    else
        return 2;
    return juce::File (args[2]).replaceWithText (text, false, false, "\n") ? 0 : 1;
}

// A studio set by hand: a program, rhythm patterns, a sheet title and track names, one of them with a
// character beyond U+FFFF.
juce::MemoryBlock studioState()
{
    StudioProcessor studio;
    studio.setCurrentProgram (5);
    Testing::setParam (studio, "gu_tempo", 97.0f);
    for (size_t k = 0; k < 40; ++k)
        studio.rhythmBox.patterns[k / 5][k % 5].store (0x9e3779b9u * (uint32_t) (k + 1));
    studio.setSheetTitle ("Side B");
    studio.setTrackName (0, "Bass");
    studio.setTrackName (3, juce::String::fromUTF8 ("Dr\xc3\xbcms \xf0\x9f\xa5\x81"));
    juce::MemoryBlock state;
    studio.getStateInformation (state);
    return state;
}

int settings (const juce::StringArray& args)
{
    const auto& kind = args[1];
    const auto state = Testing::settingsStateValue (studioState());
    juce::String text;
    if (kind == "first-run") // no device ever picked
        text = settingsFileText ("  <VALUE name=\"audioSetup\" val=\"\"/>\n" + state);
    else if (kind == "device")
        text = settingsFileText ("  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\""
                                 " audioDeviceRate=\"48000\" audioDeviceBufferSize=\"512\"/>\n  </VALUE>\n" + state);
    else if (kind == "moved")
        text = settingsFileText ("  <VALUE name=\"audioSetup\" val=\"\"/>\n  <VALUE name=\"windowX\" val=\"37\"/>\n"
                                 "  <VALUE name=\"windowY\" val=\"29\"/>\n" + state);
    else if (kind == "stale") // a state from an older studio: saved again, it differs
    {
        const auto saved = studioState();
        const auto xml = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                             .replace ("<Q580Studio ", "<Q580Studio legacy=\"1\" ");
        text = settingsFileText ("  <VALUE name=\"audioSetup\" val=\"\"/>\n" + Testing::settingsStateValue (Testing::wrapState (xml)));
    }
    else if (kind == "salvage") // a state file's folder with a Latin-1 byte, and a value the framework cannot have written
        text = settingsFileText ("  <VALUE name=\"audioSetup\" val=\"\"/>\n  <VALUE name=\"lastStateFile\" val=\"/home/caf&#1;/x.state\"/>\n"
                                 + state + "  <VALUE name=\"windowX\" val=\"left\"/>\n");
    else
        return 2;
    return juce::File (args[2]).replaceWithText (text, false, false, "\n") ? 0 : 1;
}

int shot (const juce::StringArray& args)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    const Window root = DefaultRootWindow (display);
    XWindowAttributes attributes;
    XGetWindowAttributes (display, root, &attributes);
    juce::Rectangle<int> area (0, 0, attributes.width, attributes.height);
    if (args.size() == 6)
        area = area.getIntersection ({ args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue() });
    XImage* x = area.isEmpty() ? nullptr
                               : XGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                            (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
    {
        XCloseDisplay (display);
        return 1;
    }
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int i = 0; i < area.getWidth(); ++i)
            image.setPixelAt (i, y, juce::Colour ((juce::uint32) (0xff000000 | (XGetPixel (x, i, y) & 0xffffff))));
    XDestroyImage (x);
    XCloseDisplay (display);

    const juce::File file (args[1]);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out) ? 0 : 1;
}
juce::Image readPicture (const juce::String& path)
{
    return juce::ImageFileFormat::loadFrom (juce::File (path)).convertedToFormat (juce::Image::RGB);
}

// The bounds of the pixels of a picture that `wanted` picks, and how many there are.
struct Found
{
    int count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;

    void add (int x, int y)
    {
        left = count == 0 ? x : std::min (left, x);
        top = count == 0 ? y : std::min (top, y);
        right = std::max (right, x);
        bottom = std::max (bottom, y);
        ++count;
    }
    void print (const char* what) const
    {
        std::cout << count << " " << what << " pixels, within " << left << " " << top << " " << right - left + 1 << " "
                  << bottom - top + 1 << "\n";
    }
};

int same (const juce::StringArray& args)
{
    const auto a = readPicture (args[1]);
    const auto b = readPicture (args[2]);
    if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
    {
        std::cerr << "two pictures of one size wanted\n";
        return 2;
    }
    const int levels = args.size() > 3 ? args[3].getIntValue() : 0;
    Found differing;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (Testing::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > levels)
                differing.add (x, y);
    differing.print ("differing");
    return differing.count == 0 ? 0 : 1;
}

int ring (const juce::StringArray& args)
{
    const auto picture = readPicture (args[1]);
    if (picture.isNull())
    {
        std::cerr << "no picture in " << args[1] << "\n";
        return 2;
    }
    Found amber;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (Testing::channelDistance (picture.getPixelAt (x, y), Hardware::colours::amber) <= 16)
                amber.add (x, y);
    amber.print ("ring");
    // A ring round a button, two pixels wide: its straight runs alone make more than its perimeter.
    const int w = amber.right - amber.left + 1;
    const int h = amber.bottom - amber.top + 1;
    return amber.count > 0 && w >= 20 && h >= 16 && amber.count >= 2 * (w + h) ? 0 : 1;
}

int uncover (const juce::StringArray& args)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
    const Window cover = XCreateWindow (display, DefaultRootWindow (display), args[1].getIntValue(), args[2].getIntValue(),
                                        (unsigned) args[3].getIntValue(), (unsigned) args[4].getIntValue(), 0,
                                        CopyFromParent, InputOutput, nullptr /* the parent's visual */, CWOverrideRedirect | CWBackPixel,
                                        &attributes);
    XMapRaised (display, cover);
    XSync (display, False);
    juce::Thread::sleep (100);
    XDestroyWindow (display, cover);
    XSync (display, False);
    XCloseDisplay (display);
    return 0;
}

// The desk is wood to its very edges (its units stand 12 to 24 units inside): brown, never as light as
// the paper or the keys. The editor's surround is one flat colour, as dark as the desk's darkest corner,
// so it is told apart by its exact colour.
bool isSurround (juce::Colour c)
{
    return std::abs (c.getRed() - 0x2e) <= 2 && std::abs (c.getGreen() - 0x1d) <= 2 && std::abs (c.getBlue() - 0x13) <= 2;
}

bool isWood (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return r < 0xa0 && r >= g && g >= b && r - b > 12 && ! isSurround (c);
}

// The first and last of the counts that reach a third of the largest: the rows or columns that are
// mostly wood are the desk's edges; those through its units hold less, those beside it none.
juce::Range<int> mostlyWood (const std::vector<int>& counts, int origin)
{
    const int most = counts.empty() ? 0 : *std::max_element (counts.begin(), counts.end());
    int first = -1, last = -1;
    for (int i = 0; i < (int) counts.size(); ++i)
        if (most > 0 && counts[(size_t) i] * 3 >= most)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (origin + first, origin + last + 1);
}

// How many pixels of the surround lie next to `from`, going in the direction (dx, dy).
int surroundRun (const juce::Image& image, juce::Point<int> from, int dx, int dy)
{
    int n = 0;
    for (auto p = from + juce::Point<int> (dx, dy); image.getBounds().contains (p) && isSurround (image.getPixelAt (p.x, p.y));
         p += juce::Point<int> (dx, dy))
        ++n;
    return n;
}

int layout (const juce::StringArray& args)
{
    const auto image = juce::ImageFileFormat::loadFrom (juce::File (args[1]));
    if (! image.isValid())
        return 1;
    const auto area = image.getBounds().getIntersection (
        { args[2].getIntValue(), args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue() });

    std::vector<int> columns ((size_t) area.getWidth()), rows ((size_t) area.getHeight());
    juce::Rectangle<int> cross;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (isWood (c))
            {
                ++columns[(size_t) (x - area.getX())];
                ++rows[(size_t) (y - area.getY())];
            }
            // The close button's cross: the only red on the title bar, above the desk.
            else if (y < area.getY() + 30 && c.getRed() >= 0x80 && c.getRed() > 3 * c.getGreen() && c.getRed() > 3 * c.getBlue())
                cross = cross.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : cross.getUnion ({ x, y, 1, 1 });
        }
    const auto across = mostlyWood (columns, area.getX());
    const auto down = mostlyWood (rows, area.getY());
    if (across.isEmpty() || down.isEmpty())
        return 1;
    const juce::Rectangle<int> desk (across.getStart(), down.getStart(), across.getLength(), down.getLength());
    const auto centre = desk.getCentre();
    std::cout << "desk " << desk.getX() << " " << desk.getY() << " " << desk.getWidth() << " " << desk.getHeight() << "\n"
              << "surround " << surroundRun (image, { centre.x, desk.getY() }, 0, -1) << " "
              << surroundRun (image, { centre.x, desk.getBottom() - 1 }, 0, 1) << " "
              << surroundRun (image, { desk.getX(), centre.y }, -1, 0) << " "
              << surroundRun (image, { desk.getRight() - 1, centre.y }, 1, 0) << "\n";
    if (cross.isEmpty())
        std::cout << "close none\n";
    else
        std::cout << "close " << cross.getCentreX() << " " << cross.getCentreY() << "\n";
    return 0;
}

// Steady small steps, where a rate limit that lets a tenth of a second through at once would have the
// app render that much at a time: everything the app does in between (a key pressed, a key released)
// would then land on the same tenth of a second of sound.
int pace (const char* bytesPerSecond, const char* path)
{
    const double rate = std::atof (bytesPerSecond);
    FILE* out = std::fopen (path, "wb");
    if (rate <= 0.0 || out == nullptr)
        return 1;
    std::vector<char> step ((size_t) juce::jmax (1.0, rate / 200.0));
    const auto start = std::chrono::steady_clock::now();
    double written = 0.0;
    for (;;)
    {
        std::this_thread::sleep_until (start + std::chrono::duration<double> (written / rate));
        const auto got = std::fread (step.data(), 1, step.size(), stdin);
        if (got == 0)
            break;
        std::fwrite (step.data(), 1, got, out);
        std::fflush (out);
        written += (double) got;
    }
    std::fclose (out);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // No framework for this one: it runs for as long as the app plays, one for each start.
    if (argc == 4 && std::strcmp (argv[1], "pace") == 0)
        return pace (argv[2], argv[3]);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto command = args[0];
    if (command == "tone" || command == "quiet")
        return tone (args, command == "tone");
    if (command == "sound" && args.size() == 4)
        return sound (args);
    if (command == "note" && args.size() == 4)
        return note (args);
    if (command == "tape" && args.size() == 2)
        return tape (args);
    if (command == "maketape" && (args.size() == 3 || args.size() == 4))
        return makeTape (args);
    if (command == "loadtape" && args.size() == 2)
        return loadTape (args);
    if (command == "state" && args.size() == 2)
        return state (args);
    if (command == "badsettings" && args.size() == 3)
        return badSettings (args);
    if (command == "settings" && args.size() == 3)
        return settings (args);
    if (command == "shot" && (args.size() == 2 || args.size() == 6))
        return shot (args);
    if (command == "same" && (args.size() == 3 || args.size() == 4))
        return same (args);
    if (command == "ring" && args.size() == 2)
        return ring (args);
    if (command == "uncover" && args.size() == 5)
        return uncover (args);
    if (command == "layout" && args.size() == 6)
        return layout (args);
    std::cerr << "usage: see the comment at the top of AppProbe.cpp\n";
    return 2;
}

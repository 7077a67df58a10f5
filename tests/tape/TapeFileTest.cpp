#include "TestHelpers.h"
#include "tape/TapeFileTesting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

using Probe = Studio::TapeDeckProbe;
using namespace Testing::TapeFiles;

namespace
{
constexpr int64_t tapeFrames = 14'400'000;

// A WAV file written by hand, for formats and headers the framework's writer does not make.
void writeRawWav (const juce::File& file, int formatTag, int channels, int rate, int bits, const juce::MemoryBlock& data,
                  std::optional<int> bytesPerSecond = {})
{
    juce::MemoryOutputStream out;
    const int blockAlign = (int) ((int64_t) channels * bits / 8);
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 24 + 8 + data.getSize()));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (bytesPerSecond.value_or ((int) ((int64_t) rate * blockAlign)));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) data.getSize());
    out.write (data.getData(), data.getSize());
    file.replaceWithData (out.getData(), out.getDataSize());
}

void writeFloatWav (const juce::File& file, int channels, const std::vector<float>& interleaved)
{
    writeRawWav (file, 3, channels, 48000, 32, juce::MemoryBlock (interleaved.data(), interleaved.size() * sizeof (float)));
}

// A WAV written by the framework: channel c, frame i holds value (i, c) as 16-bit.
void writeWav (const juce::File& file, int channels, double rate, int frames,
               const std::function<int (int, int)>& value, const juce::StringPairArray& metadata = {})
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) channels, 16, metadata, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    juce::AudioBuffer<int> block (channels, std::max (frames, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            block.setSample (c, i, value (i, c) * 65536);
    if (frames > 0) // the framework's writer steps a null pointer when asked for no frames
        writer->write (const_cast<const int**> (block.getArrayOfReadPointers()), frames);
}

} // namespace

TEST (TapeFile, SavedWavFormatFramesAndText)
{
    Folder folder;
    StudioProcessor p;
    recordPattern (p, 240000);
    p.setSheetTitle ("Sunday tape");
    p.setTrackName (0, "Bass");
    Probe::transport (p.tapeDeck) = Studio::TransportState::Playing;
    Probe::speed (p.tapeDeck) = 0.5;
    Probe::position (p.tapeDeck) = 1234.5;

    const auto file = folder / "Tape.wav";
    ASSERT_TRUE (p.saveTape (file));
    EXPECT_EQ (Probe::transport (p.tapeDeck), Studio::TransportState::Stopped);   // stopped
    EXPECT_EQ (Probe::speed (p.tapeDeck), 0.0);     // dead, without coasting
    EXPECT_EQ (Probe::position (p.tapeDeck), 1234.5);

    const auto reader = readerFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 4u);
    EXPECT_EQ (reader->sampleRate, 24000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 240000);
    EXPECT_EQ (reader->metadataValues.getValue ("INAM", {}), "Sunday tape");
    EXPECT_EQ (reader->metadataValues.getValue ("CMNT", {}), "Q580 Studio track sheet\n1: Bass\n2: \n3: \n4: ");
    // 4 channels x 3 bytes per frame, after the header.
    EXPECT_GE (file.getSize(), 240000 * 12);
    EXPECT_LT (file.getSize(), 240000 * 12 + 1024);

    // The 24-bit samples are the tape values scaled by 1/32767.
    juce::AudioBuffer<float> head (4, 16);
    reader->read (&head, 0, 16, 0, true, true);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR (head.getSample (c, i) * 32767.0f, (float) sampleAt (p, c, i), 0.01f);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (TapeFile, SaveThenLoadGivesBackSamplesAndTexts)
{
    Folder folder;
    StudioProcessor p;
    const int64_t n = 3 * 16384 + 17;
    recordPattern (p, n, 7);
    for (int c = 0; c < 4; ++c)
    {
        p.tapeDeck.tracks[(size_t) c][0] = 32767;
        p.tapeDeck.tracks[(size_t) c][1] = -32767;
        p.tapeDeck.tracks[(size_t) c][2] = 0;
    }
    std::vector<int16_t> expected[4];
    for (int c = 0; c < 4; ++c)
        expected[c].assign (&p.tapeDeck.tracks[(size_t) c][0], &p.tapeDeck.tracks[(size_t) c][0] + n);
    p.setSheetTitle ("Round trip");
    p.setTrackName (0, "Bass: low");
    p.setTrackName (2, "Keys");
    p.setTrackName (3, "Drums");
    const auto file = folder / "Trip.wav";
    ASSERT_TRUE (p.saveTape (file));

    Probe::transport (p.tapeDeck) = Studio::TransportState::Recording;
    p.newTape();
    EXPECT_EQ (Probe::transport (p.tapeDeck), Studio::TransportState::Stopped); // a new tape stops the recording
    EXPECT_EQ (p.tapeDeck.recordedLength.load(), 0);
    EXPECT_EQ (sampleAt (p, 0, 0), 0);
    EXPECT_EQ (p.sheetTitle(), "Demo 1");
    EXPECT_EQ (p.trackName (0), "");

    Probe::position (p.tapeDeck) = 999.0;
    Probe::counterZero (p.tapeDeck) = 50.0;
    p.tapeDeck.positionSeconds.store (3.0);
    ASSERT_TRUE (p.loadTape (file));
    EXPECT_EQ (p.tapeDeck.recordedLength.load(), n);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_TRUE (std::equal (expected[c].begin(), expected[c].end(), &p.tapeDeck.tracks[(size_t) c][0])) << c;
        EXPECT_EQ (sampleAt (p, c, n), 0);
    }
    EXPECT_EQ (p.sheetTitle(), "Round trip");
    EXPECT_EQ (p.trackName (0), "Bass: low");
    EXPECT_EQ (p.trackName (1), "");
    EXPECT_EQ (p.trackName (2), "Keys");
    EXPECT_EQ (p.trackName (3), "Drums");
    EXPECT_EQ (Probe::position (p.tapeDeck), 0.0);
    EXPECT_EQ (Probe::counterZero (p.tapeDeck), 0.0);
    EXPECT_EQ (p.tapeDeck.positionSeconds.load(), 0.0);
}

// The save packs its 24-bit samples itself: the file must be byte for byte what the framework's
// writer makes of the same levels, for every value a tape sample can hold, with the sheet's texts.
TEST (TapeFile, SavedBytesMatchTheFrameworkWriterForEverySampleValue)
{
    Folder folder;
    StudioProcessor p;
    p.waitForTapeMemory();
    const int n = 65536 + 5; // odd, so a frame count's halves cannot hide a size slip
    juce::AudioBuffer<float> levels (4, n);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
        {
            const auto sample = (int16_t) (((unsigned) i * 40503u + (unsigned) c * 12345u) & 0xffffu);
            p.tapeDeck.tracks[(size_t) c][(size_t) i] = sample;
            levels.setSample (c, i, (float) sample * Studio::TapeDeck::sampleScale);
        }
    p.tapeDeck.recordedLength.store (n);
    const std::unordered_map<juce::String, juce::String> texts { { "INAM", "Every value" }, { "CMNT", "one\ntwo" } };
    const auto ours = folder / "Ours.wav";
    ASSERT_TRUE (p.tapeDeck.saveWav (ours, texts));

    const auto theirs = folder / "Framework.wav";
    {
        juce::StringPairArray values;
        for (const auto& [key, value] : texts)
            values.set (key, value);
        auto stream = theirs.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 24000.0, 4, 24, values, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (levels, 0, n));
    }
    EXPECT_TRUE (bytesOf (ours) == bytesOf (theirs));
}

// Files from elsewhere: what the tape takes, and what it refuses without touching the tape.
TEST (TapeFile, ImportTable)
{
    Folder folder;
    StudioProcessor p;

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        bool loads;
        std::function<void()> check;
    };

    auto withTitle = [] (const juce::String& title, const juce::String& comment) {
        juce::StringPairArray m;
        m.set ("INAM", title);
        m.set ("CMNT", comment);
        return m;
    };

    const Case cases[] = {
        { "8 channels: the first four",
          [&] {
              auto f = folder / "eight.wav";
              writeWav (f, 8, 48000, 1000, [] (int i, int c) { return (c + 1) * 1000 + (i % 7); },
                        withTitle ("Octo", "Q580 Studio track sheet\n1: One\n2: Two: and more\n3 no separator\n4: Four"));
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), 1000);
              for (int c = 0; c < 4; ++c)
                  EXPECT_EQ (sampleAt (p, c, 999), (c + 1) * 1000 + 999 % 7);
              EXPECT_EQ (p.sheetTitle(), "Octo");
              EXPECT_EQ (p.trackName (0), "One");
              EXPECT_EQ (p.trackName (1), "Two: and more");
              EXPECT_EQ (p.trackName (2), "");
              EXPECT_EQ (p.trackName (3), "Four");
          } },
        { "mono holding -32768",
          [&] {
              auto f = folder / "My Mono Take.wav";
              writeWav (f, 1, 44100, 3, [] (int i, int) { return i == 0 ? -32768 : (i == 1 ? 32767 : 1234); });
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (sampleAt (p, 0, 0), -32767);
              EXPECT_EQ (sampleAt (p, 0, 1), 32766); // 32767/32768 of full scale
              EXPECT_EQ (sampleAt (p, 0, 2), 1234);
              EXPECT_EQ (sampleAt (p, 1, 0), 0);
              EXPECT_EQ (sampleAt (p, 3, 1), 0);
              EXPECT_EQ (p.sheetTitle(), "My Mono Take"); // no "INAM": the file's name
              EXPECT_EQ (p.trackName (0), "");
          } },
        { "stereo at 44.1 kHz: tracks 1 and 2 at tape rate",
          [&] {
              auto f = folder / "stereo.wav";
              writeWav (f, 2, 44100, 44100, [] (int i, int c) { return c == 0 ? i % 1000 : -(i % 1000); });
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), 44100);
              EXPECT_EQ (sampleAt (p, 0, 44099), 99);
              EXPECT_EQ (sampleAt (p, 1, 44099), -99);
              EXPECT_EQ (sampleAt (p, 2, 44099), 0);
          } },
        { "0 frames",
          [&] {
              auto f = folder / "empty.wav";
              writeWav (f, 2, 48000, 0, [] (int, int) { return 0; });
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), 0);
              EXPECT_EQ (sampleAt (p, 0, 0), 0); // blanked
          } },
        { "a text file named .wav",
          [&] {
              auto f = folder / "notes.wav";
              f.replaceWithText ("RIFF? no, just some notes about the mix\n");
              return f;
          },
          false, {} },
        { "no such file", [&] { return folder / "missing.wav"; }, false, {} },
        { "a folder", [&] { auto f = folder / "folder.wav"; f.createDirectory(); return f; }, false, {} },
        { "float beyond full scale and NaN",
          [&] {
              auto f = folder / "float.wav";
              const float inf = std::numeric_limits<float>::infinity();
              writeFloatWav (f, 2, { 1.5f, -2.0f, std::nanf (""), inf, -inf, 0.5f, -0.25f, 1.0f });
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), 4);
              const int16_t left[] = { 32767, 0, -32767, -8192 };
              const int16_t right[] = { -32767, 32767, 16384, 32767 };
              for (int i = 0; i < 4; ++i)
              {
                  EXPECT_EQ (sampleAt (p, 0, i), left[i]) << i;
                  EXPECT_EQ (sampleAt (p, 1, i), right[i]) << i;
              }
          } },
        { "more than 14,400,000 frames",
          [&] {
              auto f = folder / "long.wav";
              juce::MemoryBlock data ((size_t) tapeFrames + 100, false);
              std::memset (data.getData(), 128, data.getSize()); // 8-bit silence
              static_cast<uint8_t*> (data.getData())[tapeFrames - 1] = 255;
              static_cast<uint8_t*> (data.getData())[tapeFrames] = 0;
              writeRawWav (f, 1, 1, 8000, 8, data);
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), tapeFrames);
              EXPECT_EQ (sampleAt (p, 0, tapeFrames - 1), 32511); // 127/128 of full scale
              EXPECT_EQ (sampleAt (p, 0, tapeFrames - 2), 0);
          } },
        { "a CMNT from another program",
          [&] {
              p.setTrackName (1, "Old name");
              auto f = folder / "other.wav";
              writeWav (f, 1, 48000, 10, [] (int, int) { return 5; }, withTitle ("Their\ntitle", "Made elsewhere\n1: Vocals"));
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.sheetTitle(), "Their title");
              for (int t = 0; t < 4; ++t)
                  EXPECT_EQ (p.trackName (t), "");
          } },
        { "a sample size no program writes (100 bits)",
          [&] {
              auto f = folder / "oddrate.wav";
              writeRawWav (f, 1, 1440, 1000, 100, juce::MemoryBlock (5939 * 2, true), 5939 * 1000);
              return f;
          },
          false, {} },
        { "2880 channels: the first four of each frame",
          [&] {
              auto f = folder / "widest.wav";
              juce::MemoryBlock data (5760 * 2, true);
              auto* s = static_cast<int16_t*> (data.getData());
              s[0] = 100; s[3] = 400; s[4] = 500; s[2880 + 1] = 201;
              writeRawWav (f, 1, 2880, 48000, 16, data);
              return f;
          },
          true,
          [&] {
              EXPECT_EQ (p.tapeDeck.recordedLength.load(), 2);
              EXPECT_EQ (sampleAt (p, 0, 0), 100);
              EXPECT_EQ (sampleAt (p, 3, 0), 400);
              EXPECT_EQ (sampleAt (p, 1, 1), 201);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A tape with something on it, titled, named and standing away from the start.
        p.newTape();
        recordPattern (p, 5000);
        p.setSheetTitle ("Before");
        p.setTrackName (0, "Kept");
        Probe::position (p.tapeDeck) = 777.0;
        Probe::transport (p.tapeDeck) = Studio::TransportState::Playing;
        const auto file = c.make();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (p.loadTape (file), c.loads);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
        if (c.loads)
        {
            EXPECT_EQ (Probe::transport (p.tapeDeck), Studio::TransportState::Stopped);
            EXPECT_EQ (Probe::position (p.tapeDeck), 0.0);
            c.check();
        }
        else
        {
            EXPECT_EQ (p.tapeDeck.recordedLength.load(), 5000);
            EXPECT_NE (sampleAt (p, 0, 4999), 0);
            EXPECT_EQ (Probe::position (p.tapeDeck), 777.0);
            EXPECT_EQ (Probe::transport (p.tapeDeck), Studio::TransportState::Playing); // a refused file does not stop the tape
            EXPECT_EQ (p.sheetTitle(), "Before");
            EXPECT_EQ (p.trackName (0), "Kept");
        }
    }
}

#if JUCE_LINUX || JUCE_MAC
// Every failed save returns false and leaves the previous file byte for byte, with no stray file.
TEST (TapeFile, FailedSavesKeepTheOldFile)
{
    Folder folder;
    StudioProcessor p;
    const auto old = folder / "Tape.wav";
    const auto oldBytes = saveOldTape (p, old);
    recordPattern (p, 240000, 5); // about 2.9 MB to write

    // Nothing recorded.
    using Studio::SaveProblem;
    auto problem = SaveProblem::none;
    p.tapeDeck.recordedLength.store (0);
    Probe::transport (p.tapeDeck) = Studio::TransportState::Playing;
    EXPECT_FALSE (p.saveTape (old, &problem));
    EXPECT_EQ (problem, SaveProblem::nothingRecorded);
    EXPECT_EQ (Probe::transport (p.tapeDeck), Studio::TransportState::Stopped);
    EXPECT_EQ (bytesOf (old), oldBytes);
    p.tapeDeck.recordedLength.store (240000);

    // A file-size limit below the new file: the writes fail part-way.
    EXPECT_EQ (saveInChild (p, old, [] {
                   std::signal (SIGXFSZ, SIG_IGN);
                   const rlimit limit { 1 << 20, 1 << 20 };
                   setrlimit (RLIMIT_FSIZE, &limit);
               }),
               (int) SaveProblem::notWritten); // the disk itself has room
    EXPECT_EQ (bytesOf (old), oldBytes);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // An unwritable folder (root is made an ordinary user for it).
    folder.dir.setReadOnly (true, false);
    EXPECT_EQ (saveInChild (p, old, [] {
                   if (geteuid() == 0)
                       if (setgid (65534) != 0 || setuid (65534) != 0)
                           _exit (childCannotSetUp);
               }),
               (int) SaveProblem::notAllowed);
    folder.dir.setReadOnly (false, false);
    EXPECT_EQ (bytesOf (old), oldBytes);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A folder where the file should be, and a folder that does not exist.
    const auto sub = folder / "Taken.wav";
    sub.createDirectory();
    sub.getChildFile ("inside.txt").replaceWithText ("x");
    EXPECT_FALSE (p.saveTape (sub, &problem));
    EXPECT_EQ (problem, SaveProblem::isAFolder);
    EXPECT_TRUE (sub.isDirectory());
    EXPECT_TRUE (sub.getChildFile ("inside.txt").existsAsFile());
    EXPECT_FALSE (p.saveTape ((folder / "missing").getChildFile ("Tape.wav"), &problem));
    EXPECT_EQ (problem, SaveProblem::folderGone);
    EXPECT_FALSE ((folder / "missing").exists());
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // And the same save without a limit replaces the old file.
    EXPECT_TRUE (p.saveTape (old));
    EXPECT_EQ (readerFor (old)->lengthInSamples, 240000);
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// A file-size limit (as a full disk) anywhere in the last two blocks of a save, down to the last
// bytes: the save either writes the whole file or returns false and leaves the old file byte for
// byte. Tapes whose last block is short (it waits in the stream's buffer until the header is
// rewritten) and long (written straight through).
TEST (TapeFile, SavesCutShortNearTheirEndKeepTheOldFile)
{
    constexpr rlim_t blockBytes = 16384 * 4 * 3;
    for (const int64_t frames : { (int64_t) 16384 + 100, (int64_t) 2 * 16384 - 10 })
    {
        SCOPED_TRACE (frames);
        Folder folder;
        StudioProcessor p;
        const auto old = folder / "Tape.wav";
        const auto oldBytes = saveOldTape (p, old);
        recordPattern (p, frames, 9);
        const auto whole = folder / "Whole.wav";
        ASSERT_TRUE (p.saveTape (whole));
        const auto wholeBytes = bytesOf (whole);
        const auto size = (rlim_t) wholeBytes.getSize();

        std::vector<rlim_t> limits { size, size + 1 };
        for (rlim_t cut = 1; cut < std::min (size, 2 * blockBytes); cut += (cut < 16 ? 1 : cut < 4096 ? 499 : 4999))
            limits.push_back (size - cut);
        for (const auto limit : limits)
        {
            const int problem = saveInChild (p, old, [limit] {
                std::signal (SIGXFSZ, SIG_IGN);
                const rlimit fileSize { limit, limit };
                setrlimit (RLIMIT_FSIZE, &fileSize);
            });
            ASSERT_EQ (problem, (int) (limit >= size ? Studio::SaveProblem::none : Studio::SaveProblem::notWritten))
                << "limit " << limit << " of " << size;
            const int saved = problem == (int) Studio::SaveProblem::none ? 1 : 0;
            ASSERT_EQ (bytesOf (old), saved == 1 ? wholeBytes : oldBytes) << "limit " << limit;
            ASSERT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
            if (saved == 1)
                old.replaceWithData (oldBytes.getData(), oldBytes.getSize());
        }
    }
}
#endif

// A title of millions of characters in a tape file's "INAM" is cleaned as fast as a short one: the
// sheet keeps its first 24 characters (line breaks as spaces).
TEST (TapeFile, AMultiMegabyteTitleLoadsAsItsFirst24Characters)
{
    Folder folder;
    StudioProcessor p;
    const auto title = "\n  Side A\r\n" + juce::String::repeatedString ("la", 6'000'000);
    juce::StringPairArray metadata;
    metadata.set ("INAM", title);
    const auto file = folder / "Long.wav";
    writeWav (file, 1, 24000.0, 100, [] (int i, int) { return i; }, metadata);
    ASSERT_TRUE (p.loadTape (file));
    EXPECT_EQ (p.sheetTitle(), "Side A  " + juce::String::repeatedString ("la", 8));
}

// A full tape saved while the audio thread runs: the live sources keep rendering, the tape waits, and
// a Play pushed during the save acts once it is done.
TEST (TapeFile, FullTapeSaveWhileAudioRuns)
{
    Folder folder;
    auto p = Testing::makePrepared (48000.0, 512);
    recordPattern (*p, tapeFrames, 11);
    // A held note that sustains, past its attack, is the live source to keep hearing.
    Testing::setParam (*p, "q580_sustain", 9.0f);
    p->keyboardState.noteOn (1, 60, 1.0f);
    Testing::render (*p, 24000, 512);

    auto level = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (0, 0, b.getNumSamples()); };
    const float levelBefore = level (Testing::render (*p, 24000, 512));

    std::atomic<bool> saving { true }, finished { false }, pushed { false };
    std::atomic<int> blocksWhileSaving { 0 }, blocksCommandWaited { 0 };
    std::atomic<bool> finite { true };
    double sumSquares = 0.0;
    int64_t samplesWhileSaving = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (! finished.load())
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            finite = finite && Testing::allFinite (buffer);
            if (saving.load())
            {
                ++blocksWhileSaving;
                for (int i = 0; i < 512; ++i)
                    sumSquares += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                samplesWhileSaving += 512;
                if (pushed.load() && p->tapeCommands.numWaiting() > 0)
                    ++blocksCommandWaited;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    // Pushes Play once the save holds the tape: the lock stays taken for 20 ms on end, far longer than
    // any audio block holds it.
    std::thread desk ([&] {
        auto heldSince = juce::Time::getMillisecondCounterHiRes();
        while (saving.load())
        {
            if (p->tapeDeck.lock.tryEnter())
            {
                p->tapeDeck.lock.exit();
                heldSince = juce::Time::getMillisecondCounterHiRes();
            }
            else if (juce::Time::getMillisecondCounterHiRes() - heldSince > 20.0)
            {
                p->pushTapeCommand (Studio::TapeCommand::Play);
                pushed = true;
                return;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    const auto file = folder / "Full.wav";
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const bool saved = p->saveTape (file);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    saving = false;
    desk.join();
    const int waited = blocksCommandWaited.load();
    while (p->tapeDeck.displayTransport.load() != Studio::TransportState::Playing && juce::Time::getMillisecondCounterHiRes() - start < 30000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    finished = true;
    audio.join();

    ASSERT_TRUE (saved);
    std::printf ("full tape saved in %.2f s while %d blocks rendered\n", seconds, blocksWhileSaving.load());
    EXPECT_GT (blocksWhileSaving.load(), 3);
    EXPECT_TRUE (pushed.load());
    EXPECT_GT (waited, 0);                                  // the Play waited while the save held the tape
    EXPECT_EQ (p->tapeDeck.displayTransport.load(), Studio::TransportState::Playing); // and then acted
    EXPECT_TRUE (finite.load());
    const auto levelDuring = (float) std::sqrt (sumSquares / (double) std::max<int64_t> (1, samplesWhileSaving));
    EXPECT_GE (levelDuring, 0.5f * levelBefore);            // the live sources kept sounding

    const auto reader = readerFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, tapeFrames);
    juce::AudioBuffer<float> tail (4, 8);
    reader->read (&tail, 0, 8, tapeFrames - 8, true, true);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (tail.getSample (c, i) * 32767.0f, (float) sampleAt (*p, c, tapeFrames - 8 + i), 0.01f);
}

namespace
{
// A 1 s tape with three cue points and their labels, as the framework writes them.
juce::MemoryBlock tapeWithCueLabels()
{
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "3");
    metadata.set ("NumCueLabels", "3");
    for (int i = 0; i < 3; ++i)
    {
        metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("Cue" + juce::String (i) + "Offset", juce::String (i * 8000));
        metadata.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
        metadata.set ("CueLabel" + juce::String (i) + "Text", "Verse " + juce::String (i + 1));
    }
    juce::MemoryBlock block;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (block, false), 24000, 1, 16, metadata, 0));
    juce::AudioBuffer<float> audio (1, 24000);
    for (int i = 0; i < 24000; ++i)
        audio.setSample (0, i, 0.5f);
    writer->writeFromAudioSampleBuffer (audio, 0, 24000);
    writer.reset();
    return block;
}
} // namespace

// A download cut short anywhere: the import returns at once, with the frames that arrived or with the
// tape untouched when the samples had not begun. (The framework's reader never returned from most cuts
// through the cue labels.)
TEST (TapeFile, CutShortDownloadsLoadWhatArrived)
{
    Folder folder;
    StudioProcessor p;
    const auto whole = tapeWithCueLabels();
    const auto* bytes = static_cast<const char*> (whole.getData());
    // The cue points name the "data" chunk too; the chunk itself comes after them.
    const auto dataAt = (size_t) (std::find_end (bytes, bytes + whole.getSize(), "data", "data" + 4) - bytes) + 8;
    ASSERT_LT (dataAt, whole.getSize());

    const auto file = folder / "cut.wav";
    int loaded = 0;
    for (int k = 1; k <= 68; ++k)
    {
        const auto size = whole.getSize() * (size_t) k / 68;
        file.replaceWithData (bytes, size);
        p.newTape();
        recordPattern (p, 100);
        const bool ok = p.loadTape (file);
        EXPECT_EQ (ok, size >= dataAt) << size;
        if (ok)
        {
            ++loaded;
            EXPECT_EQ (p.tapeDeck.recordedLength.load(), (int64_t) std::min<size_t> (24000, (size - dataAt) / 2)) << size;
        }
        else
            EXPECT_EQ (p.tapeDeck.recordedLength.load(), 100) << size;
    }
    EXPECT_GT (loaded, 30);
}

// AddressSanitizer reserves terabytes of address space for itself, so a limit on it cannot hold there.
#if defined (__SANITIZE_ADDRESS__)
 #define Q580_ADDRESS_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define Q580_ADDRESS_SANITIZER 1
 #endif
#endif
#if JUCE_LINUX && ! defined (Q580_ADDRESS_SANITIZER)
namespace
{
// The process's address space now, in bytes.
size_t addressSpace()
{
    juce::StringArray fields;
    fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", "");
    return (size_t) fields[0].getLargeIntValue() * (size_t) sysconf (_SC_PAGESIZE);
}
} // namespace

// Hostile files cost no more than a few megabytes beyond the tape: with the address space limited to
// 16 MB above what the process already has, each one is refused or loaded without running out.
TEST (TapeFile, HostileFilesFitInAFewMegabytes)
{
    Folder folder;
    StudioProcessor p;
    auto write = [&] (const char* name, std::initializer_list<std::string> parts) {
        std::string all;
        for (const auto& part : parts)
            all += part;
        const auto f = folder / name;
        f.replaceWithData (all.data(), all.size());
        return f;
    };
    const std::string header ("RIFF\xff\xff\xff\xffWAVE", 12);
    const std::string fmt ("fmt \x10\0\0\0\1\0\1\0\xc0\x5d\0\0\x80\xbb\0\0\2\0\x10\0", 24);
    const std::string data ("data\x08\0\0\0\1\0\2\0\3\0\4\0", 16);
    const juce::File files[] = {
        write ("bext.wav", { header, fmt, data, std::string ("bext\xff\xff\xff\xff", 8), std::string (64, 'x') }),
        write ("smpl.wav", { header, fmt, std::string ("smpl\xff\xff\xff\xff", 8), std::string (64, 'x'), data }),
        write ("cue.wav", { header, fmt, std::string ("cue \x08\0\0\0\xff\xff\xff\x7f\0\0\0\0", 16), data }),
        write ("list.wav", { header, fmt, data, std::string ("LIST\xff\xff\xff\xffINFOINAM\xff\xff\xff\xff", 20), std::string (1000, 'y') }),
        write ("silence.wav", { header, fmt, std::string ("data\xf0\xff\xff\xff\1\0\2\0", 12) }),
    };

    // A load waits for the thread that makes the tape memory resident, and a forked child has no
    // such thread: let it finish here first (its pages are then resident in the child as well).
    p.waitForTapeMemory();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const rlim_t limit = addressSpace() + (16u << 20);
        const rlimit rl { limit, limit };
        setrlimit (RLIMIT_AS, &rl);
        int loaded = 0;
        for (const auto& f : files)
            loaded += p.loadTape (f) ? 1 : 0;
        _exit (loaded);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFEXITED (status)) << "the child died: signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 4); // all but the one whose samples the smpl chunk hides
}
#endif

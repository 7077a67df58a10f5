#include "TestHelpers.h"
#include "tape/WavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
// A RIFF WAVE file built chunk by chunk, for the layouts other programs and damaged files have.
struct Riff
{
    Riff() { out.write ("RIFF\0\0\0\0WAVE", 12); }

    // A chunk with its body; its size field says `claimed` when given, and an odd body gets its pad
    // byte unless `pad` is false.
    Riff& rawChunk (const char* id, const void* body, size_t size, std::optional<uint32_t> claimed = {}, bool pad = true)
    {
        out.write (id, 4);
        out.writeInt ((int) claimed.value_or ((uint32_t) size));
        out.write (body, size);
        if (pad && (size & 1) != 0)
            out.writeByte (0);
        return *this;
    }
    Riff& chunk (const char* id, const std::string& body, std::optional<uint32_t> claimed = {}, bool pad = true)
    {
        return rawChunk (id, body.data(), body.size(), claimed, pad);
    }

    Riff& fmt (int tag, int channels, int bits)
    {
        juce::MemoryOutputStream f;
        f.writeShort ((short) tag);
        f.writeShort ((short) channels);
        f.writeInt (24000);
        f.writeInt ((int) (uint32_t) (24000LL * channels * bits / 8)); // the byte rate, which the reader ignores
        f.writeShort ((short) (channels * bits / 8));
        f.writeShort ((short) bits);
        return rawChunk ("fmt ", f.getData(), f.getDataSize());
    }

    // The extensible header around the plain format `tag`.
    Riff& extensible (int tag, int channels, int bits, int validBits)
    {
        juce::MemoryOutputStream f;
        f.writeShort ((short) 0xfffe);
        f.writeShort ((short) channels);
        f.writeInt (24000);
        f.writeInt ((int) (uint32_t) (24000LL * channels * bits / 8)); // the byte rate, which the reader ignores
        f.writeShort ((short) (channels * bits / 8));
        f.writeShort ((short) bits);
        f.writeShort (22);
        f.writeShort ((short) validBits);
        f.writeInt (3);
        f.writeShort ((short) tag);
        f.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
        return rawChunk ("fmt ", f.getData(), f.getDataSize());
    }

    // The LIST/INFO chunk with the given items, each with its zero byte.
    Riff& info (const std::vector<std::pair<const char*, std::string>>& items, bool pad = true)
    {
        Riff list;
        list.out.reset();
        list.out.write ("INFO", 4);
        for (const auto& [id, text] : items)
            list.chunk (id, std::string (text).append (1, '\0'), {}, pad);
        return rawChunk ("LIST", list.out.getData(), list.out.getDataSize());
    }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryBlock b (out.getData(), out.getDataSize());
        const auto riffSize = (uint32_t) b.getSize() - 8;
        std::memcpy (static_cast<char*> (b.getData()) + 4, &riffSize, 4);
        return b;
    }

    juce::MemoryOutputStream out;
};

std::string int16Frames (std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
    {
        s += (char) (v & 0xff);
        s += (char) ((v >> 8) & 0xff);
    }
    return s;
}

struct Read
{
    bool valid = false;
    int channels = 0;
    int64_t frames = 0;
    std::vector<std::vector<float>> samples; // the first two channels
    juce::StringPairArray texts;
};

Read readAll (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    Studio::WavReader reader (in);
    Read r;
    r.valid = reader.isValid();
    r.channels = reader.numChannels();
    r.frames = reader.lengthInFrames();
    r.texts = reader.metadata();
    if (! r.valid)
        return r;
    r.samples.assign (2, std::vector<float> ((size_t) r.frames + 1, -9.0f));
    float* dest[] = { r.samples[0].data(), r.samples[1].data() };
    EXPECT_EQ (reader.read (dest, 2, (int) r.frames + 5), r.frames);
    return r;
}

} // namespace

// Every sample format the import takes, plain and in the extensible header, decodes to the same
// levels the framework's reader gives.
TEST (WavReader, ReadsEverySampleFormatItTakes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        float first, second;
    };
    const float f32[] = { 0.5f, -0.25f };
    const double f64[] = { -0.75, 3.0e300 };
    const int32_t i32[] = { 1 << 30, -(1 << 30) };
    const uint8_t i24[] = { 0x00, 0x00, 0x40, 0x00, 0x00, 0xe0 }; // 0.5, -0.25
    const uint8_t u8[] = { 192, 0 };

    std::vector<Case> cases;
    cases.push_back ({ "8-bit", Riff().fmt (1, 1, 8).rawChunk ("data", u8, 2).bytes(), 0.5f, -1.0f });
    cases.push_back ({ "16-bit", Riff().fmt (1, 1, 16).chunk ("data", int16Frames ({ 16384, -32768 })).bytes(), 0.5f, -1.0f });
    cases.push_back ({ "24-bit", Riff().fmt (1, 1, 24).rawChunk ("data", i24, 6).bytes(), 0.5f, -0.25f });
    cases.push_back ({ "32-bit", Riff().fmt (1, 1, 32).rawChunk ("data", i32, 8).bytes(), 0.5f, -0.5f });
    cases.push_back ({ "32-bit float", Riff().fmt (3, 1, 32).rawChunk ("data", f32, 8).bytes(), 0.5f, -0.25f });
    cases.push_back ({ "64-bit float", Riff().fmt (3, 1, 64).rawChunk ("data", f64, 16).bytes(), -0.75f, 2.0f });
    cases.push_back ({ "extensible 24 in 32", Riff().extensible (1, 1, 32, 24).rawChunk ("data", i32, 8).bytes(), 0.5f, -0.5f });
    cases.push_back ({ "extensible float", Riff().extensible (3, 1, 32, 32).rawChunk ("data", f32, 8).bytes(), 0.5f, -0.25f });
    cases.push_back ({ "data before fmt", Riff().chunk ("data", int16Frames ({ 16384, -32768 })).fmt (1, 1, 16).bytes(), 0.5f, -1.0f });

    for (auto& c : cases)
    {
        const auto r = readAll (c.bytes);
        ASSERT_TRUE (r.valid) << c.name;
        EXPECT_EQ (r.frames, 2) << c.name;
        EXPECT_EQ (r.samples[0][0], c.first) << c.name;
        EXPECT_EQ (r.samples[0][1], c.second) << c.name;
        EXPECT_EQ (r.samples[1][0], -9.0f) << c.name; // a mono file leaves the second channel alone
    }
}

// The framework's writer and this reader agree on every frame and on the texts.
TEST (WavReader, ReadsWhatTheFrameworkWrites)
{
    juce::MemoryBlock block;
    juce::StringPairArray metadata;
    metadata.set ("INAM", juce::String::fromUTF8 ("Caf\xc3\xa9 take"));
    metadata.set ("CMNT", "Q580 Studio track sheet\n1: Bass");
    metadata.set ("NumCuePoints", "1");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "10");
    {
        auto* out = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 24000, 3, 24, metadata, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> audio (3, 1000);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 1000; ++i)
                audio.setSample (c, i, (float) std::sin (0.01 * i + c));
        writer->writeFromAudioSampleBuffer (audio, 0, 1000);
    }
    const auto r = readAll (block);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.channels, 3);
    EXPECT_EQ (r.frames, 1000);
    EXPECT_EQ (r.texts.getValue ("INAM", {}), metadata["INAM"]);
    EXPECT_EQ (r.texts.getValue ("CMNT", {}), metadata["CMNT"]);
    EXPECT_EQ (r.texts.size(), 2);

    std::unique_ptr<juce::AudioFormatReader> theirs (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (block, false), true));
    juce::AudioBuffer<float> expected (2, 1000);
    theirs->read (&expected, 0, 1000, 0, true, true);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ (r.samples[0][(size_t) i], expected.getSample (0, i)) << i;
        EXPECT_EQ (r.samples[1][(size_t) i], expected.getSample (1, i)) << i;
    }
}

// Chunk layouts from other programs: pad bytes, odd sizes without them, unknown chunks, texts in
// another code page.
TEST (WavReader, WalksChunkLayoutsOfOtherPrograms)
{
    const auto data = int16Frames ({ 100, 200, 300 });
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "pad bytes", Riff().chunk ("bext", "odd").fmt (1, 1, 16).info ({ { "INAM", "Title" }, { "CMNT", "Note" } }).chunk ("data", data).bytes() },
        { "odd sizes without pad bytes",
          Riff().chunk ("junk", "odd", {}, false).fmt (1, 1, 16).info ({ { "INAM", "Title" }, { "CMNT", "Note" } }, false).chunk ("data", data).bytes() },
        { "texts after the data",
          Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("smpl", std::string (36, '\0')).info ({ { "ICMT", "x" }, { "INAM", "Title" }, { "CMNT", "Note" } }).bytes() },
    };
    for (const auto& [name, bytes] : cases)
    {
        const auto r = readAll (bytes);
        ASSERT_TRUE (r.valid) << name;
        EXPECT_EQ (r.frames, 3) << name;
        EXPECT_EQ (r.samples[0][2], 300.0f / 32768.0f) << name;
        EXPECT_EQ (r.texts.getValue ("INAM", {}), "Title") << name;
        EXPECT_EQ (r.texts.getValue ("CMNT", {}), "Note") << name;
    }

    // Not UTF-8: one character per byte.
    const auto latin = readAll (Riff().fmt (1, 1, 16).info ({ { "INAM", "Caf\xe9" } }).chunk ("data", data).bytes());
    EXPECT_EQ (latin.texts.getValue ("INAM", {}), juce::String::fromUTF8 ("Caf\xc3\xa9"));
}

// Files cut short or lying about their sizes load what is really there; what the tape cannot take is
// refused. Each of these hung, crashed or loaded silence with the framework's reader.
TEST (WavReader, BoundsEveryClaimByWhatTheFileHolds)
{
    const auto data = int16Frames ({ 1, 2, 3, 4, 5 });
    const uint32_t huge = 0xffffffffu;
    std::string cueCount (4, '\xff');
    std::string manyChunks;
    for (int i = 0; i < 500000; ++i)
        manyChunks += std::string ("JUNK\0\0\0\0", 8);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int64_t frames; // -1: refused
    };
    auto cut = [] (juce::MemoryBlock b, size_t size) { b.setSize (size); return b; };
    const auto whole = Riff().fmt (1, 2, 16).chunk ("data", int16Frames ({ 1, 2, 3, 4, 5, 6, 7, 8 })).bytes();
    Riff adtlShort; // 60 bytes: the label's text is cut off
    adtlShort.fmt (1, 1, 16).out.write ("LIST\x40\0\0\0adtllabl\x20\0\0\0\1\0\0\0", 24);
    auto manyBytes = Riff().fmt (1, 1, 16).bytes();
    manyBytes.append (manyChunks.data(), manyChunks.size());
    manyBytes.append ("data\2\0\0\0\1\0", 10);

    const Case cases[] = {
        { "data size 0xFFFFFFF0", Riff().fmt (1, 1, 16).chunk ("data", data, 0xfffffff0u).bytes(), 5 },
        { "a recording cut in its third frame", cut (whole, whole.getSize() - 6), 2 },
        { "a recording cut inside its size field", cut (whole, 12 + 24 + 6), -1 },
        { "bext of 4 GiB", Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("bext", "x", huge).bytes(), 5 },
        { "smpl of 4 GiB before the data", Riff().fmt (1, 1, 16).chunk ("smpl", "x", huge).chunk ("data", data).bytes(), -1 },
        { "inst of 4 GiB", Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("inst", "x", huge).bytes(), 5 },
        { "cue of 4 GiB", Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("cue ", "x", huge).bytes(), 5 },
        { "a cue count of four billion", Riff().fmt (1, 1, 16).chunk ("cue ", cueCount).chunk ("data", data).bytes(), 5 },
        { "a smpl loop count of four billion", Riff().fmt (1, 1, 16).chunk ("smpl", std::string (28, '\0') + cueCount + std::string (4, '\0')).chunk ("data", data).bytes(), 5 },
        { "a LIST/adtl cut short (60 bytes)", adtlShort.bytes(), -1 },
        { "a LIST/INFO claiming 4 GiB", Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("LIST", "INFOINAM\xff\xff\xff\xffhello", huge).bytes(), 5 },
        { "500,000 small chunks", manyBytes, -1 },
        { "RF64", [&] { auto b = Riff().fmt (1, 1, 16).chunk ("data", data).bytes(); std::memcpy (b.getData(), "RF64", 4); return b; }(), -1 },
        { "compressed (ADPCM)", Riff().fmt (2, 1, 4).chunk ("data", data).bytes(), -1 },
        { "a bit depth of 100", Riff().fmt (1, 1, 100).chunk ("data", data).bytes(), -1 },
        { "20-bit", Riff().fmt (1, 1, 20).chunk ("data", data).bytes(), -1 },
        { "0 channels", Riff().fmt (1, 0, 16).chunk ("data", data).bytes(), -1 },
        { "fmt of 14 bytes", Riff().chunk ("fmt ", std::string (14, '\1')).chunk ("data", data).bytes(), -1 },
        { "fmt cut short by the file's end", cut (Riff().fmt (1, 1, 16).bytes(), 12 + 8 + 10), -1 },
        { "extensible of another sub-format", [] { auto b = Riff().extensible (1, 1, 16, 16).chunk ("data", "\1\0", {}).bytes(); static_cast<char*> (b.getData())[12 + 8 + 30] = 1; return b; }(), -1 },
        { "no data", Riff().fmt (1, 1, 16).bytes(), -1 },
        { "no fmt", Riff().chunk ("data", data).bytes(), -1 },
        { "nothing after the header", Riff().bytes(), -1 },
    };
    for (const auto& c : cases)
    {
        const auto r = readAll (c.bytes);
        EXPECT_EQ (r.valid, c.frames >= 0) << c.name;
        if (c.frames >= 0)
        {
            EXPECT_EQ (r.frames, c.frames) << c.name;
        }
    }
}

// The frame of 65535 channels: one frame is read whole and its first channels kept.
TEST (WavReader, TakesTheFirstChannelsOfAnyWidth)
{
    std::string frame (65535 * 2, '\0');
    frame[0] = 10;
    frame[2] = 20;
    const auto r = readAll (Riff().fmt (1, 65535, 16).chunk ("data", frame + frame).bytes());
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.channels, 65535);
    EXPECT_EQ (r.frames, 2);
    EXPECT_EQ (r.samples[0][1], 10.0f / 32768.0f);
    EXPECT_EQ (r.samples[1][1], 20.0f / 32768.0f);
}

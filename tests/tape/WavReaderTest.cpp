#include "TestHelpers.h"
#include "tape/WavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

    // An RF64 file: "RF64", a RIFF size of 0xFFFFFFFF, and first a "ds64" chunk that gives the
    // samples' size, `dataSize` (the "data" chunk's own size field then says what the caller gives).
    explicit Riff (uint64_t dataSize) : isRf64 (true)
    {
        out.write ("RF64\xff\xff\xff\xffWAVE", 12);
        juce::MemoryOutputStream ds64;
        ds64.writeInt64 (0); // the RIFF size, set by bytes()
        ds64.writeInt64 ((juce::int64) dataSize);
        ds64.writeInt64 (0); // the sample count
        ds64.writeInt (0);   // no table of other sizes
        rawChunk ("ds64", ds64.getData(), ds64.getDataSize());
    }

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

    // The extensible header around the plain format `tag`, with the standard sub-format GUID's tail
    // unless another is given, and the extension's size (cbSize) 22 unless another is given.
    Riff& extensible (int tag, int channels, int bits, int validBits,
                      const char* guidTail = "\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", int cbSize = 22)
    {
        juce::MemoryOutputStream f;
        f.writeShort ((short) 0xfffe);
        f.writeShort ((short) channels);
        f.writeInt (24000);
        f.writeInt ((int) (uint32_t) (24000LL * channels * bits / 8)); // the byte rate, which the reader ignores
        f.writeShort ((short) (channels * bits / 8));
        f.writeShort ((short) bits);
        f.writeShort ((short) cbSize);
        f.writeShort ((short) validBits);
        f.writeInt (3);
        f.writeShort ((short) tag);
        f.write ("\0\0", 2);
        f.write (guidTail, 12);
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
        const auto riffSize = isRf64 ? 0xffffffffu : (uint32_t) b.getSize() - 8;
        std::memcpy (static_cast<char*> (b.getData()) + 4, &riffSize, 4);
        if (isRf64)
        {
            const auto rf64Size = (uint64_t) b.getSize() - 8;
            std::memcpy (static_cast<char*> (b.getData()) + 20, &rf64Size, 8);
        }
        return b;
    }

    juce::MemoryOutputStream out;
    bool isRf64 = false;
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

// A text is UTF-8 only when it is strictly so; an overlong form or an encoded surrogate (which the
// framework's shape check lets through) makes the whole text one character per byte.
TEST (WavReader, TakesATextAsUtf8OnlyWhenItIsStrictlyUtf8)
{
    const struct
    {
        const char* name;
        std::string bytes;
        const char* expectedUtf8;
    } cases[] = {
        { "two- and three-byte characters", "Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac" },
        { "a four-byte character and U+FFFD", "\xf0\x9f\x8e\xb8\xef\xbf\xbd", "\xf0\x9f\x8e\xb8\xef\xbf\xbd" },
        { "one byte a character", "Caf\xe9", "Caf\xc3\xa9" },
        { "an overlong slash", "a\xc0\xaf", "a\xc3\x80\xc2\xaf" },
        { "a lone high surrogate", "a\xed\xa0\x80", "a\xc3\xad\xc2\xa0\xc2\x80" },
        { "a surrogate pair", "\xed\xa0\xbd\xed\xb2\xa9", "\xc3\xad\xc2\xa0\xc2\xbd\xc3\xad\xc2\xb2\xc2\xa9" },
        { "a three-byte overlong", "\xe0\x80\xaf", "\xc3\xa0\xc2\x80\xc2\xaf" },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80" },
    };
    const auto data = int16Frames ({ 1 });
    for (const auto& c : cases)
    {
        const auto r = readAll (Riff().fmt (1, 1, 16).info ({ { "INAM", c.bytes }, { "CMNT", c.bytes } }).chunk ("data", data).bytes());
        EXPECT_EQ (r.texts.getValue ("INAM", {}), juce::String::fromUTF8 (c.expectedUtf8)) << c.name;
        EXPECT_EQ (r.texts.getValue ("CMNT", {}), juce::String::fromUTF8 (c.expectedUtf8)) << c.name;
    }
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
        { "500,000 small chunks before the data", manyBytes, 1 },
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

namespace
{
// What the framework's reader makes of the same bytes: the first channel's levels, or nothing when it
// refuses them.
std::optional<std::vector<float>> frameworkLevels (const juce::MemoryBlock& bytes)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr)
        return std::nullopt;
    juce::AudioBuffer<float> levels (1, (int) reader->lengthInSamples);
    reader->read (&levels, 0, levels.getNumSamples(), 0, true, false);
    return std::vector<float> (levels.getReadPointer (0), levels.getReadPointer (0) + levels.getNumSamples());
}

// A plain "fmt " chunk of 18 bytes: the 16 of PCM and an extension size (cbSize) of 0.
std::string plainFormatWithCbSize (int channels, int bits)
{
    juce::MemoryOutputStream f;
    f.writeShort (1);
    f.writeShort ((short) channels);
    f.writeInt (24000);
    f.writeInt (24000 * channels * bits / 8);
    f.writeShort ((short) (channels * bits / 8));
    f.writeShort ((short) bits);
    f.writeShort (0);
    return std::string (static_cast<const char*> (f.getData()), f.getDataSize());
}

// An INFO item: its id, its size and its body, unpadded.
std::string infoItem (const char* id, const std::string& body)
{
    std::string item (id, 4);
    const auto size = (uint32_t) body.size();
    item.append (reinterpret_cast<const char*> (&size), 4);
    return item + body;
}
} // namespace

// Files the framework's reader takes that the tape once refused: RF64, the extensible header with any
// integer or float sub-format (the ambisonic ones too) or an extension size of 0, and a plain header
// with an extension size field. Each gives the levels the framework reads (where it reads them) and
// keeps its title, which follows the samples.
TEST (WavReader, TakesTheLayoutsTheFrameworkReaderTakes)
{
    const auto data = int16Frames ({ 16384, -32768, 1234 });
    const std::vector<float> dataLevels { 0.5f, -1.0f, 1234.0f / 32768.0f };
    const float f32[] = { 0.5f, -0.25f, 0.125f };
    const std::string floats (reinterpret_cast<const char*> (f32), sizeof (f32));
    const std::vector<float> floatLevels (std::begin (f32), std::end (f32));
    const uint8_t u8[] = { 192, 0, 128 };
    const char* standard = "\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    const char* ambisonic = "\x21\x07\xd3\x11\x86\x44\xc8\xc1\xca\x00\x00\x00";
    const std::vector<std::pair<const char*, std::string>> title { { "INAM", "Wide take" } };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        std::vector<float> levels;
    };
    const Case cases[] = {
        { "RF64, the data's size only in ds64",
          Riff ((uint64_t) data.size()).fmt (1, 1, 16).chunk ("data", data, 0xffffffffu).info (title).bytes(), dataLevels },
        { "RF64, the data's size in both", Riff ((uint64_t) data.size()).fmt (1, 1, 16).chunk ("data", data).info (title).bytes(), dataLevels },
        { "RF64 of 24-bit stereo", Riff (12).fmt (1, 2, 24).rawChunk ("data", "\0\0\x40\0\0\xc0\0\0\x20\0\0\xe0", 12, 0xffffffffu).info (title).bytes(),
          { 0.5f, 0.25f } },
        { "extensible 16-bit, cbSize 0", Riff().extensible (1, 1, 16, 16, standard, 0).chunk ("data", data).info (title).bytes(), dataLevels },
        { "extensible float, cbSize 0", Riff().extensible (3, 1, 32, 32, standard, 0).chunk ("data", floats).info (title).bytes(), floatLevels },
        { "extensible 8-bit", Riff().extensible (1, 1, 8, 8).rawChunk ("data", u8, 3).info (title).bytes(), { 0.5f, -1.0f, 0.0f } },
        { "extensible 20 bits in 24", Riff().extensible (1, 1, 24, 20).rawChunk ("data", "\0\0\x40\0\0\xc0\0\0\0", 9).info (title).bytes(),
          { 0.5f, -0.5f, 0.0f } },
        { "ambisonic B-format, integer", Riff().extensible (1, 1, 16, 16, ambisonic).chunk ("data", data).info (title).bytes(), dataLevels },
        { "ambisonic B-format, float", Riff().extensible (3, 1, 32, 32, ambisonic).chunk ("data", floats).info (title).bytes(), floatLevels },
        { "plain 16-bit with cbSize 0", Riff().chunk ("fmt ", plainFormatWithCbSize (1, 16)).chunk ("data", data).info (title).bytes(), dataLevels },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = readAll (c.bytes);
        ASSERT_TRUE (r.valid);
        ASSERT_EQ (r.frames, (int64_t) c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ (r.samples[0][i], c.levels[i]) << i;
        EXPECT_EQ (r.texts.getValue ("INAM", {}), "Wide take");

        // The framework reads all but the ambisonic float form; where it reads, it reads the same.
        if (const auto theirs = frameworkLevels (c.bytes))
        {
            ASSERT_EQ (theirs->size(), c.levels.size());
            for (size_t i = 0; i < c.levels.size(); ++i)
                EXPECT_EQ (r.samples[0][i], (*theirs)[i]) << i;
        }
        else
            EXPECT_EQ (juce::String (c.name), "ambisonic B-format, float");
    }

    // What the framework refuses stays refused: RF64 without its "ds64", a sub-format of another kind.
    auto noDs64 = Riff().fmt (1, 1, 16).chunk ("data", data).bytes();
    std::memcpy (noDs64.getData(), "RF64", 4);
    EXPECT_FALSE (readAll (noDs64).valid);
    EXPECT_FALSE (readAll (Riff().extensible (2, 1, 16, 16, ambisonic).chunk ("data", data).bytes()).valid);
    // A "ds64" claiming more samples than the file holds: what it holds.
    EXPECT_EQ (readAll (Riff (1ull << 40).fmt (1, 1, 16).chunk ("data", data, 0xffffffffu).bytes()).frames, 3);
}

// An odd-sized chunk's pad byte, zero, printable or left out: the texts after it are found each time,
// in the INFO list and at the top.
TEST (WavReader, FindsTheTitleAfterAnyPadByte)
{
    const auto data = int16Frames ({ 7, 8 });
    const std::string title65 (64, 'T');
    for (const auto& pad : { std::string (1, '\0'), std::string (" "), std::string ("x"), std::string ("~"), std::string() })
    {
        SCOPED_TRACE ("pad byte " + juce::String::toHexString ((int) (pad.empty() ? -1 : (unsigned char) pad[0])).toStdString());
        const auto list = "INFO" + infoItem ("ISFT", std::string ("Lame\0", 5)) + pad + infoItem ("INAM", title65 + '\0') + pad
                          + infoItem ("CMNT", std::string ("Note\0", 5)) + pad;
        Riff top;
        top.rawChunk ("junk", "odd", 3, {}, false).out.write (pad.data(), pad.size());
        const auto r = readAll (top.fmt (1, 1, 16).chunk ("data", data).chunk ("LIST", list).bytes());
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.frames, 2);
        EXPECT_EQ (r.texts.getValue ("INAM", {}), juce::String (title65));
        EXPECT_EQ (r.texts.getValue ("CMNT", {}), "Note");
    }

    // Ids in lower case, which the framework's reader takes too.
    const auto lower = Riff().fmt (1, 1, 16).chunk ("data", data).chunk ("LIST", "info" + infoItem ("inam", std::string ("Low\0", 4))).bytes();
    EXPECT_EQ (readAll (lower).texts.getValue ("INAM", {}), "Low");
    std::unique_ptr<juce::AudioFormatReader> theirs (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (lower, false), true));
    ASSERT_NE (theirs, nullptr);
    EXPECT_EQ (theirs->metadataValues.getValue ("INAM", {}), "Low");
}

// A text longer than the reader takes is cut after its last whole character, whatever the width of
// the character the cut falls in, and stays UTF-8 (not read as one character per byte). So is one that
// the file's end cuts off.
TEST (WavReader, CutsALongTextOnACharacterBoundary)
{
    const auto data = int16Frames ({ 1 });
    for (const std::string filler : { "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb8" })
        for (size_t prefix = 0; prefix < 4; ++prefix)
        {
            SCOPED_TRACE (std::to_string (filler.size()) + "-byte characters after " + std::to_string (prefix) + " letters");
            std::string text (prefix, 'a');
            while (text.size() < (size_t) Studio::WavReader::maxTextBytes + 8)
                text += filler;
            const auto kept = prefix + (Studio::WavReader::maxTextBytes - prefix) / filler.size() * filler.size();
            const auto expected = juce::String::fromUTF8 (text.data(), (int) kept);

            const auto r = readAll (Riff().fmt (1, 1, 16).chunk ("data", data).info ({ { "INAM", text } }).bytes());
            EXPECT_EQ (r.texts.getValue ("INAM", {}), expected);

            // The file ends inside the title.
            Riff cut;
            cut.fmt (1, 1, 16).chunk ("data", data).out.write ("LIST\xff\xff\x00\x00INFOINAM\xff\xff\x00\x00", 20);
            cut.out.write (text.data(), 101);
            EXPECT_EQ (readAll (cut.bytes()).texts.getValue ("INAM", {}),
                       juce::String::fromUTF8 (text.data(), (int) (prefix + (101 - prefix) / filler.size() * filler.size())));
        }
}

// Chunks after the samples are walked only for the texts: a title behind a hundred of them is found,
// one behind more than the bound is not looked for, and the file loads either way.
TEST (WavReader, LooksForTextsOnlyAsFarAsTheBound)
{
    const auto data = int16Frames ({ 1, 2, 3 });
    for (const int chunks : { 100, Studio::WavReader::maxChunksAfterData - 10, Studio::WavReader::maxChunksAfterData + 10, 300000 })
    {
        SCOPED_TRACE (chunks);
        Riff riff;
        riff.fmt (1, 1, 16).chunk ("data", data);
        for (int i = 0; i < chunks; ++i)
            riff.out.write ("JUNK\0\0\0\0", 8);
        const auto r = readAll (riff.info ({ { "INAM", "Far" }, { "CMNT", "Away" } }).bytes());
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (r.frames, 3);
        const bool within = chunks < Studio::WavReader::maxChunksAfterData;
        EXPECT_EQ (r.texts.getValue ("INAM", {}), within ? "Far" : "");
        EXPECT_EQ (r.texts.getValue ("CMNT", {}), within ? "Away" : "");
    }
}

#if JUCE_LINUX
// Files of 4 GiB that hold no tape, made sparse so that they cost no disk: the walk stops at its
// budget, long before their end, and refuses them at once, as a load from the file itself; a tape
// followed by as much nothing still loads.
TEST (WavReader, RefusesALargeFileWithNoTapeInItQuickly)
{
    const Testing::TempFolder temp ("wav-reader-");
    const auto sparse = [&temp] (const char* name, const juce::MemoryBlock& start)
    {
        const auto file = temp.dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (start.getData(), start.getSize()));
        EXPECT_EQ (truncate (file.getFullPathName().toRawUTF8(), 4LL << 30), 0);
        return file;
    };
    const auto data = int16Frames ({ 1, 2, 3 });
    const struct
    {
        juce::File file;
        bool valid;
    } cases[] = {
        { sparse ("nothing", Riff().bytes()), false },
        { sparse ("format only", Riff().fmt (1, 1, 16).bytes()), false },
        { sparse ("a list of nothing", Riff().chunk ("LIST", "INFO", 0xfffffff0u).bytes()), false },
        { sparse ("a tape, then nothing", Riff().fmt (1, 1, 16).chunk ("data", data).bytes()), true },
    };
    for (const auto& c : cases)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::FileInputStream stream (c.file);
        ASSERT_TRUE (stream.openedOk());
        const Studio::WavReader reader (stream);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_EQ (reader.isValid(), c.valid) << c.file.getFileName();
        EXPECT_LT (ms, 2000.0) << c.file.getFileName();
    }
}
#endif

#include "tape/WavReader.h"

#include "processor/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr int bufferBytes = 256 * 1024;      // one pass of sample data; a wider frame gets a buffer of its own size
// Chunk headers and texts are read through this, not one by one from the file. It is small, as a
// chunk's header far from the last one costs a whole block of the walk's budget.
constexpr int headerBufferBytes = 4096;

uint32_t fourCC (const char* id) { return juce::ByteOrder::littleEndianInt (id); }

const uint32_t riffId = fourCC ("RIFF");
const uint32_t rf64Id = fourCC ("RF64");
const uint32_t waveId = fourCC ("WAVE");
const uint32_t ds64Id = fourCC ("ds64");
const uint32_t fmtId = fourCC ("fmt ");
const uint32_t dataId = fourCC ("data");
const uint32_t listId = fourCC ("LIST");
const uint32_t infoId = fourCC ("INFO");
const uint32_t titleId = fourCC ("INAM");
const uint32_t commentId = fourCC ("CMNT");

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;

// The extensible header's sub-formats the framework's reader takes (the ambisonic B-format's float
// form too), each with the plain format it stores samples as.
struct SubFormat
{
    unsigned char guid[16];
    int format;
};
constexpr SubFormat subFormats[] = {
    { { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 }, formatPcm },
    { { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 }, formatFloat },
    { { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 }, formatPcm },
    { { 0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 }, formatFloat },
};

uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t u32 (const unsigned char* p) { return juce::ByteOrder::littleEndianInt (p); }
uint64_t u64 (const unsigned char* p) { return juce::ByteOrder::littleEndianInt64 (p); }

// A chunk or text id as the framework's reader compares INFO items: letters in either case.
uint32_t upperCaseId (const unsigned char* id)
{
    unsigned char upper[4];
    std::transform (id, id + 4, upper, [] (unsigned char c) { return (unsigned char) (c >= 'a' && c <= 'z' ? c - 32 : c); });
    return u32 (upper);
}

// A stream read through another, counting what is taken from it.
class CountingStream final : public juce::InputStream
{
public:
    CountingStream (juce::InputStream& s, int64_t& count) : source (s), bytesRead (count) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }
    int read (void* dest, int numBytes) override
    {
        const int got = source.read (dest, numBytes);
        bytesRead += std::max (0, got);
        return got;
    }

private:
    juce::InputStream& source;
    int64_t& bytesRead;
};

bool readAt (juce::InputStream& stream, int64_t position, void* dest, int numBytes)
{
    return stream.setPosition (position) && stream.read (dest, numBytes) == numBytes;
}

// Whether a chunk header plausibly starts at `position`: a printable id, and a body that fits before
// `end` (or the samples, which a recording cut short leaves claiming more).
bool looksLikeChunkAt (juce::InputStream& stream, int64_t position, int64_t end)
{
    unsigned char header[8];
    if (position + 8 > end || ! readAt (stream, position, header, 8))
        return false;
    const bool printable = std::all_of (header, header + 4, [] (unsigned char c) { return c >= 0x20 && c <= 0x7e; });
    return printable && ((int64_t) u32 (header + 4) <= end - (position + 8) || u32 (header) == dataId);
}

// Where the chunk after one of `size` bytes at `body` starts. An odd-sized chunk is followed by a pad
// byte, as a rule zero. Some writers pad with a printable byte and some leave the pad out: so a byte
// that is not zero is taken as padding only when a chunk header plausibly follows it.
int64_t nextChunk (juce::InputStream& stream, int64_t body, int64_t size, int64_t end)
{
    const auto unpadded = body + size;
    if ((size & 1) == 0)
        return unpadded;
    char pad = 0;
    if (unpadded >= end || ! readAt (stream, unpadded, &pad, 1) || pad == 0 || looksLikeChunkAt (stream, unpadded + 1, end))
        return unpadded + 1;
    return unpadded;
}

// How many of a text's first `length` bytes end on a character boundary: a UTF-8 sequence the cut
// went through is left out whole.
int wholeCharacters (const char* bytes, int length)
{
    int lead = length;
    while (lead > 0 && length - lead < 4)
    {
        const auto c = (unsigned char) bytes[--lead];
        if ((c & 0xc0) != 0x80)
        {
            const int needed = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
            return lead + needed > length ? lead : length;
        }
    }
    return length;
}

// A text item up to its first zero byte: UTF-8 when it is valid UTF-8 (as this program writes it),
// otherwise one character per byte, as older programs write their own code page. Valid means strictly
// so, as the sheet's texts are read afterwards: an overlong form or an encoded surrogate makes the
// whole item one character per byte. A text longer than what was read (`cut`) ends at the last whole
// character read.
juce::String textOf (const char* bytes, int size, bool cut)
{
    const auto* zero = std::find (bytes, bytes + size, '\0');
    const auto length = (int) (zero - bytes);
    const auto utf8Length = cut && zero == bytes + size ? wholeCharacters (bytes, length) : length;
    if (Studio::CharacterReader::isValid (bytes, (size_t) utf8Length))
        return juce::String::fromUTF8 (bytes, utf8Length);

    std::string utf8;
    utf8.reserve ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        if (c < 0x80)
            utf8 += (char) c;
        else
        {
            utf8 += (char) (0xc0 | (c >> 6));
            utf8 += (char) (0x80 | (c & 0x3f));
        }
    }
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}
} // namespace

Studio::WavReader::WavReader (juce::InputStream& source) : in (source)
{
    streamEnd = std::max<int64_t> (0, in.getTotalLength());
    CountingStream counted (in, bytesWalked);
    juce::BufferedInputStream headers (counted, headerBufferBytes);
    valid = walkChunks (headers);
}

bool Studio::WavReader::walkChunks (juce::InputStream& headers)
{
    unsigned char header[12];
    if (! readAt (headers, 0, header, 12) || u32 (header + 8) != waveId)
        return false;
    const bool rf64 = u32 (header) == rf64Id;
    if (! rf64 && u32 (header) != riffId)
        return false; // big-endian files among them

    // The RIFF size is not trusted: writers cut short or streaming leave it wrong, so the walk goes
    // to the stream's end. An RF64 file gives the sizes that do not fit in 32 bits in its "ds64"
    // chunk, which comes first: the RIFF size, then the samples' size.
    int64_t pos = 12;
    uint64_t rf64DataBytes = 0;
    if (rf64)
    {
        unsigned char ds64[24];
        if (! readAt (headers, pos, ds64, 24) || u32 (ds64) != ds64Id || u32 (ds64 + 4) < 28)
            return false;
        rf64DataBytes = u64 (ds64 + 16);
        pos = nextChunk (headers, pos + 8, u32 (ds64 + 4), streamEnd);
    }

    while (pos + 8 <= streamEnd && anotherHeader())
    {
        unsigned char chunk[8];
        if (! readAt (headers, pos, chunk, 8))
            return false;
        const auto id = u32 (chunk);
        int64_t size = u32 (chunk + 4);
        const auto body = pos + 8;
        const auto available = streamEnd - body;

        if (id == fmtId && ! haveFormat)
        {
            if (size < 16 || size > available || ! readFormat (headers, body, (uint32_t) size))
                return false;
        }
        else if (id == dataId && ! haveData)
        {
            if (rf64 && rf64DataBytes > 0)
                size = (int64_t) std::min<uint64_t> (rf64DataBytes, (uint64_t) std::numeric_limits<int64_t>::max() / 2);
            // A chunk that claims more than the stream holds is read to the stream's end.
            haveData = true;
            dataStart = body;
            dataBytes = std::min (size, available);
        }
        else if (id == listId)
            readList (headers, body, body + std::min (size, available));

        pos = nextChunk (headers, body, size, streamEnd);
    }
    if (! haveFormat || ! haveData)
        return false;

    numFrames = dataBytes / frameBytes;

    bufferFrames = (int) std::max<int64_t> (1, std::min<int64_t> (bufferBytes / frameBytes, numFrames));
    buffer.allocate ((size_t) bufferFrames * (size_t) frameBytes, false);
    return true;
}

bool Studio::WavReader::readFormat (juce::InputStream& headers, int64_t body, uint32_t size)
{
    unsigned char fmt[40] = {};
    if (! readAt (headers, body, fmt, (int) std::min<uint32_t> (size, sizeof (fmt))))
        return false;

    int tag = u16 (fmt);
    channels = u16 (fmt + 2);
    const int bits = u16 (fmt + 14);
    if (tag == formatExtensible)
    {
        // The container size decides how samples are stored; the valid bits, the channel mask and the
        // extension's own size (cbSize, which some writers leave at 0) change nothing here.
        const auto* match = std::find_if (std::begin (subFormats), std::end (subFormats),
                                          [&fmt] (const SubFormat& s) { return std::memcmp (fmt + 24, s.guid, 16) == 0; });
        if (size < 40 || match == std::end (subFormats))
            return false;
        tag = match->format;
    }

    if (tag == formatPcm && bits == 8)
        encoding = Encoding::unsigned8;
    else if (tag == formatPcm && bits == 16)
        encoding = Encoding::int16;
    else if (tag == formatPcm && bits == 24)
        encoding = Encoding::int24;
    else if (tag == formatPcm && bits == 32)
        encoding = Encoding::int32;
    else if (tag == formatFloat && bits == 32)
        encoding = Encoding::float32;
    else if (tag == formatFloat && bits == 64)
        encoding = Encoding::float64;
    else
        return false; // compressed, or a sample size no program writes

    if (channels == 0)
        return false;
    bytesPerSample = bits / 8;
    frameBytes = channels * bytesPerSample;
    haveFormat = true;
    return true;
}

// The "INAM" and "CMNT" items of a "LIST"/"INFO" chunk, the first of each; the walk stops once both
// are found.
void Studio::WavReader::readList (juce::InputStream& headers, int64_t body, int64_t end)
{
    unsigned char type[4];
    if (end - body < 4 || ! readAt (headers, body, type, 4) || upperCaseId (type) != infoId)
        return;

    juce::HeapBlock<char> text;
    for (int64_t pos = body + 4; pos + 8 <= end && ! haveBothTexts() && anotherHeader();)
    {
        unsigned char item[8];
        if (! readAt (headers, pos, item, 8))
            return;
        const auto size = (int64_t) u32 (item + 4);
        const auto id = upperCaseId (item);
        const char* key = id == titleId ? "INAM" : (id == commentId ? "CMNT" : nullptr);
        if (key != nullptr && ! texts.containsKey (key))
        {
            const auto length = (int) std::min<int64_t> ({ size, end - (pos + 8), (int64_t) maxTextBytes });
            text.allocate ((size_t) std::max (1, length), false);
            if (! readAt (headers, pos + 8, text.get(), length))
                return;
            texts.set (key, textOf (text.get(), length, length < size));
        }
        pos = nextChunk (headers, pos + 8, size, end);
    }
}

bool Studio::WavReader::haveBothTexts() const { return texts.containsKey ("INAM") && texts.containsKey ("CMNT"); }

// Whether one more chunk header is worth reading: never once the walk has read its budget; until then
// always until the format and the samples are found, and after that only while a text is missing, and
// at most maxChunksAfterData more.
bool Studio::WavReader::anotherHeader()
{
    if (bytesWalked >= maxWalkBytes)
        return false;
    if (! haveFormat || ! haveData)
        return true;
    return ! haveBothTexts() && --headersLeft >= 0;
}

int Studio::WavReader::read (float* const* dest, int numDest, int numFramesWanted)
{
    if (! valid)
        return 0;
    const auto count = (int) std::min<int64_t> (numFramesWanted, numFrames - nextFrame);
    int done = 0;
    if (count > 0 && ! in.setPosition (dataStart + nextFrame * frameBytes))
        return 0;
    while (done < count)
    {
        const int want = std::min (bufferFrames, count - done);
        const int got = std::max (0, in.read (buffer.get(), want * frameBytes)) / frameBytes;
        convertFrames (buffer.get(), got, dest, numDest, done);
        done += got;
        if (got < want)
            break;
    }
    nextFrame += done;
    return done;
}

void Studio::WavReader::convertFrames (const char* frames, int count, float* const* dest, int numDest,
                                       int offset) const noexcept
{
    const int used = std::min (numDest, channels);
    for (int c = 0; c < used; ++c)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (frames) + c * bytesPerSample;
        float* out = dest[c] + offset;
        for (int f = 0; f < count; ++f, s += frameBytes)
        {
            switch (encoding)
            {
                case Encoding::unsigned8: out[f] = (float) (s[0] - 128) * (1.0f / 128.0f); break;
                case Encoding::int16:     out[f] = (float) (int16_t) u16 (s) * (1.0f / 32768.0f); break;
                case Encoding::int24:
                    out[f] = (float) (int32_t) ((uint32_t) s[0] << 8 | (uint32_t) s[1] << 16 | (uint32_t) s[2] << 24)
                             * (1.0f / 2147483648.0f);
                    break;
                case Encoding::int32:     out[f] = (float) (int32_t) u32 (s) * (1.0f / 2147483648.0f); break;
                case Encoding::float32:
                {
                    const auto bits = u32 (s);
                    float v;
                    std::memcpy (&v, &bits, sizeof (v));
                    out[f] = v;
                    break;
                }
                case Encoding::float64:
                {
                    const auto bits = (uint64_t) u32 (s) | ((uint64_t) u32 (s + 4) << 32);
                    double v;
                    std::memcpy (&v, &bits, sizeof (v));
                    out[f] = (float) std::clamp (v, -2.0, 2.0); // beyond full scale either way; NaN stays NaN
                    break;
                }
            }
        }
    }
}

#include "tape/WavReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int bufferBytes = 256 * 1024;  // one pass of sample data; a wider frame gets a buffer of its own size

uint32_t fourCC (const char* id) { return juce::ByteOrder::littleEndianInt (id); }

const uint32_t riffId = fourCC ("RIFF");
const uint32_t waveId = fourCC ("WAVE");
const uint32_t fmtId = fourCC ("fmt ");
const uint32_t dataId = fourCC ("data");
const uint32_t listId = fourCC ("LIST");
const uint32_t infoId = fourCC ("INFO");

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;
// The extensible header's sub-format GUIDs share these last 14 bytes; the first two hold the format.
constexpr unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

bool looksLikeChunkId (const char* id)
{
    return std::all_of (id, id + 4, [] (char c) { return c >= 0x20 && c <= 0x7e; });
}

// A text item up to its first zero byte: UTF-8 when it is valid UTF-8 (as this program writes it),
// otherwise one character per byte, as older programs write their own code page.
juce::String textOf (const char* bytes, int size)
{
    const auto length = (int) (std::find (bytes, bytes + size, '\0') - bytes);
    if (juce::CharPointer_UTF8::isValidString (bytes, length))
        return juce::String::fromUTF8 (bytes, length);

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

uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t u32 (const unsigned char* p) { return juce::ByteOrder::littleEndianInt (p); }
} // namespace

Studio::WavReader::WavReader (juce::InputStream& source) : in (source)
{
    streamEnd = std::max<int64_t> (0, in.getTotalLength());
    valid = walkChunks();
}

bool Studio::WavReader::walkChunks()
{
    unsigned char header[12];
    if (! readAt (0, header, 12) || u32 (header) != riffId || u32 (header + 8) != waveId)
        return false; // no RIFF WAVE: RF64 and big-endian files among them

    // The RIFF size is not trusted: writers cut short or streaming leave it wrong, so the walk goes
    // to the stream's end.
    int chunksLeft = maxChunks;
    for (int64_t pos = 12; pos + 8 <= streamEnd;)
    {
        if (--chunksLeft < 0)
            return false;
        unsigned char chunk[8];
        if (! readAt (pos, chunk, 8))
            return false;
        const auto id = u32 (chunk);
        const auto size = u32 (chunk + 4);
        const auto body = pos + 8;
        const auto available = streamEnd - body;

        if (id == fmtId && ! haveFormat)
        {
            if (size < 16 || (int64_t) size > available || ! readFormat (body, size))
                return false;
        }
        else if (id == dataId && ! haveData)
        {
            // A chunk that claims more than the stream holds is read to the stream's end.
            haveData = true;
            dataStart = body;
            dataBytes = std::min<int64_t> (size, available);
        }
        else if (id == listId)
            readList (body, body + std::min<int64_t> (size, available), chunksLeft);

        pos = nextChunk (body, size, streamEnd);
    }
    if (! haveFormat || ! haveData)
        return false;

    numFrames = dataBytes / frameBytes;

    bufferFrames = (int) std::max<int64_t> (1, std::min<int64_t> (bufferBytes / frameBytes, numFrames));
    buffer.allocate ((size_t) bufferFrames * (size_t) frameBytes, false);
    return true;
}

bool Studio::WavReader::readFormat (int64_t body, uint32_t size)
{
    unsigned char fmt[40] = {};
    if (! readAt (body, fmt, (int) std::min<uint32_t> (size, sizeof (fmt))))
        return false;

    int tag = u16 (fmt);
    channels = u16 (fmt + 2);
    const int bits = u16 (fmt + 14);
    if (tag == formatExtensible)
    {
        // cbSize, valid bits and channel mask come before the sub-format; the container size
        // decides how samples are stored.
        if (size < 40 || u16 (fmt + 16) < 22 || std::memcmp (fmt + 26, guidTail, sizeof (guidTail)) != 0)
            return false;
        tag = u16 (fmt + 24);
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

void Studio::WavReader::readList (int64_t body, int64_t end, int& chunksLeft)
{
    unsigned char type[4];
    if (end - body < 4 || ! readAt (body, type, 4) || u32 (type) != infoId)
        return;

    juce::HeapBlock<char> text;
    for (int64_t pos = body + 4; pos + 8 <= end && --chunksLeft >= 0;)
    {
        unsigned char item[8];
        if (! readAt (pos, item, 8))
            return;
        const auto size = u32 (item + 4);
        const char* key = u32 (item) == fourCC ("INAM") ? "INAM" : (u32 (item) == fourCC ("CMNT") ? "CMNT" : nullptr);
        if (key != nullptr && ! texts.containsKey (key))
        {
            const auto length = (int) std::min<int64_t> ({ (int64_t) size, end - (pos + 8), (int64_t) maxTextBytes });
            text.allocate ((size_t) std::max (1, length), false);
            if (! readAt (pos + 8, text.get(), length))
                return;
            texts.set (key, textOf (text.get(), length));
        }
        pos = nextChunk (pos + 8, size, end);
    }
}

// Where the chunk after this one starts. An odd-sized chunk is followed by a pad byte; some programs
// leave it out, so a chunk id found right after the body is taken as the next chunk.
int64_t Studio::WavReader::nextChunk (int64_t body, uint32_t size, int64_t end)
{
    const auto next = body + (int64_t) size;
    if ((size & 1) == 0 || next + 4 > end)
        return next + (size & 1);
    char id[4];
    if (readAt (next, id, 4) && looksLikeChunkId (id))
        return next;
    return next + 1;
}

bool Studio::WavReader::readAt (int64_t position, void* dest, int numBytes)
{
    return in.setPosition (position) && in.read (dest, numBytes) == numBytes;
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

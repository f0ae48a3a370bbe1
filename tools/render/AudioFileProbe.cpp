/*
 * Recognises a file by its first bytes and hands it to the WAV, AIFF or FLAC inspector, which
 * fills the facts or returns a reason for refusing. The WAV and AIFF inspectors walk the chunk
 * list and work out the frames held from chunk sizes and the file size; the FLAC one reads the
 * stream information block and then decodes the stream to count. All of them read headers through
 * one Bytes object, which seeks before each read, so no read depends on the one before. The layout
 * check must pass before any division by a frame size.
 */
#include "AudioFileProbe.h"
#include <FLAC/stream_decoder.h>
#include <cmath>
#include <cstring>
#include <optional>

namespace plumora::render
{
namespace
{
/** Random access to the file's bytes, little- or big-endian; reads past the end give nothing. */
class Bytes
{
public:
    // The size is taken once here, and all range checks use this value.
    explicit Bytes (const juce::File& file) : stream (file), size (file.getSize()) {}

    bool openedOk() const { return stream.openedOk(); }
    juce::int64 getSize() const noexcept { return size; }

    bool read (juce::int64 position, void* destination, int count)
    {
        // The whole range must fit: in a file of 100 bytes, 4 bytes at 96 are read and 4 bytes at
        // 97 are refused.
        if (position < 0 || position + count > size || ! stream.setPosition (position))
            return false;
        // A short read counts as a failure, though the destination may then be partly written.
        return stream.read (destination, count) == count;
    }

    std::optional<juce::uint64> readUnsigned (juce::int64 position, int count, bool bigEndian)
    {
        juce::uint8 b[8] {};
        if (count > 8 || ! read (position, b, count))
            return std::nullopt;
        juce::uint64 value = 0;
        // Byte i of the sum is the i-th most significant. The bytes 00 00 01 02 give 0x102 as
        // big-endian and 0x02010000 as little-endian.
        for (int i = 0; i < count; ++i)
            value |= (juce::uint64) b[bigEndian ? i : count - 1 - i] << (8 * (count - 1 - i));
        return value;
    }

    std::optional<juce::String> readTag (juce::int64 position)
    {
        // Not null-terminated, hence the explicit length below. A zero byte ends the juce::String
        // early, and such a tag then matches none of the four-letter names.
        char t[4];
        if (! read (position, t, 4))
            return std::nullopt;
        return juce::String (t, 4);
    }

private:
    juce::FileInputStream stream;
    juce::int64 size;
};

juce::Result fail (const juce::String& why) { return juce::Result::fail (why); }

// For WAV and AIFF, passing this means at least one channel of at least 8 bits, which the
// inspectors rely on when they divide by the frame size. FLAC passes false for integerDepthsOnly,
// so depths such as 12 or 20 bits are accepted there.
juce::Result checkLayout (const AudioFileFacts& f, bool integerDepthsOnly)
{
    if (f.numChannels < 1 || f.numChannels > 2)
        return fail ("it has " + juce::String (f.numChannels) + " channels; only mono and stereo are supported");
    if (f.floatingPoint && f.bitsPerSample != 32)
        return fail (juce::String (f.bitsPerSample) + "-bit float samples cannot be read; only 32-bit float");
    if (! f.floatingPoint && integerDepthsOnly && f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
        return fail (juce::String (f.bitsPerSample) + "-bit samples cannot be read; only 8, 16, 24 and 32 bits");
    // The finite test is needed because readExtended returns NaN for some inputs, and NaN would
    // pass both comparisons.
    if (! std::isfinite (f.sampleRate) || f.sampleRate < AudioFileProbe::minSampleRate || f.sampleRate > AudioFileProbe::maxSampleRate)
        return fail ("unsupported sample rate " + juce::String (f.sampleRate) + " Hz");
    return juce::Result::ok();
}

// The tag comes straight from the file, so control characters, quotes and other bytes not listed
// are dropped before it goes into a message.
juce::String tagText (const juce::String& tag) { return "'" + tag.retainCharacters (" !#$%&()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz") + "'"; }

/** Readers go on reading the chunks after the audio, and a second format or audio chunk there would
    give them another layout or other data than the first; a few thousand chunks are looked at. */
juce::Result checkNothingReplacesTheAudio (Bytes& bytes, juce::int64 position, bool bigEndian, const char* formatTag, const char* audioTag)
{
    for (int chunk = 0; chunk < 4096; ++chunk)
    {
        const auto tag = bytes.readTag (position);
        const auto size = bytes.readUnsigned (position + 4, 4, bigEndian);
        // The end of the file is the normal way out. A chunk here may claim more than the file
        // holds; the next read then fails and the walk ends.
        if (! tag || ! size)
            break;
        if (*tag == formatTag || *tag == audioTag)
            return fail ("it has a second " + tagText (*tag) + " chunk after its audio");
        // Each chunk is an 8-byte header, its body and a pad byte when the size is odd: size 5
        // moves on by 8 + 5 + 1 = 14.
        position += 8 + (juce::int64) *size + (juce::int64) (*size & 1);
    }
    return juce::Result::ok();
}

//==============================================================================
juce::Result inspectWav (Bytes& bytes, bool rf64, AudioFileFacts& f)
{
    f.format = "WAV";
    std::optional<juce::uint64> rf64DataSize;
    // The first chunk follows the 4-byte magic, the 4-byte size and the 4-byte "WAVE".
    juce::int64 position = 12;
    bool haveFormat = false;
    int blockAlign = 0;

    while (true)
    {
        const auto tag = bytes.readTag (position);
        const auto size = bytes.readUnsigned (position + 4, 4, false);
        // Also what ends the loop: position grows by at least 8 each turn until a header no longer
        // fits in the file.
        if (! tag || ! size)
            return fail (haveFormat ? "it has no data chunk" : "it has no format chunk");
        const auto body = position + 8;

        if (*tag == "data")
        {
            // blockAlign is still 0 without a format chunk, so the divisions below depend on this
            // check.
            if (! haveFormat)
                return fail ("its data chunk comes before the format chunk");
            // RF64 marks a size too big for 32 bits with 0xffffffff and keeps the real one in the
            // ds64 chunk, which must have come earlier to be used here.
            const auto declared = (rf64 && *size == 0xffffffffu && rf64DataSize) ? *rf64DataSize : *size;
            // The size field just read ends at body, so body is not past the end and the
            // subtraction cannot go negative.
            const auto held = std::min<juce::uint64> (declared, (juce::uint64) (bytes.getSize() - body));
            // A 64-bit declared size can exceed the signed range, so the count is capped before
            // the cast. Frames are whole ones only: with 4 bytes per frame, 402 bytes held give
            // 100 frames.
            f.framesDeclared = (juce::int64) std::min<juce::uint64> (declared / (juce::uint64) blockAlign, (juce::uint64) std::numeric_limits<juce::int64>::max() / 2);
            f.framesHeld = (juce::int64) (held / (juce::uint64) blockAlign);
            // Cut-off audio reaches the end of the file, so nothing can follow it. Past this point
            // declared fits in the file, which makes the casts below exact.
            if (held < declared)
                return juce::Result::ok();
            return checkNothingReplacesTheAudio (bytes, body + (juce::int64) declared + (juce::int64) (declared & 1), false, "fmt ", "data");
        }

        // Every chunk before the audio must lie inside the file: a reader skipping a lying chunk would miss the data.
        if (body + (juce::int64) *size > bytes.getSize())
            return fail ("its " + tagText (*tag) + " chunk claims " + juce::String ((juce::int64) *size) + " bytes, past the end of the file");

        if (*tag == "ds64" && rf64)
        {
            if (*size < 28)
                return fail ("its ds64 chunk is too short");
            // The data size is the second 64-bit field, after the RIFF size.
            rf64DataSize = bytes.readUnsigned (body + 8, 8, false);
        }
        else if (*tag == "fmt ")
        {
            if (*size < 16)
                return fail ("its format chunk is too short");
            // The optionals are read without a test because the chunk has at least 16 bytes and
            // was found to lie inside the file.
            auto formatTag = (int) *bytes.readUnsigned (body, 2, false);
            f.numChannels = (int) *bytes.readUnsigned (body + 2, 2, false);
            f.sampleRate = (double) *bytes.readUnsigned (body + 4, 4, false);
            blockAlign = (int) *bytes.readUnsigned (body + 12, 2, false);
            f.bitsPerSample = (int) *bytes.readUnsigned (body + 14, 2, false);
            if (formatTag == 0xfffe)
            {
                // The sub-format GUID's first two bytes are the format tag; the rest is fixed.
                static const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                juce::uint8 tail[14] {};
                // The GUID takes bytes 24 to 39 of the chunk, hence the minimum of 40; its tail
                // starts two bytes in, at 26.
                if (*size < 40 || ! bytes.read (body + 26, tail, 14) || std::memcmp (tail, guidTail, 14) != 0)
                    return fail ("its extensible format chunk names no PCM or float sub-format");
                // Replaces the extensible marker with the real format, so the checks below treat
                // both kinds of header alike.
                formatTag = (int) *bytes.readUnsigned (body + 24, 2, false);
            }
            if (formatTag != 1 && formatTag != 3)
                return fail ("its samples are encoded (WAV format " + juce::String (formatTag) + "); only PCM and float are read");
            f.floatingPoint = formatTag == 3;
            if (auto layout = checkLayout (f, true); layout.failed())
                return layout;
            // Two channels of 24 bits must give 6 bytes. As the layout has passed, equality also
            // proves that blockAlign is not 0.
            if (blockAlign != f.numChannels * f.bitsPerSample / 8)
                return fail ("its frames are " + juce::String (blockAlign) + " bytes, not " + juce::String (f.numChannels * f.bitsPerSample / 8)
                             + " as " + juce::String (f.numChannels) + " channels of " + juce::String (f.bitsPerSample) + " bits take");
            haveFormat = true;
        }
        position = body + (juce::int64) *size + (juce::int64) (*size & 1);
    }
}

//==============================================================================
/** An IEEE 754 80-bit extended number (AIFF's sample rate); NaN for anything not finite. */
double readExtended (const juce::uint8* b)
{
    const int exponent = ((b[0] & 0x7f) << 8) | b[1];
    juce::uint64 mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | b[2 + i];
    // The highest exponent stands for infinity and NaN.
    if (exponent == 0x7fff)
        return std::nan ("");
    // The mantissa has its integer bit on top, 63 places above the binary point. For 44100 Hz the
    // exponent is 16398 and the mantissa 44100 * 2^48, so the scale is 16398 - 16383 - 63 = -48
    // and the result 44100.
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

juce::Result inspectAiff (Bytes& bytes, bool aifc, AudioFileFacts& f)
{
    f.format = "AIFF";
    juce::int64 position = 12;
    bool haveCommon = false;
    std::optional<juce::int64> soundStart, soundBytes;

    // Sound data before the common chunk is refused, so the loop ends right after the sound chunk,
    // with position just behind it.
    while (! (haveCommon && soundStart))
    {
        const auto tag = bytes.readTag (position);
        const auto size = bytes.readUnsigned (position + 4, 4, true);
        if (! tag || ! size)
            return fail (haveCommon ? "it has no sound data chunk" : "it has no common chunk");
        const auto body = position + 8;
        const bool isSound = *tag == "SSND";
        // Only the sound data may be cut short; every other chunk must lie inside the file.
        if (! isSound && body + (juce::int64) *size > bytes.getSize())
            return fail ("its " + tagText (*tag) + " chunk claims " + juce::String ((juce::int64) *size) + " bytes, past the end of the file");

        if (*tag == "COMM")
        {
            juce::uint8 c[22] {};
            if (*size < 18 || ! bytes.read (body, c, 18))
                return fail ("its common chunk is too short");
            f.numChannels = (c[0] << 8) | c[1];
            const auto frames = (juce::uint32) ((c[2] << 24) | (c[3] << 16) | (c[4] << 8) | c[5]);
            // Signed, so a top bit set gives a negative depth, which the layout check refuses.
            f.bitsPerSample = (int) (juce::int16) ((c[6] << 8) | c[7]);
            f.sampleRate = readExtended (c + 8);
            // As a signed 32-bit number anything above 2147483647 is negative: 0x80000000 reads as
            // -2147483648.
            if (frames > (juce::uint32) std::numeric_limits<juce::int32>::max())
                return fail ("its frame count is negative (" + juce::String ((juce::int32) frames) + ")");
            f.framesDeclared = frames;

            if (aifc)
            {
                // The compression tag takes bytes 18 to 21, so the chunk needs at least 22.
                const auto compression = *size >= 22 ? bytes.readTag (body + 18) : std::nullopt;
                if (! compression)
                    return fail ("its AIFF-C common chunk names no compression");
                if (*compression == "fl32" || *compression == "FL32")
                    f.floatingPoint = true;
                else if (*compression != "NONE" && *compression != "twos" && *compression != "sowt")
                    return fail ("its samples are compressed (" + tagText (*compression) + "); only uncompressed AIFF-C is read");
            }
            // Has to follow the compression check, which decides whether the samples count as
            // floating point.
            if (auto layout = checkLayout (f, true); layout.failed())
                return layout;
            haveCommon = true;
        }
        else if (isSound)
        {
            const auto offset = bytes.readUnsigned (body, 4, true);
            // The chunk size includes the 8 bytes of offset and block size. Testing first keeps
            // the unsigned subtraction below from wrapping; size 1008 with offset 0 leaves 1000
            // bytes of audio.
            if (! offset || *size < 8 + *offset)
                return fail ("its sound data chunk is malformed");
            soundStart = body + 8 + (juce::int64) *offset;
            soundBytes = (juce::int64) (*size - 8 - *offset);
            if (! haveCommon)
                return fail ("its sound data comes before the common chunk");
        }
        position = body + (juce::int64) *size + (juce::int64) (*size & 1);
    }

    const auto bytesPerFrame = f.numChannels * f.bitsPerSample / 8;
    // The offset may point past the end of a cut-off file; the lower limit of 0 then gives no
    // frames instead of a negative count.
    const auto held = std::min (*soundBytes, std::max<juce::int64> (0, bytes.getSize() - *soundStart));
    // The smaller count wins: 1002 bytes at 4 bytes per frame hold 250 frames, reported as 250 of
    // 300 declared, or as 200 if only 200 are declared.
    f.framesHeld = std::min (f.framesDeclared, held / bytesPerFrame);
    return held < *soundBytes ? juce::Result::ok() : checkNothingReplacesTheAudio (bytes, position, true, "COMM", "SSND");
}

//==============================================================================
/** Decodes the whole stream once through libFLAC, counting the frames it really holds. */
struct FlacCount
{
    juce::int64 frames = 0;
    // The count from the stream header; must be set before decoding starts.
    unsigned channels = 0;
    bool inconsistent = false;

    // libFLAC calls this for each decoded frame, with the FlacCount given at initialisation as
    // data. The samples themselves are ignored.
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        auto& self = *static_cast<FlacCount*> (data);
        if (frame->header.channels != self.channels)
        {
            self.inconsistent = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The block size counts samples per channel, which is the same as frames.
        self.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // libFLAC does not start without an error callback. Nothing is recorded, as the result rests
    // on the frames delivered.
    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

juce::Result inspectFlac (const juce::File& file, Bytes& bytes, juce::int64 start, AudioFileFacts& f)
{
    f.format = "FLAC";
    juce::uint8 header[4], info[34];
    // The block follows the 4-byte magic. The low 7 bits of its first byte are the block type, 0
    // for stream information, and the next three bytes are the length, which must be 34.
    if (! bytes.read (start + 4, header, 4) || (header[0] & 0x7f) != 0 || ((header[1] << 16) | (header[2] << 8) | header[3]) != 34
        || ! bytes.read (start + 8, info, 34))
        return fail ("its stream information block is missing or malformed");

    // The rate has 20 bits: 0x0A, 0xC4 and the upper half of a byte 0x4_ give 0x0AC44, or 44100.
    f.sampleRate = (double) ((info[10] << 12) | (info[11] << 4) | (info[12] >> 4));
    // Channels and depth are stored less one, the depth in 5 bits split over two bytes: a stored
    // 15 means 16 bits.
    f.numChannels = ((info[12] >> 1) & 0x07) + 1;
    f.bitsPerSample = (((info[12] & 0x01) << 4) | (info[13] >> 4)) + 1;
    // A 36-bit count. The upper parts are widened before shifting, as they would not fit in an
    // int.
    f.framesDeclared = ((juce::int64) (info[13] & 0x0f) << 32) | ((juce::int64) info[14] << 24) | (info[15] << 16) | (info[16] << 8) | info[17];
    if (auto layout = checkLayout (f, false); layout.failed())
        return layout;
    // Zero is FLAC's mark for an unknown length; the limit on the frames held would then always
    // give 0.
    if (f.framesDeclared == 0)
        return fail ("it does not state its length");

    FlacCount count;
    count.channels = (unsigned) f.numChannels;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return fail ("the FLAC decoder could not start");
    FLAC__stream_decoder_set_md5_checking (decoder, false);
    // The decoder opens the file by itself from the path, apart from bytes. It is not given start
    // because libFLAC skips a leading ID3v2 tag on its own.
    const bool started = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), FlacCount::write, nullptr,
                                                         FlacCount::error, &count) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    // The result is not used: a stream that stops early still leaves the frames counted so far.
    if (started)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    // Done before the checks below so that no return path leaks the decoder.
    FLAC__stream_decoder_delete (decoder);

    if (! started)
        return fail ("the FLAC decoder cannot open it");
    if (count.inconsistent)
        return fail ("its frames change the channel count");
    f.framesHeld = std::min (f.framesDeclared, count.frames);
    return juce::Result::ok();
}
} // namespace

juce::Result AudioFileProbe::inspect (const juce::File& file, AudioFileFacts& facts)
{
    facts = {};
    Bytes bytes (file);
    if (! bytes.openedOk())
        return fail ("permission denied");

    // A file too short for these reads gives empty strings, which match no format and lead to the
    // last message.
    const auto magic = bytes.readTag (0).value_or (juce::String());
    const auto kind = bytes.readTag (8).value_or (juce::String());
    if ((magic == "RIFF" || magic == "RF64") && kind == "WAVE")
        return inspectWav (bytes, magic == "RF64", facts);
    if (magic == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        return inspectAiff (bytes, kind == "AIFC", facts);
    if (magic == "fLaC")
        return inspectFlac (file, bytes, 0, facts);
    // Some taggers put an ID3v2 tag before a FLAC stream; its size is four 7-bit bytes after a 6-byte header.
    if (magic.startsWith ("ID3"))
        if (const auto size = bytes.readUnsigned (6, 4, true); size && (*size & 0x80808080u) == 0)
        {
            // Each byte carries 7 bits: 00 00 02 01 means 2 * 128 + 1 = 257, so the stream starts
            // at 267 after the 10-byte header. The test above has made sure that no top bit is
            // set.
            const auto start = 10 + (juce::int64) (((*size >> 24) << 21) | (((*size >> 16) & 0x7f) << 14) | (((*size >> 8) & 0x7f) << 7) | (*size & 0x7f));
            if (bytes.readTag (start).value_or (juce::String()) == "fLaC")
                return inspectFlac (file, bytes, start, facts);
        }
    return fail ("not a readable WAV, AIFF or FLAC file");
}
} // namespace plumora::render

// Files whose headers lie or are broken: each is refused with one line before any audio, or what
// it really holds is rendered with a warning. None may hang, abort or render silence it does not hold.
#include "AudioFiles.h"
#include "PassThroughProcessor.h"
#include "support/TemporaryFolder.h"
#include "tools/render/RenderCommand.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using plumora::render::RenderCommand;

namespace
{
// The cut-short cases reuse this constant as a frame count, so those headers declare 44100 frames
// while 4410 are held, ten times too many.
constexpr int rate = 44100;
// As 16-bit stereo this is 4410 * 4 = 17640 bytes. It is also the length that a rendered case must
// have unless the case states another.
constexpr int heldFrames = 4410;

juce::MemoryBlock noiseBytes (int frames, int channels, int bytesPerSample)
{
    // The fixed seed gives the same bytes on each run. Noise rather than zeros lets the comparison
    // at the end of the test notice a render that is silent or shifted.
    juce::MemoryBlock data ((size_t) (frames * channels * bytesPerSample));
    juce::Random random (7);
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) random.nextInt (256);
    return data;
}

void appendLE (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    // Lowest byte first, so a chunk name is passed as a reversed number: 0x20746d66 goes out as 66
    // 6d 74 20, which reads "fmt ". With 2 for `bytes`, the upper half of the value is dropped.
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

void appendBE (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    // The index runs from bytes - 1 down to 0, so the highest byte comes first: 0x400e in two
    // bytes goes out as 40 0e.
    for (int i = bytes; --i >= 0;)
        out.writeByte ((char) ((value >> (8 * i)) & 0xff));
}

/** A WAV file made of the chunks given, in their order; a size of -1 is the chunk's real size. */
struct WavSpec
{
    // Some cases fill these fields by position, as in { 1, 2, 12, rate, 4 } for tag, channels,
    // bits, rate and frame size. A new field put between them would shift those values, and the
    // designated initialisers rely on the declaration order too.
    int formatTag = 1, channels = 2, bits = 16, sampleRate = rate;
    // The 12-bit and 7-bit cases state their frame size because the derived one, 2 * 12 / 8 = 3 or
    // 2 * 7 / 8 = 1 after integer division, would bring in a second oddity.
    int blockAlign = -1;
    bool withFormat = true, withData = true, dataFirst = false;
    // Being 64 bits wide, this can hold 0xffffffff as a positive size, distinct from the -1 that
    // asks for the real one.
    juce::int64 dataSize = -1;        // as written in the header
    int heldBytes = heldFrames * 4;   // what follows the data header
    juce::int64 junkSize = -1;        // a chunk before the data that claims this size; -1: none
    bool formatAfterData = false;     // a second format chunk, of one channel, after the data
};

juce::MemoryBlock makeWav (const WavSpec& s)
{
    juce::MemoryOutputStream format, data, body;
    const int align = s.blockAlign >= 0 ? s.blockAlign : s.channels * s.bits / 8;
    appendLE (format, 0x20746d66, 4); // "fmt "
    appendLE (format, 16, 4);
    appendLE (format, (juce::uint32) s.formatTag, 2);
    appendLE (format, (juce::uint32) s.channels, 2);
    appendLE (format, (juce::uint32) s.sampleRate, 4);
    // The byte rate follows the stated frame size, so a header with frames of 6 bytes agrees with
    // itself (44100 * 6 = 264600) and contradicts only its channels and bits.
    appendLE (format, (juce::uint32) (s.sampleRate * align), 4);
    appendLE (format, (juce::uint32) align, 2);
    appendLE (format, (juce::uint32) s.bits, 2);
    appendLE (data, 0x61746164, 4);   // "data"
    // A stated size changes only this field. The noise written after it still has `heldBytes`
    // bytes, and that difference is the lie under test.
    appendLE (data, (juce::uint32) (s.dataSize >= 0 ? s.dataSize : s.heldBytes), 4);
    data << noiseBytes (s.heldBytes, 1, 1);

    if (s.junkSize >= 0)
    {
        // The chunk holds 8 bytes whatever size it claims. Standing ahead of the others, a claim
        // of 1 << 30 covers the format and data chunks and runs far past the end.
        appendLE (body, 0x4b4e554a, 4);   // "JUNK"
        appendLE (body, (juce::uint32) s.junkSize, 4);
        body.writeRepeatedByte (0, 8);
    }
    if (s.dataFirst && s.withData)
        body << data.getMemoryBlock();
    if (s.withFormat)
        body << format.getMemoryBlock();
    if (! s.dataFirst && s.withData)
        body << data.getMemoryBlock();
    if (s.formatAfterData)
    {
        // Offset 10 is the low byte of the channel count, after 4 bytes of name, 4 of size and 2
        // of format tag. The count goes from 2 to 1 while the rest of the copy stays the same.
        auto mono = format.getMemoryBlock();
        mono[10] = 1;
        body << mono;
    }

    juce::MemoryOutputStream file;
    appendLE (file, 0x46464952, 4);   // "RIFF"
    // The outer size is true: 4 bytes for "WAVE" plus all chunks as held. Only the inner headers
    // disagree with the contents.
    appendLE (file, (juce::uint32) (4 + body.getDataSize()), 4);
    appendLE (file, 0x45564157, 4);   // "WAVE"
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// `frames` is what the common chunk states and `heldFrames` what the sound chunk holds. The `::`
// is needed because the member hides the constant of the same name, which would otherwise
// initialise the member with itself.
struct AiffSpec
{
    int channels = 2, bits = 16;
    // Unsigned, so that 0xfffffffb can be written as it is; read as a signed 32-bit number it is
    // -5, the count the refusal must quote.
    juce::uint32 frames = ::heldFrames;
    int heldFrames = ::heldFrames;
    juce::int64 soundSize = -1;       // as written; -1: the real size
    bool withSound = true, soundFirst = false;
    const char* compression = nullptr;   // AIFF-C with this compression type
    bool nanRate = false;
};

juce::MemoryBlock makeAiff (const AiffSpec& s)
{
    juce::MemoryOutputStream common, sound, body;
    common.write ("COMM", 4);
    // 2 bytes of channels, 4 of frames, 2 of bits and 10 of sample rate make 18; the compression
    // type adds 4.
    appendBE (common, s.compression != nullptr ? 22 : 18, 4);
    appendBE (common, (juce::uint32) s.channels, 2);
    appendBE (common, s.frames, 4);
    appendBE (common, (juce::uint32) s.bits, 2);
    // 44100 as an 80-bit extended number; an exponent of all ones is infinity or NaN.
    appendBE (common, s.nanRate ? 0x7fff : 0x400e, 2);
    // The exponent 0x400e less the bias 16383 is 15, so the top bit of the mantissa counts 2^15
    // and its upper 16 bits, 0xac44, read as 44100. Under an exponent of all ones the same
    // mantissa makes a NaN, not an infinity.
    appendBE (common, 0xac440000, 4);
    appendBE (common, 0, 4);
    if (s.compression != nullptr)
        common.write (s.compression, 4);

    // Two bytes per sample whatever `bits` says, so the case of 32528 bits changes the header
    // alone and does not ask for a huge buffer.
    const int bytes = s.heldFrames * s.channels * 2;
    sound.write ("SSND", 4);
    // The size counts the two 4-byte fields that follow, offset and block size, as well as the
    // samples: 8 + 17640 = 17648 for the default.
    appendBE (sound, (juce::uint32) (s.soundSize >= 0 ? s.soundSize : 8 + bytes), 4);
    appendBE (sound, 0, 4);
    appendBE (sound, 0, 4);
    sound << noiseBytes (bytes, 1, 1);

    // The form type is part of the body here, so the FORM size below needs no extra 4 as the RIFF
    // size does.
    body.write (s.compression != nullptr ? "AIFC" : "AIFF", 4);
    if (s.soundFirst && s.withSound)
        body << sound.getMemoryBlock();
    body << common.getMemoryBlock();
    if (! s.soundFirst && s.withSound)
        body << sound.getMemoryBlock();

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    appendBE (file, (juce::uint32) body.getDataSize(), 4);
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

/** A real 16-bit stereo FLAC stream of 0.5 s. */
juce::MemoryBlock makeFlac()
{
    juce::AudioBuffer<float> audio (2, rate / 2);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, random.nextFloat() - 0.5f);
    juce::MemoryBlock block;
    {
        // The writer owns the stream and must be gone before the block is returned: its
        // destruction finishes the FLAC data and releases the memory stream, which trims the block
        // to the bytes written.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                                  rate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return block;
}

/** The FLAC stream with its stated length (36 bits of STREAMINFO) replaced. */
juce::MemoryBlock withFlacLength (juce::MemoryBlock flac, juce::uint64 frames)
{
    // Skips the 4 bytes of "fLaC" and the 4-byte block header. The length starts in the low half
    // of byte 13, whose high half belongs to the sample depth and is kept. For 2^32 frames that
    // half becomes 1 and the next four bytes 0. The block is taken by value, so the caller's
    // stream stays intact.
    auto* info = static_cast<juce::uint8*> (flac.getData()) + 8;
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        info[14 + i] = (juce::uint8) (frames >> (8 * (3 - i)));
    return flac;
}

juce::MemoryBlock withFlacChannels (juce::MemoryBlock flac, int channels)
{
    auto* info = static_cast<juce::uint8*> (flac.getData()) + 8;
    // Three bits hold the channel count less one, so six channels are stored as 5 << 1 = 0x0a. The
    // mask 0xf1 keeps the neighbouring bits of sample rate and depth.
    info[12] = (juce::uint8) ((info[12] & 0xf1) | ((channels - 1) << 1));
    return flac;
}

/** The stream behind an ID3v2 tag of 100 bytes, as some taggers write it. */
juce::MemoryBlock behindId3 (const juce::MemoryBlock& flac)
{
    juce::MemoryOutputStream out;
    // The length is given because the literal contains zero bytes that would end it early. The
    // last byte, 0x64, is the tag's size of 100 without these 10 bytes, so the FLAC stream starts
    // at byte 110.
    out.write ("ID3\x03\x00\x00\x00\x00\x00\x64", 10);
    out.writeRepeatedByte (0, 100);
    out << flac;
    return out.getMemoryBlock();
}

juce::MemoryBlock cut (const juce::MemoryBlock& data, size_t size) { return juce::MemoryBlock (data.getData(), std::min (size, data.getSize())); }

} // namespace

TEST (LyingHeaders, EachFileIsRefusedInOneLineOrWhatItHoldsIsRendered)
{
    struct Case
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal;   // nullptr: rendered, `frames` frames
        // -1 means the exact count is not known beforehand; the length is then only checked to lie
        // between nothing and the whole.
        int frames = heldFrames;
        // Compared in both directions: a rendered case without this flag, such as the FLAC behind
        // a tag, fails if a truncation warning appears.
        bool truncated = false;
    };
    const auto flac = makeFlac();
    const auto flacFrames = rate / 2;
    const Case cases[] = {
        { "WAV of 12 bits", "a.wav", makeWav ({ 1, 2, 12, rate, 4 }), "12-bit samples cannot be read" },
        { "WAV of 7 bits", "a.wav", makeWav ({ 1, 2, 7, rate, 2 }), "7-bit samples cannot be read" },
        { "WAV of 64-bit floats", "a.wav", makeWav ({ 3, 2, 64 }), "64-bit float samples cannot be read" },
        { "WAV without a data chunk", "a.wav", makeWav ({ .withData = false }), "no data chunk" },
        { "WAV without format and data chunks", "a.wav", makeWav ({ .withFormat = false, .withData = false }), "no format chunk" },
        { "WAV with the data before the format", "a.wav", makeWav ({ .dataFirst = true }), "data chunk comes before the format chunk" },
        { "WAV with a chunk running past the end", "a.wav", makeWav ({ .junkSize = 1 << 30 }), "past the end of the file" },
        { "WAV of six channels", "a.wav", makeWav ({ .channels = 6, .heldBytes = 1200 }), "6 channels; only mono and stereo" },
        { "WAV at 0 Hz", "a.wav", makeWav ({ .sampleRate = 0 }), "unsupported sample rate 0 Hz" },
        { "WAV whose frames do not match its layout", "a.wav", makeWav ({ .blockAlign = 6 }), "its frames are 6 bytes" },
        { "WAV of compressed samples", "a.wav", makeWav ({ .formatTag = 2 }), "encoded (WAV format 2)" },
        { "WAV with a second format chunk after the data", "a.wav", makeWav ({ .formatAfterData = true }), "second 'fmt ' chunk after its audio" },
        { "WAV of nothing but its first bytes", "a.wav", cut (makeWav ({}), 10), "not a readable WAV" },
        { "WAV claiming 2^32 bytes of data", "a.wav", makeWav ({ .dataSize = 0xffffffff }), nullptr, heldFrames, true },
        { "WAV cut short", "a.wav", makeWav ({ .dataSize = rate * 4 }), nullptr, heldFrames, true },
        { "WAV whose data ends mid-frame", "a.wav", makeWav ({ .dataSize = rate * 4, .heldBytes = heldFrames * 4 + 3 }), nullptr, heldFrames, true },
        { "AIFF of 32528-bit samples", "a.aiff", makeAiff ({ .bits = 32528 }), "32528-bit samples cannot be read" },
        { "AIFF whose frame count is negative", "a.aiff", makeAiff ({ .frames = 0xfffffffb }), "frame count is negative (-5)" },
        { "AIFF at a sample rate that is not a number", "a.aiff", makeAiff ({ .nanRate = true }), "unsupported sample rate" },
        { "AIFF without sound data", "a.aiff", makeAiff ({ .withSound = false }), "no sound data chunk" },
        { "AIFF with the sound before the common chunk", "a.aiff", makeAiff ({ .soundFirst = true }), "sound data comes before the common chunk" },
        { "AIFF-C of compressed samples", "a.aiff", makeAiff ({ .compression = "ulaw" }), "compressed ('ulaw')" },
        { "AIFF claiming 2^31 - 1 frames", "a.aiff", makeAiff ({ .frames = 0x7fffffff }), nullptr, heldFrames, true },
        { "AIFF cut short", "a.aiff", makeAiff ({ .frames = rate, .soundSize = 8 + rate * 4 }), nullptr, heldFrames, true },
        { "AIFF-C of little-endian samples", "a.aiff", makeAiff ({ .compression = "sowt" }), nullptr },
        { "FLAC claiming 2^32 frames", "a.flac", withFlacLength (flac, 1ull << 32), nullptr, flacFrames, true },
        { "FLAC without a stated length", "a.flac", withFlacLength (flac, 0), "does not state its length" },
        { "FLAC claiming six channels", "a.flac", withFlacChannels (flac, 6), "6 channels" },
        { "FLAC with its stream information cut", "a.flac", cut (flac, 20), "stream information block is missing" },
        { "FLAC behind an ID3 tag", "a.flac", behindId3 (flac), nullptr, flacFrames },
        { "FLAC cut short", "a.flac", cut (flac, flac.getSize() / 2), nullptr, -1, true },
    };

    for (const auto& c : cases)
    {
        // Made anew for each case, because a refusal is checked by the absence of out.wav and an
        // earlier case's output would spoil that.
        plumora::test::TemporaryFolder temp;
        const auto input = temp.getChildFile (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.what;
        const RenderCommand command ([] { return std::make_unique<plumora::test::PassThroughProcessor>(); });
        const auto outcome = command.run ({ c.name, "-o", "out.wav", "--float" }, temp.get(), nullptr);
        const auto output = temp.getChildFile ("out.wav");

        if (c.refusal != nullptr)
        {
            // A refusal must give the failure code, the expected reason on a single line, an empty
            // report and no output file, not even an empty one.
            EXPECT_EQ (outcome.exitCode, RenderCommand::failure) << c.what;
            EXPECT_TRUE (outcome.error.contains (c.refusal)) << c.what << ": " << outcome.error;
            EXPECT_FALSE (outcome.error.containsChar ('\n')) << c.what;
            EXPECT_TRUE (outcome.report.isEmpty()) << c.what;
            EXPECT_FALSE (output.exists()) << c.what;
            continue;
        }

        ASSERT_EQ (outcome.exitCode, RenderCommand::success) << c.what << ": " << outcome.error;
        EXPECT_EQ (outcome.report.contains ("is truncated: its header declares"), c.truncated) << c.what << ":\n" << outcome.report;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> written (formats.createReaderFor (output));
        ASSERT_NE (written, nullptr) << c.what;
        // Half of the FLAC's bytes does not mean half of its frames, so that case only has to give
        // more than 0 and fewer than 22050.
        if (c.frames >= 0)
            EXPECT_EQ (written->lengthInSamples, c.frames) << c.what << ":\n" << outcome.report;
        else
            EXPECT_TRUE (written->lengthInSamples > 0 && written->lengthInSamples < flacFrames) << c.what << ": " << written->lengthInSamples;

        // What the file holds, sample for sample, as the decoder gives it from the intact part.
        const auto frames = (int) written->lengthInSamples;
        // Both files are read over the length of the output, so the input is compared only up to
        // where its intact audio ends.
        const auto expected = plumora::test::readAudioFile (input, frames), rendered = plumora::test::readAudioFile (output, frames);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (expected.getSample (ch, i) - rendered.getSample (ch, i)));
        // The processor passes audio through, so no tolerance is allowed. Two channels are
        // compared because each rendered case is stereo; the cases with other layouts are refused
        // above.
        EXPECT_EQ (worst, 0.0f) << c.what;
    }
}

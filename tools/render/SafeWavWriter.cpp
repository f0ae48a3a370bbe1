/*
 * Writes a WAV file so that the target is replaced only by a finished one. The calls go open,
 * append as often as needed, then finish. Samples collect in a hidden temporary file, which finish
 * reads back before moving it over the target. Once that file exists, an error goes through fail,
 * which closes and deletes it, so writing can only start again with open.
 */
#include "SafeWavWriter.h"
#include <cmath>

namespace plumora::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

SafeWavWriter::SafeWavWriter (const juce::File& targetFile, int bitsPerSample)
    : target (targetFile), bits (bitsPerSample)
{
    jassert (bits == 16 || bits == 24 || bits == floatBits);
}

// The writer owns the open stream, so it goes first: some platforms refuse to delete a file that
// is still open.
SafeWavWriter::~SafeWavWriter()
{
    writer.reset();
    temporary.reset();   // deletes an unfinished file
}

// Can be called before any rendering, and open calls it again because the disk may have changed
// since.
juce::Result SafeWavWriter::checkWritable() const
{
    if (! target.hasFileExtension ("wav"))
        return juce::Result::fail ("cannot write " + quoted (target) + ": the output must be a .wav file");
    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + quoted (target) + ": it is a folder");
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write " + quoted (target) + ": folder " + quoted (target.getParentDirectory()) + " does not exist");
    if (target.exists() && ! target.hasWriteAccess())
        return juce::Result::fail ("cannot write " + quoted (target) + ": the file is read-only");

    // Creating a file is the real test of the folder. The unnamed stream closes at the end of the
    // condition, before probe deletes its file.
    juce::TemporaryFile probe (target, juce::TemporaryFile::useHiddenFile);
    if (! juce::FileOutputStream (probe.getFile()).openedOk())
        return juce::Result::fail ("cannot write " + quoted (target) + ": folder " + quoted (target.getParentDirectory()) + " does not take new files");
    return juce::Result::ok();
}

juce::Result SafeWavWriter::fail (const juce::String& why)
{
    writer.reset();
    temporary.reset();
    return juce::Result::fail ("cannot write " + quoted (target) + ": " + why);
}

juce::Result SafeWavWriter::open (int numChannels, double sampleRate)
{
    jassert (writer == nullptr);
    if (auto check = checkWritable(); check.failed())
        return check;

    temporary.emplace (target, juce::TemporaryFile::useHiddenFile);
    auto output = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! output->openedOk())
        return fail (output->getStatus().getErrorMessage());

    // The writer takes over the stream only on success, so output keeps ownership until release.
    // After that, stream is a borrowed pointer, valid only as long as writer lives.
    writer.reset (juce::WavAudioFormat().createWriterFor (output.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
        return fail ("WAV does not take " + juce::String (numChannels) + " channels at " + juce::String (sampleRate) + " Hz");
    stream = output.release();
    channels = numChannels;
    samplesWritten = clippedSamples = 0;
    return juce::Result::ok();
}

// Takes numSamples from start of the first `channels` channels; the pointer arrays have room for
// two. Float files get the samples unscaled, integer files get rounded and limited words.
juce::Result SafeWavWriter::append (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    jassert (writer != nullptr && audio.getNumChannels() >= channels);
    if (numSamples <= 0)
        return juce::Result::ok();

    bool written = false;
    if (bits == floatBits)
    {
        const float* sources[2] {};
        for (int ch = 0; ch < channels; ++ch)
            sources[ch] = audio.getReadPointer (ch, start);
        written = writer->writeFromFloatArrays (sources, channels, numSamples);
    }
    else
    {
        // The buffer only grows, and channels lie wordsPerChannel apart, not numSamples: after a
        // block of 512, a block of 100 still puts the second channel at 512.
        if (wordsPerChannel < numSamples)
        {
            words.malloc ((size_t) (channels * numSamples));
            wordsPerChannel = numSamples;
        }
        // The writer takes 32-bit words and keeps their top `bits` bits.
        const double scale = std::ldexp (1.0, bits - 1);
        // For 16 bits the scale is 32768 and the words run from -32768 to 32767.
        const double highest = scale - 1.0, lowest = -scale;
        const int* destinations[2] {};
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = audio.getReadPointer (ch, start);
            int* word = words + ch * wordsPerChannel;
            for (int i = 0; i < numSamples; ++i)
            {
                double value = std::nearbyint ((double) source[i] * scale);
                // Written as a negation so that NaN, which fails both comparisons, also lands
                // here.
                if (! (value <= highest && value >= lowest))
                {
                    // Full scale itself is one step above the highest word: that step is no clipping to report.
                    clippedSamples += std::abs (source[i]) > 1.0f || std::isnan (source[i]) ? 1 : 0;
                    value = value > highest ? highest : (value < lowest ? lowest : 0.0);   // NaN: silence
                }
                // Moves the word to the top bits: 16384 in 16 bits becomes 1073741824. The shift
                // is done unsigned because shifting a negative signed value left is not defined in
                // older C++.
                word[i] = (int) ((juce::uint32) (juce::int32) value << (32 - bits));
            }
            destinations[ch] = word;
        }
        written = writer->write (destinations, numSamples);
    }

    if (! written || stream->getStatus().failed())
        return fail ("the disk refused the data (full?)");
    samplesWritten += numSamples;
    return juce::Result::ok();
}

juce::Result SafeWavWriter::finish()
{
    jassert (writer != nullptr);
    // The status has to be read before the reset below, which destroys the stream along with the
    // writer.
    const bool flushed = writer->flush() && stream->getStatus().wasOk();
    writer.reset();   // writes the final header
    if (! flushed)
        return fail ("the disk refused the data (full?)");

    // The header is finished only when the writer closes; reading the file back is what proves it complete.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (new juce::FileInputStream (temporary->getFile()), true));
    // Sample data alone, without the header, hence a lower bound: 48000 stereo samples at 24 bits
    // need 288000 bytes. It catches a file whose header promises more than the disk holds.
    const auto expectedBytes = samplesWritten * channels * bits / 8;
    if (check == nullptr || check->lengthInSamples != samplesWritten || (int) check->numChannels != channels
        || (int) check->bitsPerSample != bits || temporary->getFile().getSize() < expectedBytes)
        return fail ("the written file is incomplete (disk full?)");
    // Closes the file, since an open one cannot be moved on every platform.
    check.reset();

    if (! temporary->overwriteTargetFileWithTemporary())
        return fail ("could not replace it with the finished file");
    temporary.reset();
    return juce::Result::ok();
}
} // namespace plumora::render

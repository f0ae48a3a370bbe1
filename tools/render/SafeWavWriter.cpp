/*
 * Writes a buffer to a WAV file in stages, each of which can stop with a message naming the
 * target. Both public methods share the same path checks, and write runs them again itself, so
 * callers need not have called checkWritable first. Until the last step the data lives in a
 * temporary file that its owning object deletes on every early return.
 */
#include "SafeWavWriter.h"

namespace plumora::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }
} // namespace

SafeWavWriter::SafeWavWriter (const juce::File& targetFile, bool useFloatSamples)
    : target (targetFile), floatSamples (useFloatSamples)
{
}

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

    // Opening a real file tests the folder itself. The stream is a temporary that closes at the
    // end of the condition, before probe's destructor deletes the file.
    juce::TemporaryFile probe (target, juce::TemporaryFile::useHiddenFile);
    if (! juce::FileOutputStream (probe.getFile()).openedOk())
        return juce::Result::fail ("cannot write " + quoted (target) + ": folder " + quoted (target.getParentDirectory()) + " does not take new files");
    return juce::Result::ok();
}

juce::Result SafeWavWriter::write (const juce::AudioBuffer<float>& audio, double sampleRate) const
{
    if (auto check = checkWritable(); check.failed())
        return check;

    const auto failure = [this] (const juce::String& why) { return juce::Result::fail ("cannot write " + quoted (target) + ": " + why); };
    const int bitsPerSample = floatSamples ? 32 : 24;
    // Declared outside the inner block so that it outlives the writer: the file is closed by the
    // time it is read back, renamed or deleted.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::WavAudioFormat wav;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
        if (! stream->openedOk())
            return failure (stream->getStatus().getErrorMessage());

        // The writer takes over the stream only when creation succeeds. On a null result the
        // unique_ptr still owns it and closes it, which is why release comes after the test.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
        if (writer == nullptr)
            return failure ("WAV does not take " + juce::String (audio.getNumChannels()) + " channels at " + juce::String (sampleRate) + " Hz");
        auto* rawStream = stream.release(); // now owned by the writer

        // Flushing first pushes buffered data to the disk, so the stream's status can reveal a
        // late failure. The raw pointer is valid here because the writer is still alive.
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush()
            || rawStream->getStatus().failed())
            return failure ("the disk refused the data (full?)");
    }

    // The header is finished only when the writer closes; reading the file back is what proves it complete.
    std::unique_ptr<juce::AudioFormatReader> check (wav.createReaderFor (new juce::FileInputStream (temporary.getFile()), true));
    // Length, channel count and bit depth are compared, not the samples themselves. A null reader
    // means the header could not be parsed.
    if (check == nullptr || check->lengthInSamples != audio.getNumSamples() || (int) check->numChannels != audio.getNumChannels()
        || (int) check->bitsPerSample != bitsPerSample)
        return failure ("the written file is incomplete (disk full?)");
    // Closes the reader's handle before the rename, since Windows can refuse to replace or move a
    // file that is still open.
    check.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure ("could not replace it with the finished file");
    return juce::Result::ok();
}
} // namespace plumora::render

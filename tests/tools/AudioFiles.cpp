/*
 * Moves audio between files and memory for the render tests, either as raw integer codes or as
 * floats. The code functions are a pair: writing shifts each code to the top of a 32-bit word, and
 * reading shifts it back, so a file can be compared bit for bit. Generated noise supplies codes
 * for such a round trip.
 */
#include "AudioFiles.h"

namespace plumora::test
{
bool writeWavCodes (const juce::File& file, const SampleCodes& codes)
{
    // A juce::FileOutputStream appends to an existing file, so an old one must go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    const auto numChannels = (int) codes.channels.size();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), codes.sampleRate, (unsigned int) numChannels,
                                                                                            codes.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created; before that, the unique_ptr frees it on
    // the early return.
    stream.release();
    // The writer takes 32-bit words and keeps their top bits.
    std::vector<std::vector<int>> words (codes.channels);
    std::vector<const int*> pointers;
    for (auto& channel : words)
    {
        // At 16 bits, -32768 becomes 0x80000000. Shifting as unsigned avoids left-shifting a
        // negative int.
        for (auto& w : channel)
            w = (int) ((juce::uint32) w << (32 - codes.bitsPerSample));
        pointers.push_back (channel.data());
    }
    // Needs at least one channel, and each as long as the first, whose length counts for all.
    return writer->write (pointers.data(), (int) words.front().size());
}

SampleCodes readWavCodes (const juce::File& file)
{
    SampleCodes codes;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    // Float files hold no integer codes, so they give the same empty result as unreadable ones.
    if (reader == nullptr || reader->usesFloatingPointData)
        return codes;
    codes.bitsPerSample = (int) reader->bitsPerSample;
    codes.sampleRate = reader->sampleRate;
    codes.channels.assign (reader->numChannels, std::vector<int> ((size_t) reader->lengthInSamples));
    std::vector<int*> pointers;
    for (auto& channel : codes.channels)
        pointers.push_back (channel.data());
    reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples, false);
    // The signed shift restores the sign: at 16 bits, 0x80000000 becomes -32768 again.
    for (auto& channel : codes.channels)
        for (auto& c : channel)
            c >>= 32 - codes.bitsPerSample;
    return codes;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, int frames, unsigned int* bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    if (bitsPerSample != nullptr)
        *bitsPerSample = reader->bitsPerSample;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, frames >= 0 ? frames : (int) reader->lengthInSamples);
    audio.clear();
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

SampleCodes makeNoiseCodes (int bits, double sampleRate, int channels, int frames, juce::int64 seed)
{
    SampleCodes codes { bits, sampleRate, {} };
    juce::Random random (seed);
    const juce::int64 span = (juce::int64) 1 << bits;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& channel = codes.channels.emplace_back ((size_t) frames);
        // At 16 bits the span is 65536: the mask leaves 0 to 65535, and subtracting 32768 gives
        // -32768 to 32767.
        for (auto& c : channel)
            c = (int) ((random.nextInt64() & (span - 1)) - span / 2);
        // Random draws may miss the extremes, so the first two frames are set to them; `frames`
        // must be at least 2.
        channel[0] = (int) (-span / 2);
        channel[1] = (int) (span / 2 - 1);
    }
    return codes;
}
} // namespace plumora::test

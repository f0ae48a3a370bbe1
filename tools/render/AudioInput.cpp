/*
 * Prepares the audio to be rendered, either from a file or from the built-in demo, and hands out
 * sources that play it. A file is probed first, then opened with a JUCE reader whose view must
 * agree with the probe; that reader is dropped afterwards, and each source opens its own. Whether
 * a file is stored decides which kind of source is made.
 */
#include "AudioInput.h"
#include "DemoSignal.h"
#include <juce_audio_formats/juce_audio_formats.h>

namespace plumora::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file)
{
    // The manager owns the formats registered with it, while the reader it creates belongs to the
    // caller.
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

juce::Result AudioInput::openFile (const juce::File& source, std::unique_ptr<AudioInput>& input)
{
    const auto failure = [&source] (const juce::String& why) { return juce::Result::fail ("cannot read " + quoted (source) + ": " + why); };
    if (! source.exists())
        return failure ("no such file");
    if (source.isDirectory())
        return failure ("it is a folder");

    AudioFileFacts facts;
    if (auto checked = AudioFileProbe::inspect (source, facts); checked.failed())
        return failure (checked.getErrorMessage());

    // The reader is asked only about a file the probe has passed; it must see what the probe saw.
    const auto reader = createReader (source);
    if (reader == nullptr)
        return failure ("not a readable WAV, AIFF or FLAC file");
    // Rates are compared as whole numbers. The reader may report more frames than are held, as its
    // length can come from the header of a cut-off file, but not fewer.
    if ((int) reader->numChannels != facts.numChannels || (int) reader->sampleRate != (int) facts.sampleRate
        || (int) reader->bitsPerSample != facts.bitsPerSample || reader->lengthInSamples < facts.framesHeld)
        return failure ("its header cannot be read consistently");

    // Reached only after all checks, so a failure leaves the caller's pointer as it was.
    input.reset (new AudioInput());
    input->name = source.getFileName();
    input->file = source;
    input->sampleRate = reader->sampleRate;
    input->numChannels = facts.numChannels;
    input->facts = facts;
    return juce::Result::ok();
}

std::unique_ptr<AudioInput> AudioInput::demo()
{
    std::unique_ptr<AudioInput> input (new AudioInput());
    input->demoAudio = DemoSignal::synthesise();
    input->name = "built-in demo";
    input->sampleRate = DemoSignal::defaultSampleRate;
    input->numChannels = input->demoAudio.getNumChannels();
    // Equal counts, so the demo does not count as truncated.
    input->facts.framesDeclared = input->facts.framesHeld = input->demoAudio.getNumSamples();
    return input;
}

std::unique_ptr<juce::PositionableAudioSource> AudioInput::createSource() const
{
    // The source refers to the samples without copying them, so this object must outlive it.
    if (! file)
        // Only read: the sources of several renders may share the samples.
        return std::make_unique<juce::MemoryAudioSource> (const_cast<juce::AudioBuffer<float>&> (demoAudio), false);
    // The file may have changed since it was checked, so callers must expect a null source.
    auto reader = createReader (*file);
    if (reader == nullptr)
        return {};
    // The true flag makes the source delete the reader.
    return std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
}

juce::String AudioInput::describeTruncation() const
{
    if (! facts.isTruncated())
        return {};
    return "'" + name + "' is truncated: its header declares " + juce::String (facts.framesDeclared) + " frames, it holds "
         + juce::String (facts.framesHeld) + "; rendered what it holds";
}
} // namespace plumora::render

#include "FileRender.h"
#include <cmath>

namespace plumora::render
{
juce::Result FileRender::run (juce::AudioProcessor& processor, const std::vector<ParameterAssignment>& assignments,
                              const Request& request, const std::function<void (double)>& onProgress)
{
    const auto& input = *request.input;
    const auto rate = input.getSampleRate();
    const auto channels = input.getNumChannels();
    if (! outputMeter.prepare (channels, rate) || (request.inputMeter != nullptr && ! request.inputMeter->prepare (channels, rate)))
        return juce::Result::fail ("cannot measure loudness at " + juce::String (rate) + " Hz");

    const auto source = input.createSource();
    if (source == nullptr)
        return juce::Result::fail ("cannot read '" + input.getName() + "' any more");

    if (request.output)
    {
        writer = std::make_unique<SafeWavWriter> (*request.output, request.bitsPerSample);
        if (auto opened = writer->open (channels, rate); opened.failed())
            return opened;
    }

    OfflineRenderer renderer;
    renderer.onInputBlock = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        if (request.inputMeter != nullptr)
            request.inputMeter->add (block, 0, n);
        if (request.microsecondsDone != nullptr)
            *request.microsecondsDone += std::llround (n * 1.0e6 / rate);
    };
    renderer.onOutputBlock = [this] (const juce::AudioBuffer<float>& block, int start, int n)
    {
        outputMeter.add (block, start, n);
        return writer != nullptr ? writer->append (block, start, n) : juce::Result::ok();
    };
    renderer.onProgress = onProgress;

    if (auto r = renderer.render (processor, *source, channels, input.getNumSamples(), rate, request.blockSize, assignments, timing); r.failed())
    {
        writer.reset();
        return r;
    }
    output = outputMeter.getFigures();
    return juce::Result::ok();
}
} // namespace plumora::render

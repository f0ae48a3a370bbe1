/*
 * Runs one streamed render and measures it in the same pass. The meters are prepared first, then
 * the source and the optional writer are opened, and the renderer's two callbacks hand each block
 * to whichever of them exist. The figures, the programme meters and the unfinished writer stay in
 * the object for the caller, while the per-file meters end with the call.
 */
#include "FileRender.h"

namespace plumora::render
{
juce::Result FileRender::run (juce::AudioProcessor& processor, const std::vector<ParameterAssignment>& assignments, const Request& request)
{
    const auto& audio = *request.input;
    const auto rate = audio.getSampleRate();
    const auto channels = audio.getNumChannels();

    LoudnessMeter inputMeter, outputMeter;
    // A meter that is not wanted counts as prepared, so the checks below can be chained.
    const auto prepare = [&] (LoudnessMeter& meter, LoudnessMeter::Mode mode, bool wanted) { return ! wanted || meter.prepare (channels, rate, mode); };
    if (request.forProgramme)
    {
        programmeOutput = std::make_unique<LoudnessMeter>();
        if (request.measureInput)
            programmeInput = std::make_unique<LoudnessMeter>();
    }
    // Done before the writer is created, so a format the meters refuse leaves no output file
    // behind.
    if (! prepare (outputMeter, LoudnessMeter::Mode::full, true) || ! prepare (inputMeter, LoudnessMeter::Mode::full, request.measureInput)
        || (programmeOutput != nullptr && ! programmeOutput->prepare (channels, rate, LoudnessMeter::Mode::integratedOnly))
        || (programmeInput != nullptr && ! programmeInput->prepare (channels, rate, LoudnessMeter::Mode::integratedOnly)))
        return juce::Result::fail ("cannot measure loudness at " + juce::String (rate) + " Hz");

    const auto source = audio.createSource();
    if (source == nullptr)
        return juce::Result::fail ("cannot read '" + audio.getName() + "' any more");

    if (request.output)
    {
        writer = std::make_unique<SafeWavWriter> (*request.output, request.bitsPerSample);
        if (auto opened = writer->open (channels, rate); opened.failed())
            return opened;
    }

    OfflineRenderer renderer;
    renderer.onInputBlock = [&] (const juce::AudioBuffer<float>& block, int n)
    {
        if (request.measureInput)
            inputMeter.add (block, 0, n);
        if (programmeInput != nullptr)
            programmeInput->add (block, 0, n);
        if (request.progress != nullptr)
            request.progress->addAudio (n, rate);
    };
    // Unlike the input, output is taken from `start`, and the meters and the writer get the same
    // range, so the figures describe exactly the samples written.
    renderer.onOutputBlock = [&] (const juce::AudioBuffer<float>& block, int start, int n)
    {
        outputMeter.add (block, start, n);
        if (programmeOutput != nullptr)
            programmeOutput->add (block, start, n);
        // A failed append is handed back to the renderer as this callback's result; measuring only
        // always reports ok.
        return writer != nullptr ? writer->append (block, start, n) : juce::Result::ok();
    };

    if (auto r = renderer.render (processor, *source, channels, audio.getNumSamples(), rate, request.blockSize, assignments, timing); r.failed())
    {
        // Destroying the unfinished writer drops the partial file.
        writer.reset();
        return r;
    }
    // The figures are copied out here because the full meters are locals.
    output = outputMeter.getFigures();
    if (request.measureInput)
        input = inputMeter.getFigures();
    return juce::Result::ok();
}
} // namespace plumora::render

/*
 * Chains the stages, each feeding its buffer to the next, and walks back through the same buffers
 * on the way down. updateRuns groups neighbouring polyphase stages so that one call takes the
 * block through several of them. The order of calls is: add stages, initProcessing,
 * processSamplesUp, the caller's work on the returned block, then processSamplesDown with the same
 * channels and length. isReady guards both directions: adding or clearing stages resets it and
 * initProcessing sets it again.
 */
#include "vedra/oversampling/Oversampling.h"

#include "vedra/oversampling/Oversampling2TimesEquirippleFIR.h"
#include "vedra/oversampling/OversamplingDummy.h"

#include <cmath>

namespace vedra
{
Oversampling::Oversampling()
{
    stages.push_back (std::make_unique<OversamplingDummy<float>> (numChannels));
}

Oversampling::~Oversampling() = default;

void Oversampling::clearOversamplingStages()
{
    stages.clear();
    factorOversampling = 1;
    // runs and polyphaseStages still refer to the removed stages until initProcessing rebuilds
    // them, and this flag keeps processing and reset away from them.
    isReady = false;
}

void Oversampling::addOversamplingStage (int kind, float transitionWidthUp, float stopbandDbUp,
                                        float transitionWidthDown, float stopbandDbDown)
{
    if (kind == polyphaseIIR)
        stages.push_back (std::make_unique<Oversampling2TimesPolyphaseIIR<float>> (numChannels, transitionWidthUp, stopbandDbUp,
                                                                                  transitionWidthDown, stopbandDbDown));
    else
        stages.push_back (std::make_unique<Oversampling2TimesEquirippleFIR<float>> (numChannels, transitionWidthUp, stopbandDbUp,
                                                                                   transitionWidthDown, stopbandDbDown));

    factorOversampling *= 2;
    isReady = false;
}

void Oversampling::setUsingIntegerLatency (bool useIntegerLatency) noexcept
{
    shouldUseIntegerLatency = useIntegerLatency;
}

void Oversampling::initProcessing (double sampleRate, size_t maximumSamplesBeforeOversampling)
{
    maximumSamples = maximumSamplesBeforeOversampling;
    auto samples = maximumSamplesBeforeOversampling;

    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= stage->getFactor();
    }

    delay.prepare (sampleRate, static_cast<int> (numChannels));
    updateDelayLine();
    updateRuns();
    // Set before reset, which skips the stages while it is false. Without a stage it stays false,
    // so the processing methods never reach an empty runs.
    isReady = ! stages.empty();
    reset();
}

void Oversampling::reset() noexcept
{
    if (isReady)
        for (auto& stage : stages)
            stage->reset();

    delay.reset();
}

juce::dsp::AudioBlock<float> Oversampling::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! isReady)
        return {};

    // A larger block than prepared would run past the stage buffers: it is refused instead.
    jassert (input.getNumChannels() <= numChannels && input.getNumSamples() <= maximumSamples);

    if (input.getNumChannels() > numChannels || input.getNumSamples() > maximumSamples || input.getNumSamples() == 0)
        return {};

    const auto channels = input.getNumChannels();
    auto samples = input.getNumSamples();
    juce::dsp::AudioBlock<const float> from = input;
    juce::dsp::AudioBlock<float> block;

    for (const auto& run : runs)
    {
        if (polyphaseStages[run.first] != nullptr)
            Oversampling2TimesPolyphaseIIR<float>::raiseThrough (&polyphaseStages[run.first], run.count, from);
        else
            stages[run.first]->processSamplesUp (from);

        for (size_t n = run.first; n < run.first + run.count; ++n)
            samples *= stages[n]->getFactor();

        // The finished block is taken from the last stage of the run: 512 samples through a run of
        // two 2x stages come out as 2048 in its buffer.
        block = stages[run.first + run.count - 1]->getProcessedSamples (channels, samples);
        from = block;
    }

    return block;
}

void Oversampling::processSamplesDown (const juce::dsp::AudioBlock<float>& output) noexcept
{
    if (! isReady)
        return;

    jassert (output.getNumChannels() <= numChannels && output.getNumSamples() <= maximumSamples);

    if (output.getNumChannels() > numChannels || output.getNumSamples() > maximumSamples || output.getNumSamples() == 0)
        return;

    const auto channels = output.getNumChannels();
    auto samples = output.getNumSamples();

    // samples becomes the length entering the last run. For a run of one 2x stage, then a run of
    // two, and 512 base samples it is 1024: the last run lowers into the first stage's buffer of
    // 1024, then samples drops to 512 and the first run lowers into output.
    for (size_t n = 0; n < runs.back().first; ++n)
        samples *= stages[n]->getFactor();

    // From the last run to the first, each brings the buffer of its last stage down into the buffer of
    // the stage before it (samples long), the first into output.
    for (auto r = runs.size(); r-- > 0;)
    {
        const auto& run = runs[r];
        const auto target = r == 0 ? output : stages[run.first - 1]->getProcessedSamples (channels, samples);

        if (polyphaseStages[run.first] != nullptr)
            Oversampling2TimesPolyphaseIIR<float>::lowerThrough (&polyphaseStages[run.first], run.count, target);
        else
            stages[run.first]->processSamplesDown (target);

        if (r > 0)
            for (auto n = runs[r - 1].first; n < run.first; ++n)
                samples /= stages[n]->getFactor();
    }

    if (shouldUseIntegerLatency && fractionalDelay > 0.0f)
        delay.process (output);
}

void Oversampling::updateRuns()
{
    polyphaseStages.clear();
    for (const auto& stage : stages)
        polyphaseStages.push_back (dynamic_cast<Oversampling2TimesPolyphaseIIR<float>*> (stage.get()));

    runs.clear();
    for (size_t n = 0; n < stages.size(); ++n)
    {
        // Both this stage and the first of the run must be polyphase. Each stage that joins passes
        // this check, so the first one's entry tells the kind of the whole run.
        const auto joins = ! runs.empty() && polyphaseStages[n] != nullptr && polyphaseStages[runs.back().first] != nullptr
                           && runs.back().count < Oversampling2TimesPolyphaseIIR<float>::maximumRun;
        if (joins)
            ++runs.back().count;
        else
            runs.push_back ({ n, 1 });
    }
}

float Oversampling::getUncompensatedLatency() const noexcept
{
    auto latency = 0.0f;
    size_t order = 1;

    for (const auto& stage : stages)
    {
        // A stage's latency is counted at its own raised rate, so it is divided by the factor
        // reached so far. Latencies of 30 and 10 in two 2x stages give 30 / 2 + 10 / 4 = 17.5 base
        // samples.
        order *= stage->getFactor();
        latency += stage->getLatencyInSamples() / static_cast<float> (order);
    }

    return latency;
}

void Oversampling::updateDelayLine() noexcept
{
    const auto latency = getUncompensatedLatency();
    // Distance to the next whole sample. A latency of 17.5 gives 0.5, raised below to 1.5 for a
    // total of 19; a whole latency gives exactly 1, which becomes 0.
    fractionalDelay = 1.0f - (latency - std::floor (latency));

    // A first-order Thiran delay is accurate only from about 0.618 samples, so a small fraction is
    // made up by one more whole sample.
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    delay.setDelay (fractionalDelay);
}

float Oversampling::getLatencyInSamples() const noexcept
{
    const auto latency = getUncompensatedLatency();
    // The sum is whole except for floating-point error, which the rounding removes.
    return shouldUseIntegerLatency ? std::nearbyint (latency + fractionalDelay) : latency;
}
} // namespace vedra

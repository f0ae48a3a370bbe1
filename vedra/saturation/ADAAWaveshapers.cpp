#include "vedra/saturation/ADAAWaveshapers.h"

namespace vedra
{
void ADAAWaveshapers::prepare (double sampleRate, int, int)
{
    envelopeDecay = std::exp (-1.0 / (0.1 * sampleRate));
    reset();
}

void ADAAWaveshapers::reset()
{
    for (auto& s : state)
        s = { 0.0, 0.0, getF1 (0.0), linearThreshold, 0.0, false, false };
}

void ADAAWaveshapers::initLookupTable (int tableType, int numPoints, float minX, float maxX)
{
    if (tableType < 0 || tableType > 3 || numPoints <= 1 || ! (minX < maxX))
        return;

    tableEnabled = false;
    const double step = (static_cast<double> (maxX) - minX) / (numPoints - 1);
    epsilonTable = epsilonDirect;
    bypassFloor = 0.0;
    if (tableType == 0)
    {
        // A step function has no slope inside a cell: differences below one step carry no information.
        epsilonTable = juce::jmax (step, epsilonDirect);
        bypassFloor = 2.0 * step;
    }
    else if (tableType == 1)
    {
        bypassFloor = juce::jmin (2.5 * step, 0.05);
    }

    ADAAIntegratedLookupTable<double>::Shape shape;
    shape.f = [this] (double x) { return getWaveshaper (x); };
    if (tableType == 2)
        shape.derivative = [this] (double x) { return getD1 (x); };
    if (tableType == 3)
        shape.secondDerivative = [this] (double x) { return getD2 (x); };
    shape.f1AtZero = getF1 (0.0);
    shape.f2AtZero = getF2 (0.0);

    auto newTable = std::make_unique<ADAAIntegratedLookupTable<double>>();
    if (newTable->build (tableType, numPoints, static_cast<double> (minX), static_cast<double> (maxX), shape))
    {
        table = std::move (newTable);
        tableEnabled = true;
    }
    // F2 of the last input came from the other set of functions.
    for (auto& s : state)
        s.f2OfX1Valid = false;
}

void ADAAWaveshapers::processSamplesADAA2LUT (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! tableEnabled)
    {
        processSamplesADAA2Direct (block, linearThreshold);
        return;
    }
    const double threshold = linearThreshold > 0.0 ? juce::jmax (bypassFloor, linearThreshold) : 0.0;
    processADAA2 (block, *table, epsilonTable, threshold);
}

void ADAAWaveshapers::processSamplesADAA2LUT (ADAAWaveshapers& first, ADAAWaveshapers& second, juce::dsp::AudioBlock<float> block,
                                              juce::dsp::AudioBlock<float> firstOut) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), first.state.size());
    bool shared = first.readsTableWithoutBypass() && second.readsTableWithoutBypass() && first.epsilonTable == second.epsilonTable;
    for (size_t ch = 0; ch < numChannels; ++ch)
        shared = shared && first.state[ch].x1 == second.state[ch].x1 && first.state[ch].x2 == second.state[ch].x2;

    if (! shared)
    {
        firstOut.copyFrom (block);
        first.processSamplesADAA2LUT (firstOut);
        second.processSamplesADAA2LUT (block);
        return;
    }

    const size_t numSamples = block.getNumSamples();
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        float* firstSamples = firstOut.getChannelPointer (ch);
        for (size_t start = 0; start < numSamples; start += chunkSize)
        {
            const size_t n = juce::jmin (chunkSize, numSamples - start);
            first.loadChunk (samples + start, n, first.state[ch]);
            first.shapeChunk (first, firstSamples + start, n, ch, *first.table, first.epsilonTable);
            second.shapeChunk (first, samples + start, n, ch, *second.table, second.epsilonTable);
        }
    }
}

void ADAAWaveshapers::loadChunk (const float* samples, size_t n, const ChannelState& s) noexcept
{
    double* x = chunkX.data();
    x[0] = s.x2;
    x[1] = s.x1;
    for (size_t i = 0; i < n; ++i)
        x[i + 2] = samples[i];
    for (size_t i = 0; i < n; ++i)
        chunkInverseStep[i] = 1.0 / (x[i + 2] - x[i + 1]);
    for (size_t i = 0; i < n; ++i)
        chunkInverseSpan[i] = 2.0 / (x[i + 2] - x[i]);
}
} // namespace vedra

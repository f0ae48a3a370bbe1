#pragma once

#include "vedra/saturation/ADAAInputChunk.h"
#include "vedra/saturation/ADAAIntegratedLookupTable.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <type_traits>

namespace vedra
{
/** A memoryless waveshaper made alias-poor by second-order antiderivative anti-aliasing (ADAA2), which
    delays the signal by one sample. A concrete shape supplies f, its antiderivatives F1, F2 and its
    derivatives; with a lookup table built, F1, F2 and f are read from it instead.
    Two channels of state. Audio thread, except initLookupTable, which allocates. */
class ADAAWaveshapers
{
public:
    virtual ~ADAAWaveshapers() = default;

    /** Clears the history of both channels (first-order term F1(0), envelope at the linear threshold). */
    virtual void reset();
    /** Builds the table of the shape: type 0..3 (see ADAAIntegratedLookupTable), numPoints > 1 and
        minX < maxX, else nothing changes. Survives prepare and reset. Not while processing. */
    virtual void initLookupTable (int tableType, int numPoints, float minX, float maxX);

    virtual double getWaveshaper (double x) const = 0;
    virtual double getF1 (double x) const = 0;
    virtual double getF2 (double x) const = 0;
    virtual double getD1 (double x) const = 0;
    virtual double getD2 (double x) const = 0;

    /** Sets the rate of the linear-region envelope (100 ms decay) and resets. The block size and the
        third argument are not needed: the state is fixed at two channels. */
    void prepare (double sampleRate, int blockSize, int unused);
    /** ADAA2 in place on the first two channels, from the table when one is built. Never allocates. */
    void processSamplesADAA2LUT (juce::dsp::AudioBlock<float> block) noexcept;
    /** Envelope level (linear) below 0.8 * threshold of which a channel passes the signal through a cheap
        three-sample average instead; it leaves that region when the envelope reaches the threshold. 0 is off. */
    void setLinearThreshold (double newThreshold) noexcept { linearThreshold = newThreshold; }
    bool isLookupTableEnabled() const noexcept { return tableEnabled; }
    const ADAAIntegratedLookupTable<double>* getLookupTable() const noexcept { return table.get(); }
    /** Whether processSamplesADAA2LUT reads the table's ADAA2 of every input: a table is built and the linear
        bypass is off. Only then may the table's ADAA2 of this shape be computed elsewhere (see advanceTablePast). */
    bool readsTableWithoutBypass() const noexcept { return tableEnabled && ! (linearThreshold > 0.0); }

    /** The channels of state; a block's further channels are left as they are. */
    static constexpr size_t maxChannels = 2;
    /** The last two inputs of a channel (< maxChannels), x2 the older: the history the next input is shaped after. */
    struct InputHistory
    {
        double x2 = 0, x1 = 0;
        bool operator== (const InputHistory& other) const noexcept { return x2 == other.x2 && x1 == other.x1; }
    };
    InputHistory getInputHistory (size_t channel) const noexcept { return { state[channel].x2, state[channel].x1 }; }
    /** For a pass that computes the table's ADAA2 of this shape elsewhere (as ADAAWaveshaperPair does for two
        shapes at once): after it has shaped the inputs of chunk, loaded after getInputHistory (channel), moves that
        channel's history past them, as processSamplesADAA2LUT would have. Only while readsTableWithoutBypass();
        changes nothing but that channel's history. Audio thread. */
    void advanceTablePast (const ADAAInputChunk& chunk, size_t channel) noexcept;

protected:
    /** ADAA2 from the analytic functions; each shape runs processADAA2 with itself, so nothing is virtual per sample. */
    virtual void processSamplesADAA2Direct (juce::dsp::AudioBlock<float>& block, double threshold) noexcept = 0;

    /** The ADAA2 recursion over f, F1 and F2 of functions (anything with getWaveshaper, getF1, getF2), or over
        the table's ADAA2 when functions is the table. */
    template <typename Functions>
    void processADAA2 (juce::dsp::AudioBlock<float>& block, const Functions& functions, double threshold) noexcept;

private:
    struct ChannelState;
    /** The chunk passes, written once over the vector type (see simd::dispatch). */
    struct Kernels;

    /** The recursion of processADAA2 without the linear-region bypass, in passes over chunks so that
        the divisions run as vector operations. */
    template <typename Functions>
    void processADAA2Chunked (float* samples, size_t numSamples, size_t channel, const Functions& functions) noexcept;
    /** The table's ADAA2 of n <= chunkSize samples in place, advancing the channel's history. */
    void processTableChunk (float* samples, size_t n, size_t channel) noexcept;
    /** term[i] = (f2[i + 1] - f2[i]) * inverseStep[i] for i < n. */
    static void quotientTerms (const double* f2, const double* inverseStep, double* term, size_t n) noexcept;
    /** out[i] = (term[i + 1] - term[i]) * inverseSpan[i] for i < n. */
    static void quotientOutputs (const double* term, const double* inverseSpan, float* out, size_t n) noexcept;
    /** The analytic ADAA2 of the chunk loaded (marking near inputs) into out, advancing s. */
    template <typename Functions>
    void shapeChunk (float* out, ChannelState& s, const Functions& functions) noexcept;
    /** Moves s past the loaded chunk whose F2 values are f2 (f2[i + 1] of input i): the last inputs, the last F2
        and the last first-order term as the term pass forms it. */
    template <typename Functions>
    void advance (ChannelState& s, const double* f2, const Functions& functions) const noexcept;
    /** The output where x0 and x2 nearly coincide: an expansion around their mean instead of a division by their difference. */
    template <typename Functions>
    static double expandAroundMean (const Functions& functions, double x2, double x1, double x0, double f2OfX1) noexcept
    {
        const double mean = 0.5 * (x0 + x2);
        const double delta = mean - x1;
        return std::abs (delta) < epsilonDirect ? functions.getWaveshaper (0.5 * (mean + x1))
                                                : (2.0 / delta) * (functions.getF1 (mean) + (f2OfX1 - functions.getF2 (mean)) / delta);
    }
    /** F2 of n values: one call for a table, which evaluates them in pairs. */
    template <typename Functions>
    static void evaluateF2 (const Functions& functions, const double* x, double* out, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = functions.getF2 (x[i]);
    }

    static constexpr double epsilonDirect = 1.0e-5;
    static constexpr size_t chunkSize = ADAAInputChunk::chunkSize;
    // The ill-conditioned branches of the analytic pass are rare: the chunk marks the groups of inputs that
    // need them, so that only those are visited again. chunkF2: F2 of x1 and of the inputs; chunkTerm: the
    // previous term and the chunk's terms (the table pass's outputs in double).
    ADAAInputChunk chunk;
    std::array<double, chunkSize + 2> chunkF2 {}, chunkTerm {};

    struct ChannelState
    {
        double x1 = 0, x2 = 0, previousTerm = 0, envelope = 0, f2OfX1 = 0;
        bool linear = false, f2OfX1Valid = false;
    };

    std::array<ChannelState, maxChannels> state;
    std::unique_ptr<ADAAIntegratedLookupTable<double>> table;
    bool tableEnabled = false;
    double linearThreshold = 0.0, bypassFloor = 0.0;
    double envelopeDecay = std::exp (-1.0 / (0.1 * 44100.0));
};

template <typename Functions>
void ADAAWaveshapers::processADAA2 (juce::dsp::AudioBlock<float>& block, const Functions& functions, double threshold) noexcept
{
    const size_t numChannels = juce::jmin (block.getNumChannels(), state.size());
    const size_t numSamples = block.getNumSamples();
    const bool bypassEnabled = threshold > 0.0;
    const double enterLinear = 0.8 * threshold;

    if (! bypassEnabled)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            for (size_t start = 0; start < numSamples; start += chunkSize)
                processADAA2Chunked (block.getChannelPointer (ch) + start, juce::jmin (chunkSize, numSamples - start), ch, functions);
        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        ChannelState s = state[ch];
        float* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double x0 = samples[i];
            double y = 0.0, term = 0.0;

            if (bypassEnabled)
            {
                s.envelope = juce::jmax (std::abs (x0), s.envelope * envelopeDecay);
                if (s.linear ? s.envelope >= threshold : s.envelope <= enterLinear)
                    s.linear = ! s.linear;
            }

            if (bypassEnabled && s.linear)
            {
                y = (x0 + s.x1 + s.x2) / 3.0;
                term = (s.x1 * s.x1 + x0 * x0 + s.x1 * x0) / 6.0; // ADAA2 of the identity
                s.f2OfX1Valid = false;
            }
            else if constexpr (std::is_same_v<Functions, ADAAIntegratedLookupTable<double>>)
            {
                y = functions.getADAA2 (s.x2, s.x1, x0);
                s.f2OfX1Valid = false;
            }
            else
            {
                const double f2OfX1 = s.f2OfX1Valid ? s.f2OfX1 : functions.getF2 (s.x1);
                const double f2OfX0 = functions.getF2 (x0);
                term = std::abs (x0 - s.x1) < epsilonDirect ? functions.getF1 (0.5 * (x0 + s.x1)) : (f2OfX0 - f2OfX1) / (x0 - s.x1);

                if (std::abs (x0 - s.x2) >= epsilonDirect)
                {
                    y = 2.0 * (term - s.previousTerm) / (x0 - s.x2);
                }
                else
                {
                    y = expandAroundMean (functions, s.x2, s.x1, x0, f2OfX1);
                }
                s.f2OfX1 = f2OfX0;
                s.f2OfX1Valid = true;
            }

            s.x2 = s.x1;
            s.x1 = x0;
            s.previousTerm = term;
            samples[i] = static_cast<float> (y);
        }
        state[ch] = s;
    }
}

template <typename Functions>
void ADAAWaveshapers::processADAA2Chunked (float* samples, size_t n, size_t channel, const Functions& functions) noexcept
{
    if constexpr (std::is_same_v<Functions, ADAAIntegratedLookupTable<double>>)
    {
        processTableChunk (samples, n, channel);
    }
    else
    {
        ChannelState& s = state[channel];
        chunk.loadMarkingNear (s.x2, s.x1, samples, n, epsilonDirect);
        shapeChunk (samples, s, functions);
    }
}

template <typename Functions>
void ADAAWaveshapers::shapeChunk (float* samples, ChannelState& s, const Functions& functions) noexcept
{
    const size_t n = chunk.size();
    const double* x = chunk.getInputs();                         // x[i + 2] is input i
    const double* inverseStep = chunk.getInverseSteps() + 1;      // 1 / (x[i + 2] - x[i + 1])
    const double* inverseSpan = chunk.getInverseSpans();          // 2 / (x[i + 2] - x[i])
    double* f2 = chunkF2.data();     // f2[i + 1] is F2 of input i
    double* term = chunkTerm.data(); // term[i + 1] belongs to input i

    f2[0] = s.f2OfX1Valid ? s.f2OfX1 : functions.getF2 (x[1]);
    term[0] = s.previousTerm;
    evaluateF2 (functions, x + 2, f2 + 1, n);

    // First-order terms; where neighbours nearly coincide, F1 at their mean replaces the quotient.
    quotientTerms (f2, inverseStep, term + 1, n);
    chunk.forEachInNearGroups ([&] (size_t i)
    {
        if (std::abs (x[i + 2] - x[i + 1]) < epsilonDirect)
            term[i + 1] = functions.getF1 (0.5 * (x[i + 2] + x[i + 1]));
    });

    quotientOutputs (term, inverseSpan, samples, n);
    chunk.forEachInNearGroups ([&] (size_t i)
    {
        if (std::abs (x[i + 2] - x[i]) < epsilonDirect)
            samples[i] = static_cast<float> (expandAroundMean (functions, x[i], x[i + 1], x[i + 2], f2[i]));
    });
    advance (s, f2, functions);
}

template <typename Functions>
void ADAAWaveshapers::advance (ChannelState& s, const double* f2, const Functions& functions) const noexcept
{
    const size_t n = chunk.size();
    const double* x = chunk.getInputs();
    s.x2 = x[n];
    s.x1 = x[n + 1];
    s.f2OfX1 = f2[n];
    s.f2OfX1Valid = true;
    s.previousTerm = std::abs (x[n + 1] - x[n]) < epsilonDirect ? functions.getF1 (0.5 * (x[n + 1] + x[n]))
                                                                : (f2[n] - f2[n - 1]) * chunk.getInverseSteps()[n];
}
} // namespace vedra

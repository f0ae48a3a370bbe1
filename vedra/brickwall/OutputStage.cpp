#include "OutputStage.h"

#include "ChunkGains.h"
#include "FiniteSample.h"
#include "vedra/util/Simd.h"

#include <cmath>

namespace brickwall
{
namespace
{
// Time constant of the release: after this long the gap to a steady target gain has shrunk to
// about 37 %.
constexpr double releaseSeconds = 0.02;
} // namespace

// ITU-R BS.1770-4, Annex 2: the 48-coefficient, 4-phase interpolating FIR of the true-peak meter.
// Rows are taps 0..11; columns are phases 0..3.
const std::array<float, 48> OutputStage::interpolationCoefficients {
     0.0017089843750f, -0.0291748046875f, -0.0189208984375f, -0.0083007812500f,
     0.0109863281250f,  0.0292968750000f,  0.0330810546875f,  0.0148925781250f,
    -0.0196533203125f, -0.0517578125000f, -0.0582275390625f, -0.0266113281250f,
     0.0332031250000f,  0.0891113281250f,  0.1015625000000f,  0.0476074218750f,
    -0.0594482421875f, -0.1665039062500f, -0.2003173828125f, -0.1022949218750f,
     0.1373291015625f,  0.4650878906250f,  0.7797851562500f,  0.9721679687500f,
     0.9721679687500f,  0.7797851562500f,  0.4650878906250f,  0.1373291015625f,
    -0.1022949218750f, -0.2003173828125f, -0.1665039062500f, -0.0594482421875f,
     0.0476074218750f,  0.1015625000000f,  0.0891113281250f,  0.0332031250000f,
    -0.0266113281250f, -0.0582275390625f, -0.0517578125000f, -0.0196533203125f,
     0.0148925781250f,  0.0330810546875f,  0.0292968750000f,  0.0109863281250f,
    -0.0083007812500f, -0.0189208984375f, -0.0291748046875f,  0.0017089843750f,
};

namespace
{
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

namespace
{
double kaiserSinc (double u, double halfWidth, double beta) noexcept
{
    const double r = u / halfWidth;
    const double window = r * r < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
    const double x = juce::MathConstants<double>::pi * u;
    return u == 0.0 ? 1.0 : window * std::sin (x) / x;
}
} // namespace

const std::array<float, OutputStage::halfBandWidth> OutputStage::halfBandCoefficients = []
{
    constexpr double beta = 4.0;
    std::array<double, halfBandWidth> h {};
    double sum = 0.0;
    for (int j = 0; j < halfBandWidth; ++j)
        sum += 2.0 * (h[static_cast<size_t> (j)] = kaiserSinc (j + 0.5, halfBandWidth + 0.5, beta));
    std::array<float, halfBandWidth> table {};
    for (size_t j = 0; j < table.size(); ++j)
        table[j] = static_cast<float> (h[j] / sum);
    return table;
}();

const std::array<float, 3 * OutputStage::quarterTaps> OutputStage::quarterCoefficients = []
{
    constexpr double beta = 5.0;
    std::array<float, 3 * quarterTaps> table {};
    for (int f = 1; f <= 3; ++f)
    {
        std::array<double, quarterTaps> g {};
        double sum = 0.0;
        for (int t = 0; t < quarterTaps; ++t)
            sum += (g[static_cast<size_t> (t)] = kaiserSinc (t - 3 - f / 4.0, quarterTaps / 2.0, beta));
        for (int t = 0; t < quarterTaps; ++t)
            table[static_cast<size_t> (quarterTaps * (f - 1) + t)] = static_cast<float> (g[static_cast<size_t> (t)] / sum);
    }
    return table;
}();

namespace
{
namespace simd = vedra::simd;

// The tables with each coefficient in the lanes of the widest vector, so that a kernel loads it (its first
// lanes, for a narrower vector) as it loads samples: a constant per tap that no register could hold.
struct alignas (sizeof (simd::Wide<float>)) Lanes
{
    float values[sizeof (simd::Wide<float>) / sizeof (float)];
};

template <size_t size>
std::array<Lanes, size> broadcast (const std::array<float, size>& coefficients)
{
    std::array<Lanes, size> table {};
    for (size_t i = 0; i < size; ++i)
        std::fill (std::begin (table[i].values), std::end (table[i].values), coefficients[i]);
    return table;
}

/** Coefficient i of a broadcast table in every lane of out. */
template <typename V, size_t size>
void loadCoefficient (const std::array<Lanes, size>& table, int i, V& out) noexcept
{
    simd::load (table[static_cast<size_t> (i)].values, out);
}

const auto broadcastCoefficients = broadcast (OutputStage::interpolationCoefficients);
const auto broadcastHalfBand = broadcast (OutputStage::halfBandCoefficients);
const auto broadcastQuarter = broadcast (OutputStage::quarterCoefficients);
} // namespace

void OutputStage::prepare (const juce::dsp::ProcessSpec& processSpec, double lookaheadMs)
{
    sampleRate = processSpec.sampleRate;
    fullLookahead = std::max (0, static_cast<int> (std::nearbyint (sampleRate * lookaheadMs / 1000.0)));

    channels.resize (static_cast<size_t> (processSpec.numChannels));
    for (auto& state : channels)
        state.audioDelay.prepare (fullLookahead + preciseDelay);
    gains.assign (chunkSize, 1.0f);
    estimates.assign (chunkSize, 0.0f);
    estimateDelayLine.prepare (fullLookahead);

    minimum.prepare (fullLookahead);
    firstBox.prepare (fullLookahead / 2 + 1);
    secondBox.prepare (fullLookahead - fullLookahead / 2 + 1);
    configureLookahead (1.0f);

    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (sampleRate * releaseSeconds)));
    reset();
}

void OutputStage::configureLookahead (float gain) noexcept
{
    lookahead = precise ? std::max (0, fullLookahead - (preciseDelay - estimateDelay)) : fullLookahead;
    minimum.setWindow (lookahead);
    firstBox.fill (lookahead / 2 + 1, gain);
    secondBox.fill (lookahead - lookahead / 2 + 1, gain);
    if (estimateDelayLine.getLength() != lookahead)
        estimateDelayLine.fill (lookahead, 0.0f);
    // The delay keeps its audio when its length stays (every look-ahead of 6 samples or more).
    for (auto& state : channels)
        if (state.audioDelay.getLength() != getLatencySamples())
            state.audioDelay.fill (getLatencySamples(), 0.0f);
}

void OutputStage::setPreciseTruePeak (bool enabled) noexcept
{
    if (enabled == precise)
        return;
    precise = enabled;
    configureLookahead (currentGain);
}

void OutputStage::reset() noexcept
{
    for (auto& state : channels)
    {
        state.audioDelay.fill (0.0f);
        state.samples.fill (0.0f);
        state.mids.fill (0.0f);
    }
    estimateDelayLine.fill (0.0f);
    minimum.reset();
    firstBox.fill (1.0f);
    secondBox.fill (1.0f);
    currentGain = previousStaticGain = 1.0f;
    gainMeter = 1.0f;
    truePeakMeter = 0.0f;
}

void OutputStage::setCeilingDb (float newCeilingDb) noexcept
{
    ceilingDb = newCeilingDb;
    ceilingLinear = juce::Decibels::decibelsToGain (newCeilingDb, -100.0f);
    updateKnee();
}

void OutputStage::setKneeDb (float newKneeDb) noexcept
{
    kneeDb = newKneeDb;
    updateKnee();
}

void OutputStage::updateKnee() noexcept
{
    // The curve depends on ceiling and width together, so either setter rebuilds it from both
    // stored values.
    knee.set (ceilingLinear, ceilingDb, kneeDb);
}

/** The peak estimates four neighbouring samples at a time, or eight in code compiled for AVX2: the same sums in
    the same order as one at a time. The estimates of a last, incomplete group fall past n, where they are never
    read. Vectors go by reference, as simd::dispatch's 256-bit ones must. */
struct OutputStage::PeakEstimates
{
    using Lane = float;

    template <typename Floats>
    static void run (const OutputStage& stage, const float* x, float* mids, float* peaks, int n) noexcept
    {
        constexpr int width = sizeof (Floats) / sizeof (float);
        using simd::abs, simd::max, simd::load;
        const Floats scale = Floats {} + stage.truePeakScale;
        if (stage.truePeakDetection && stage.precise)
        {
            runPrecise<Floats> (scale, x, mids, peaks, n);
            return;
        }
        for (int i = 0; i < n; i += width)
        {
            Floats estimate;
            load (x + i - estimateDelay, estimate);
            abs (estimate, estimate);
            if (stage.truePeakDetection)
            {
                Floats phases[interpolationPhases], samples, coefficient;
                load (x + i, samples);
                for (int k = 0; k < interpolationPhases; ++k)
                {
                    loadCoefficient (broadcastCoefficients, k, coefficient);
                    phases[k] = coefficient * samples;
                }
                for (int tap = 1; tap < interpolationTaps; ++tap)
                {
                    load (x + i - tap, samples);
                    for (int k = 0; k < interpolationPhases; ++k)
                    {
                        loadCoefficient (broadcastCoefficients, interpolationPhases * tap + k, coefficient);
                        phases[k] += coefficient * samples;
                    }
                }

                for (auto& phase : phases)
                    abs (phase, phase);
                Floats interpolated, other;
                max (phases[1], phases[0], interpolated);
                max (phases[3], phases[2], other);
                max (interpolated, other, interpolated);
                max (interpolated * scale, estimate, estimate);
            }
            Floats previous;
            load (peaks + i, previous);
            max (estimate, previous, estimate);
            simd::store (peaks + i, estimate);
        }
    }

    /** Points q[0] .. q[8] of each sample interval, q[0] and q[8] its samples, and q[-1], the last point of
        the interval before. Each point that is a local extreme of its neighbours is raised by the parabola
        through the three of them to its vertex, |q| + d^2 / (8 |c|) with d and c the first and second
        differences; that vertex then lies within half a point of it. */
    template <typename Floats>
    static void runPrecise (const Floats& scale, const float* x, float* mids, float* peaks, int n) noexcept
    {
        constexpr int width = sizeof (Floats) / sizeof (float);
        using simd::abs, simd::max, simd::load;

        // The half-band points: mids[i] between x[i - halfBandWidth] and the sample after it.
        for (int i = 0; i < n; i += width)
        {
            Floats sum {};
            for (int j = 0; j < halfBandWidth; ++j)
            {
                Floats before, after, coefficient;
                load (x + i - halfBandWidth - j, before);
                load (x + i - halfBandWidth + 1 + j, after);
                loadCoefficient (broadcastHalfBand, j, coefficient);
                sum += coefficient * (before + after);
            }
            simd::store (mids + i, sum);
        }

        const Floats zero {}, tiny = zero + 1.0e-30f, eighth = zero + 0.125f;
        for (int i = 0; i < n; i += width)
        {
            // y[r + 4] is the doubled-rate signal at 2 c + r, c = i - preciseDelay: even r the samples, odd the mids.
            Floats y[10];
            for (int r = -4; r <= 5; ++r)
                load (r % 2 == 0 ? x + i - preciseDelay + r / 2 : mids + i - 2 + (r - 1) / 2, y[r + 4]);
            // q[k + 1] is point k: f / 4 of a doubled-rate step after its value 2 c + base.
            Floats q[10] {};
            const auto between = [&] (int k, int base, int f)
            {
                Floats coefficient;
                for (int t = 0; t < quarterTaps; ++t)
                {
                    loadCoefficient (broadcastQuarter, quarterTaps * (f - 1) + t, coefficient);
                    q[k + 1] += coefficient * y[base + 1 + t];
                }
            };
            between (-1, -1, 3);
            for (int f = 1; f <= 3; ++f)
            {
                between (f, 0, f);
                between (4 + f, 1, f);
            }
            q[1] = y[4];
            q[5] = y[5];
            q[9] = y[6];

            Floats estimate = zero;
            for (int k = 1; k <= 8; ++k)
            {
                const auto d = q[k + 1] - q[k - 1];
                Floats curvature, magnitude;
                abs (q[k + 1] + q[k - 1] - q[k] - q[k], curvature);
                const auto extreme = (q[k] - q[k - 1]) * (q[k] - q[k + 1]) >= zero;
                const Floats rise = extreme ? d * d * eighth / (curvature + tiny) : zero;
                abs (q[k], magnitude);
                max (magnitude + rise, estimate, estimate);
            }
            Floats sample, previous;
            abs (y[4], sample);
            max (estimate * scale, sample, estimate);
            load (peaks + i, previous);
            max (estimate, previous, estimate);
            simd::store (peaks + i, estimate);
        }
    }
};

void OutputStage::addPeakEstimates (ChannelState& state, const float* data, int n) noexcept
{
    auto* x = state.samples.data() + history; // x[-1] .. x[-history] are the samples before the chunk
    std::copy (data, data + n, x);
    auto* mids = state.mids.data() + midHistory;
    simd::dispatch<PeakEstimates> (*this, x, mids, gains.data(), n);
    std::copy (x + n - history, x + n, state.samples.data());
    std::copy (mids + n - midHistory, mids + n, state.mids.data());
}

void OutputStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const auto useBoxes = lookahead > 0;
    const auto clampLevel = ceilingLinear;
    const auto release = 1.0f - releaseCoefficient;
    auto current = currentGain, previous = previousStaticGain;
    auto lowestApplied = 1.0f, largestPeak = 0.0f;

    for (size_t start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = static_cast<int> (std::min (chunkSize, numSamples - start));
        auto* chunkGains = gains.data();

        // Peak estimate over all channels. Non-finite input is replaced in the block so the delay below
        // only ever holds finite audio.
        std::fill (chunkGains, chunkGains + n, 0.0f);
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            zeroNonFinite (data, n);
            addPeakEstimates (channels[c], data, n);
        }

        std::copy (chunkGains, chunkGains + n, estimates.data());
        estimateDelayLine.process (estimates.data(), n);

        // One gain for all channels, in place of the peaks.
        knee.levelsToGains (chunkGains, n);
        for (int i = 0; i < n; ++i)
        {
            // Holding the lower of two successive static gains covers an inter-sample peak that two
            // neighbouring estimates share.
            const auto staticGain = chunkGains[i];
            const auto held = std::min (staticGain, previous);
            previous = staticGain;
            const auto released = current + (held - current) * release;
            current = held >= current ? released : held;
            chunkGains[i] = current;
        }
        minimum.process (chunkGains, n);
        if (useBoxes)
        {
            firstBox.process (chunkGains, n);
            secondBox.process (chunkGains, n);
        }
        lowestApplied = std::min (lowestApplied, lowestGain (chunkGains, n));
        for (int i = 0; i < n; ++i)
            largestPeak = std::max (largestPeak, estimates[static_cast<size_t> (i)] * chunkGains[i]);

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            channels[c].audioDelay.process (data, n);
            applyClampedGains (data, chunkGains, clampLevel, n);
        }
    }

    currentGain = current;
    previousStaticGain = previous;
    gainMeter = lowestApplied;
    truePeakMeter = largestPeak;
}
} // namespace brickwall

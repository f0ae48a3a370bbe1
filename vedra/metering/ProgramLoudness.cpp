/*
 * Measures momentary, short-term and integrated loudness and the loudness range of a programme.
 * process filters the channels and sums their weighted squares over steps of 100 ms; completeStep
 * puts each step's mean square into a ring and derives the two sliding values from it. Those that
 * pass the absolute gate go into two histograms, from which updateIntegrated and updateRange work
 * out the gated results. Memory therefore stays fixed however long the programme runs. prepare
 * must run before process.
 */
#include "vedra/metering/ProgramLoudness.h"

#include <algorithm>
#include <cmath>

namespace vedra
{
namespace
{
constexpr double offsetDb = -0.691;
constexpr double lowestLufs = -70.0, highestLufs = 10.0, binWidth = 0.01;
// The 80 dB span in bins of 0.01 dB gives 8000 bins.
constexpr int numBins = static_cast<int> ((highestLufs - lowestLufs) / binWidth);
// Counted in steps of 100 ms: 400 ms, 3 s and a hop of 1 s.
constexpr int momentarySteps = 4, shortTermSteps = 30, shortTermHop = 10;

// Zero energy maps to -1000, far below the -70 gate, instead of the logarithm's minus infinity.
double toLufs (double meanSquare) noexcept { return meanSquare > 0.0 ? offsetDb + 10.0 * std::log10 (meanSquare) : -1000.0; }
float toResult (double meanSquare) noexcept { return static_cast<float> (std::max (toLufs (meanSquare), static_cast<double> (ProgramLoudness::silenceLufs))); }
// -22.995 LUFS falls in bin 4700. Values outside the span go to the first or last bin, so the
// index stays valid.
int binOf (double lufs) noexcept { return std::clamp (static_cast<int> ((lufs - lowestLufs) / binWidth), 0, numBins - 1); }
} // namespace

void ProgramLoudness::Histogram::clear() noexcept
{
    std::fill (energies.begin(), energies.end(), 0.0);
    std::fill (counts.begin(), counts.end(), 0);
}

// Summing the energies beside the counts lets later means use the true values instead of bin
// centres.
void ProgramLoudness::Histogram::add (double energy, double lufs) noexcept
{
    const auto bin = static_cast<size_t> (binOf (lufs));
    energies[bin] += energy;
    ++counts[bin];
}

void ProgramLoudness::prepare (double sampleRate, int numChannels)
{
    const double pi = 3.14159265358979323846;
    // The pre-filter (a high shelf of about +4 dB) and the RLB high-pass of ITU-R BS.1770-4, designed
    // for the rate so that they give the recommendation's coefficients at 48 kHz.
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // vh is the shelf's linear gain, about 1.585, and vb, close to its square root, shapes the
        // transition through the band term.
        const double k = std::tan (pi * f0 / sampleRate), vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate), a0 = 1.0 + k / q + k * k;
        // The numerator stays 1, -2, 1 without division by a0, as the recommendation gives it.
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }

    const auto channels = static_cast<size_t> (std::max (0, numChannels));
    filterStates.assign (channels, {});
    channelWeights.assign (channels, 1.0);
    for (size_t c = 3; c < std::min<size_t> (5, channels); ++c)
        channelWeights[c] = 1.41;
    // Rounds a tenth of the rate to whole samples, halves up: 44100 Hz gives 4410 and 11025 Hz
    // gives 1103. The minimum of 1 keeps process advancing at tiny rates.
    stepLength = std::max (1, static_cast<int> ((static_cast<long long> (sampleRate) + 5) / 10));
    stepEnergies.assign (shortTermSteps, 0.0);
    for (auto* h : { &blocks, &shortTerms })
    {
        h->energies.assign (numBins, 0.0);
        h->counts.assign (numBins, 0);
    }
    reset();
}

// Starts a new programme with the coefficients, weights and step length that prepare set.
void ProgramLoudness::reset() noexcept
{
    for (auto& s : filterStates)
        s.fill (0.0);
    std::fill (stepEnergies.begin(), stepEnergies.end(), 0.0);
    stepSum = 0.0;
    stepFill = stepsDone = ringPosition = 0;
    blocks.clear();
    shortTerms.clear();
    momentary = shortTerm = integrated = silenceLufs;
    range = 0.0f;
}

namespace
{
/** K-weights n samples of each of numLanes channels (transposed direct form II, both sections in double) and
    adds their squares to energies. The channels run side by side: their recursions overlap. */
template <size_t numLanes>
void weighAndSquare (const double (&shelf)[5], const double (&highPass)[5], std::array<double, 4>* states,
                     const float* const* x, int n, double* energies) noexcept
{
    double s1[numLanes], s2[numLanes], h1[numLanes], h2[numLanes], sum[numLanes];
    for (size_t c = 0; c < numLanes; ++c)
    {
        s1[c] = states[c][0], s2[c] = states[c][1], h1[c] = states[c][2], h2[c] = states[c][3];
        sum[c] = 0.0;
    }
    for (int i = 0; i < n; ++i)
        for (size_t c = 0; c < numLanes; ++c)
        {
            const double in = x[c][i];
            const double shelved = shelf[0] * in + s1[c];
            // s1 takes the old s2, so it has to be updated before s2 is overwritten; the same
            // holds for h1 and h2 below.
            s1[c] = shelf[1] * in - shelf[3] * shelved + s2[c];
            s2[c] = shelf[2] * in - shelf[4] * shelved;
            const double y = highPass[0] * shelved + h1[c];
            h1[c] = highPass[1] * shelved - highPass[3] * y + h2[c];
            h2[c] = highPass[2] * shelved - highPass[4] * y;
            sum[c] += y * y;
        }
    for (size_t c = 0; c < numLanes; ++c)
    {
        states[c] = { s1[c], s2[c], h1[c], h2[c] };
        energies[c] = sum[c];
    }
}
} // namespace

// Measures the channels in pairs, with a last odd one alone: three channels run as 0 and 1, then
// 2. Channels beyond the prepared count are ignored.
void ProgramLoudness::process (const float* const* channels, int numChannels, int n) noexcept
{
    const auto numMeasured = std::min (static_cast<size_t> (std::max (0, numChannels)), filterStates.size());
    const double shelfCoefficients[] = { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2 };
    const double highPassCoefficients[] = { highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 };
    int done = 0;
    while (done < n)
    {
        // A run stops at the step boundary. With steps of 4410, a fill of 4000 and 1024 samples,
        // the runs are 410 and 614.
        const int length = std::min (n - done, stepLength - stepFill);
        for (size_t c = 0; c < numMeasured;)
        {
            // The null second pointer is not read, because the single-lane version touches lane 0
            // alone.
            const float* x[2] = { channels[c] + done, c + 1 < numMeasured ? channels[c + 1] + done : nullptr };
            double energies[2] {};
            if (c + 1 < numMeasured)
                weighAndSquare<2> (shelfCoefficients, highPassCoefficients, &filterStates[c], x, length, energies);
            else
                weighAndSquare<1> (shelfCoefficients, highPassCoefficients, &filterStates[c], x, length, energies);
            // This inner loop also moves c on to the next pair, which is why the outer loop has no
            // increment.
            for (size_t k = 0; k < 2 && c < numMeasured; ++k, ++c)
                stepSum += channelWeights[c] * energies[k];
        }
        done += length;
        stepFill += length;
        if (stepFill == stepLength)
            completeStep();
    }
}

// Closes a step and refreshes the results. The ring position moves on before the means are taken,
// so k = 1 is the newest step: at position 2 the last four steps are 1, 0, 29 and 28.
void ProgramLoudness::completeStep() noexcept
{
    stepEnergies[static_cast<size_t> (ringPosition)] = stepSum / stepLength;
    ringPosition = (ringPosition + 1) % shortTermSteps;
    stepSum = 0.0;
    stepFill = 0;
    ++stepsDone;

    const auto meanOfLast = [this] (int steps)
    {
        double sum = 0.0;
        for (int k = 1; k <= steps; ++k)
            sum += stepEnergies[static_cast<size_t> ((ringPosition - k + shortTermSteps) % shortTermSteps)];
        return sum / steps;
    };
    // Steps not yet measured count as zeros, so both values rise gradually after a reset; a steady
    // signal's short-term value starts about 14.8 dB low.
    const auto momentaryEnergy = meanOfLast (momentarySteps), shortTermEnergy = meanOfLast (shortTermSteps);
    momentary = toResult (momentaryEnergy);
    shortTerm = toResult (shortTermEnergy);

    // Gating blocks of 400 ms every 100 ms; short-term values for the range every second (2 s overlap). Each
    // result is measured again only when its histogram has changed: the scans are most of the meter's work.
    if (stepsDone >= momentarySteps && toLufs (momentaryEnergy) >= lowestLufs)
    {
        // Waiting for four steps keeps partly filled blocks out of the integrated value.
        blocks.add (momentaryEnergy, toLufs (momentaryEnergy));
        updateIntegrated();
    }
    // Passes at steps 30, 40, 50 and so on, provided the value reaches -70 LUFS.
    if (stepsDone >= shortTermSteps && (stepsDone - shortTermSteps) % shortTermHop == 0 && toLufs (shortTermEnergy) >= lowestLufs)
    {
        shortTerms.add (shortTermEnergy, toLufs (shortTermEnergy));
        updateRange();
    }
}

namespace
{
/** The first bin whose values lie at or above `gateEnergy` (by their mean), after the bins' total mean. */
int firstBinAbove (const std::vector<double>& energies, const std::vector<int>& counts, double gateEnergy) noexcept
{
    int bin = binOf (toLufs (gateEnergy));
    // The gate can fall inside a bin, which is then kept or dropped as a whole according to its
    // mean energy.
    if (counts[static_cast<size_t> (bin)] > 0 && energies[static_cast<size_t> (bin)] / counts[static_cast<size_t> (bin)] < gateEnergy)
        ++bin;
    return bin;
}

/** Mean energy of the values in the histogram from bin `first` on, and their count. */
std::pair<double, long long> meanFrom (const std::vector<double>& energies, const std::vector<int>& counts, int first) noexcept
{
    double sum = 0.0;
    long long count = 0;
    for (size_t b = static_cast<size_t> (first); b < counts.size(); ++b)
    {
        sum += energies[b];
        count += counts[b];
    }
    return { count > 0 ? sum / static_cast<double> (count) : 0.0, count };
}
} // namespace

// The relative gate is a tenth of the mean energy, 10 dB below it. If half the blocks are at -20
// LUFS and half at -40, the mean is about -23 and the gate about -33; the quiet half drops out and
// the result is -20.
void ProgramLoudness::updateIntegrated() noexcept
{
    const auto [mean, count] = meanFrom (blocks.energies, blocks.counts, 0);
    if (count == 0)
        return;
    const auto gated = meanFrom (blocks.energies, blocks.counts, firstBinAbove (blocks.energies, blocks.counts, mean * 0.1));
    integrated = toResult (gated.first);
}

// Works like updateIntegrated but with a gate 20 dB below the mean, and takes the spread of the
// remaining values. With fewer than two of them the previous range stands.
void ProgramLoudness::updateRange() noexcept
{
    const auto [mean, count] = meanFrom (shortTerms.energies, shortTerms.counts, 0);
    if (count == 0)
        return;
    const int first = firstBinAbove (shortTerms.energies, shortTerms.counts, mean * 0.01);
    const auto gatedCount = meanFrom (shortTerms.energies, shortTerms.counts, first).second;
    if (gatedCount < 2)
        return;
    // The values at the 10th and 95th percentile positions of the sorted gated values.
    const auto valueAt = [&] (long long position)
    {
        long long seen = 0;
        for (size_t b = static_cast<size_t> (first); b < shortTerms.counts.size(); ++b)
        {
            seen += shortTerms.counts[b];
            // Positions count from 0: with counts of 2 and 3, position 2 lies in the second bin.
            // The total can pass the position only at a bin that has entries, so the division is
            // never by zero.
            if (seen > position)
                return toLufs (shortTerms.energies[b] / shortTerms.counts[b]);
        }
        return highestLufs;
    };
    // Adding 0.5 rounds to the nearest position. For 21 values these are 2 and 19, the third and
    // the twentieth in ascending order.
    const auto low = valueAt (static_cast<long long> (static_cast<double> (gatedCount - 1) * 0.1 + 0.5));
    const auto high = valueAt (static_cast<long long> (static_cast<double> (gatedCount - 1) * 0.95 + 0.5));
    range = static_cast<float> (high - low);
}
} // namespace vedra

/*
 * Limits audio in place with one gain for all channels, driven by their joint peak estimate.
 * process works in chunks: each channel has its non-finite values replaced and raises the shared
 * gains array to its peaks, which the knee curve turns into gains. Those pass through a stage with
 * instant attack and slow release, a sliding minimum and two box filters, and then meet audio
 * delayed by the look-ahead plus the estimate's own delay. prepare must come first, since it sizes
 * the buffers and sets the filter lengths that reset keeps.
 */
#include "OutputStage.h"

#include "ChunkGains.h"
#include "FiniteSample.h"
#include "vedra/util/DoubleLanes.h"
#include "vedra/util/Float4.h"

#include <cmath>
#include <cstring>
#include <type_traits>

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
// The table with each coefficient in eight lanes, for eight or (the first four) four neighbouring estimates at a time.
const auto broadcastCoefficients = []
{
    // The table is filled during static initialization, so it must stay below the definition of
    // the coefficients it reads.
    std::array<vedra::Float8, OutputStage::interpolationCoefficients.size()> table {};
    for (size_t i = 0; i < table.size(); ++i)
        for (int k = 0; k < 8; ++k)
            table[i][k] = OutputStage::interpolationCoefficients[i];
    return table;
}();
} // namespace

void OutputStage::prepare (const juce::dsp::ProcessSpec& processSpec, double lookaheadMs)
{
    sampleRate = processSpec.sampleRate;
    // A halfway case goes to the even neighbour in the default rounding mode: 5 ms at 44100 Hz is
    // 220.5 and gives 220 samples.
    lookahead = std::max (0, static_cast<int> (std::nearbyint (sampleRate * lookaheadMs / 1000.0)));

    channels.resize (static_cast<size_t> (processSpec.numChannels));
    for (auto& state : channels)
    {
        // The 6 samples of the estimate come on top of the look-ahead, or the gain would arrive
        // late by that much. The fill that follows is what sets the length: prepare only gives
        // capacity, and reset refills at whatever length is set here.
        state.audioDelay.prepare (lookahead + estimateDelay);
        state.audioDelay.fill (lookahead + estimateDelay, 0.0f);
    }
    gains.assign (chunkSize, 1.0f);

    minimum.prepare (lookahead);
    // prepare only limits the window it already had, so a longer one has to be set here.
    minimum.setWindow (lookahead);
    // Together the boxes reach back exactly lookahead samples, the stretch over which the minimum
    // holds a dip: 220 gives lengths 111 and 111 (110 + 110 back), 5 gives 3 and 4 (2 + 3 back).
    firstBox.prepare (lookahead / 2 + 1);
    firstBox.fill (lookahead / 2 + 1, 1.0f);
    secondBox.prepare (lookahead - lookahead / 2 + 1);
    secondBox.fill (lookahead - lookahead / 2 + 1, 1.0f);

    // At 48000 Hz this is exp(-1 / 960), about 0.99896, so each sample closes about 0.1 % of the
    // gap.
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (sampleRate * releaseSeconds)));
    reset();
}

void OutputStage::reset() noexcept
{
    for (auto& state : channels)
    {
        state.audioDelay.fill (0.0f);
        state.samples.fill (0.0f);
    }
    minimum.reset();
    firstBox.fill (1.0f);
    secondBox.fill (1.0f);
    currentGain = previousStaticGain = 1.0f;
    gainMeter = 1.0f;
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
    read. */
struct OutputStage::PeakEstimates
{
    template <size_t numLanes>
    static void run (const OutputStage& stage, const float* x, float* peaks, int n) noexcept
    {
        using Floats = std::conditional_t<numLanes == 4, vedra::Float8, vedra::Float4>;
        constexpr int width = sizeof (Floats) / sizeof (float);
        // Copying through memcpy allows any address: x + i - tap is rarely aligned to a vector.
        const auto load = [] (Floats& v, const void* source) { std::memcpy (&v, source, sizeof (v)); };
        using vedra::Float4Ops::abs, vedra::Float4Ops::max;
        const Floats scale = Floats {} + stage.truePeakScale;
        // The last group may pass n but stays inside both buffers: n = 250 at width 8 ends with
        // elements 248..255 of 256. This relies on chunkSize being a multiple of the width.
        for (int i = 0; i < n; i += width)
        {
            Floats estimate;
            // The sample peak is read 6 samples back, at the centre of the filter, so that it and
            // the interpolated points describe the same moment.
            load (estimate, x + i - estimateDelay);
            abs (estimate, estimate);
            if (stage.truePeakDetection)
            {
                Floats phases[interpolationPhases], samples, coefficient;
                load (samples, x + i);
                // Tap 0 assigns the sums, which are uninitialized until here; the later taps add
                // to them.
                for (int k = 0; k < interpolationPhases; ++k)
                {
                    load (coefficient, &broadcastCoefficients[static_cast<size_t> (k)]);
                    phases[k] = coefficient * samples;
                }
                for (int tap = 1; tap < interpolationTaps; ++tap)
                {
                    load (samples, x + i - tap);
                    for (int k = 0; k < interpolationPhases; ++k)
                    {
                        load (coefficient, &broadcastCoefficients[static_cast<size_t> (interpolationPhases * tap + k)]);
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
            // Keeping the larger of the old and new value is what links the channels, so the
            // caller must zero the array before the first one.
            load (previous, peaks + i);
            max (estimate, previous, estimate);
            std::memcpy (peaks + i, &estimate, sizeof (estimate));
        }
    }
};

void OutputStage::addPeakEstimates (ChannelState& state, const float* data, int n) noexcept
{
    constexpr auto history = interpolationTaps - 1;
    auto* x = state.samples.data() + history; // x[-1] .. x[-history] are the samples before the chunk
    std::copy (data, data + n, x);
    vedra::lanes::run<PeakEstimates> (*this, x, gains.data(), n);
    // Saves the newest 11 samples as history for the next chunk. For a chunk shorter than that,
    // part of the old history moves down: n = 4 keeps x[-7] to x[3]. The ranges may overlap, which
    // a forward copy to a lower address allows.
    std::copy (x + n - history, x + n, state.samples.data());
}

void OutputStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // Without look-ahead both boxes are one sample long and have nothing to smooth.
    const auto useBoxes = lookahead > 0;
    const auto clampLevel = ceilingLinear;
    const auto release = 1.0f - releaseCoefficient;
    auto current = currentGain, previous = previousStaticGain;
    auto lowestApplied = 1.0f;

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

        // One gain for all channels, in place of the peaks.
        knee.levelsToGains (chunkGains, n);
        for (int i = 0; i < n; ++i)
        {
            // Holding the lower of two successive static gains covers an inter-sample peak that two
            // neighbouring estimates share.
            const auto staticGain = chunkGains[i];
            const auto held = std::min (staticGain, previous);
            previous = staticGain;
            // A lower gain is taken at once, a higher one is approached exponentially: at 48000
            // Hz, going from 0.5 towards 1 gives about 0.50052 after one sample.
            const auto released = current + (held - current) * release;
            current = held >= current ? released : held;
            chunkGains[i] = current;
        }
        // The hold has to come before the averaging. Each dip then lasts lookahead + 1 samples, as
        // long as the boxes' joint span, so their output has come down to it when the peak leaves
        // the delay.
        minimum.process (chunkGains, n);
        if (useBoxes)
        {
            firstBox.process (chunkGains, n);
            secondBox.process (chunkGains, n);
        }
        // Metered after smoothing but before the clamp, so the reading is the gain itself.
        lowestApplied = std::min (lowestApplied, lowestGain (chunkGains, n));

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            channels[c].audioDelay.process (data, n);
            applyClampedGains (data, chunkGains, clampLevel, n);
        }
    }

    // The release and the pairing of neighbouring gains carry on across blocks, so splitting the
    // audio differently does not restart them.
    currentGain = current;
    previousStaticGain = previous;
    gainMeter = lowestApplied;
}
} // namespace brickwall

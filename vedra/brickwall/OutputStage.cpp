#include "OutputStage.h"

#include "FiniteSample.h"

#include <cmath>
#include <cstring>

namespace brickwall
{
namespace
{
constexpr double releaseSeconds = 0.02;

// Four floats in one vector register (SSE, NEON), or four scalars where there is none.
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 loadFour (const float* source) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}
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

void OutputStage::prepare (const juce::dsp::ProcessSpec& processSpec, double lookaheadMs)
{
    sampleRate = processSpec.sampleRate;
    lookahead = std::max (0, static_cast<int> (std::nearbyint (sampleRate * lookaheadMs / 1000.0)));

    channels.resize (static_cast<size_t> (processSpec.numChannels));
    for (auto& state : channels)
    {
        state.audioDelay.prepare (lookahead + estimateDelay);
        state.audioDelay.fill (lookahead + estimateDelay, 0.0f);
    }
    gains.assign (chunkSize, 1.0f);

    minimum.prepare (lookahead);
    minimum.setWindow (lookahead);
    firstBox.prepare (lookahead / 2 + 1);
    firstBox.fill (lookahead / 2 + 1, 1.0f);
    secondBox.prepare (lookahead - lookahead / 2 + 1);
    secondBox.fill (lookahead - lookahead / 2 + 1, 1.0f);

    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (sampleRate * releaseSeconds)));
    reset();
}

void OutputStage::reset() noexcept
{
    for (auto& state : channels)
    {
        state.audioDelay.fill (0.0f);
        state.history.fill (0.0f);
        state.position = interpolationTaps - 1;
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
    knee.set (ceilingLinear, ceilingDb, kneeDb);
}

float OutputStage::peakEstimate (ChannelState& state, float x) const noexcept
{
    const auto position = state.position;
    const auto* older = state.history.data() + position; // older[j] is the sample j steps back, j >= 1
    auto estimate = std::abs (older[estimateDelay]);

    if (truePeakDetection)
    {
        // The interleaved table puts the four phases of one tap side by side, so one 4-lane multiply-add
        // per tap computes all phases. The newest sample comes from its register: reading it back as part
        // of a vector right after storing it would stall on store forwarding.
        const auto* row = interpolationCoefficients.data();
        auto phases = loadFour (row) * x;
        for (int tap = 1; tap < interpolationTaps; ++tap)
            phases += loadFour (row + interpolationPhases * tap) * older[tap];

        const auto interpolated = std::max (std::max (std::abs (phases[0]), std::abs (phases[1])),
                                            std::max (std::abs (phases[2]), std::abs (phases[3])));
        estimate = std::max (estimate, interpolated * truePeakScale);
    }

    state.history[static_cast<size_t> (position)] = x;
    state.history[static_cast<size_t> (position + interpolationTaps)] = x;
    state.position = position == 0 ? interpolationTaps - 1 : position - 1;
    return estimate;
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
    auto lowestGain = 1.0f;

    for (size_t start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);

        // Peak estimate over all channels, channel by channel. Non-finite input is replaced in the
        // block so the delay below only ever holds finite audio.
        std::fill (gains.begin(), gains.begin() + static_cast<std::ptrdiff_t> (n), 0.0f);
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            auto& state = channels[c];
            for (size_t i = 0; i < n; ++i)
            {
                data[i] = finiteOrZero (data[i]);
                gains[i] = std::max (gains[i], peakEstimate (state, data[i]));
            }
        }

        // One gain for all channels, in place of the peaks.
        for (size_t i = 0; i < n; ++i)
        {
            // Holding the lower of two successive static gains covers an inter-sample peak that two
            // neighbouring estimates share.
            const auto staticGain = knee.gainFor (gains[i]);
            const auto held = std::min (staticGain, previous);
            previous = staticGain;
            const auto released = current + (held - current) * release;
            current = held >= current ? released : held;

            auto gain = minimum.push (current);
            if (useBoxes)
                gain = secondBox.process (firstBox.process (gain));
            gains[i] = gain;
            lowestGain = std::min (lowestGain, gain);
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c) + start;
            auto& delay = channels[c].audioDelay;
            for (size_t i = 0; i < n; ++i)
                data[i] = juce::jlimit (-clampLevel, clampLevel, delay.process (data[i]) * gains[i]);
        }
    }

    currentGain = current;
    previousStaticGain = previous;
    gainMeter = lowestGain;
}
} // namespace brickwall

#include "OutputStage.h"

#include <cmath>
#include <limits>

namespace brickwall
{
namespace
{
constexpr double releaseSeconds = 0.02;

inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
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

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec, double lookaheadMs)
{
    sampleRate = spec.sampleRate;
    lookahead = std::max (0, static_cast<int> (std::nearbyint (sampleRate * lookaheadMs / 1000.0)));

    channels.resize (static_cast<size_t> (spec.numChannels));
    for (auto& state : channels)
    {
        state.audioDelay.prepare (lookahead + estimateDelay);
        state.audioDelay.fill (lookahead + estimateDelay, 0.0f);
    }
    inputs.assign (channels.size(), 0.0f);
    channelData.assign (channels.size(), nullptr);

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
    state.history[static_cast<size_t> (position)] = x;
    state.history[static_cast<size_t> (position + interpolationTaps)] = x;
    state.position = position == 0 ? interpolationTaps - 1 : position - 1;

    const auto* newest = state.history.data() + position; // newest[j] is the sample j steps back
    auto estimate = std::abs (newest[estimateDelay]);
    if (! truePeakDetection)
        return estimate;

    // The interleaved table lets the four phases accumulate side by side (one vector lane each).
    float phase[interpolationPhases] = {};
    const auto* coefficient = interpolationCoefficients.data();
    for (int tap = 0; tap < interpolationTaps; ++tap)
        for (int k = 0; k < interpolationPhases; ++k)
            phase[k] += coefficient[interpolationPhases * tap + k] * newest[tap];

    const auto interpolated = std::max (std::max (std::abs (phase[0]), std::abs (phase[1])),
                                        std::max (std::abs (phase[2]), std::abs (phase[3])));
    return std::max (estimate, interpolated * truePeakScale);
}

void OutputStage::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    for (size_t c = 0; c < numChannels; ++c)
        channelData[c] = block.getChannelPointer (c);

    const auto useBoxes = lookahead > 0;
    const auto clampLevel = ceilingLinear;
    auto lowestGain = 1.0f;

    for (size_t i = 0; i < numSamples; ++i)
    {
        auto peak = 0.0f;
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto x = finiteOrZero (channelData[c][i]);
            inputs[c] = x;
            peak = std::max (peak, peakEstimate (channels[c], x));
        }

        // Holding the lower of two successive static gains covers an inter-sample peak that two
        // neighbouring estimates share.
        const auto staticGain = knee.gainFor (peak);
        const auto held = std::min (staticGain, previousStaticGain);
        previousStaticGain = staticGain;
        if (held >= currentGain)
            currentGain += (held - currentGain) * (1.0f - releaseCoefficient);
        else
            currentGain = held;

        auto gain = minimum.push (currentGain);
        if (useBoxes)
            gain = secondBox.process (firstBox.process (gain));
        lowestGain = std::min (lowestGain, gain);

        for (size_t c = 0; c < numChannels; ++c)
            channelData[c][i] = juce::jlimit (-clampLevel, clampLevel, channels[c].audioDelay.process (inputs[c]) * gain);
    }

    gainMeter = lowestGain;
}
} // namespace brickwall

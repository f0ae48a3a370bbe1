/*
 * Turns float audio into values on the grid of a chosen word length. process walks the block
 * sample by sample across the channels and decides whether a channel is muted; if not,
 * ditherSample adds the noise of the selected type and rounds with quantise. The step sizes from
 * setBitDepth serve both paths, and one random state is shared, so the noise a channel gets
 * depends on how many channels run beside it. Until prepare has sized the channel list, process
 * touches no sample.
 */
#include "Dither.h"

namespace vedra
{
void Dither::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    for (size_t i = 0; i < designs.size(); ++i)
        designs[i].design (processSpec.sampleRate, designStrengths[i]);

    channels.assign (processSpec.numChannels, ChannelState {});
    reset();
}

void Dither::reset() noexcept
{
    std::fill (channels.begin(), channels.end(), ChannelState {});
    state = seed;
}

void Dither::setBitDepth (int newBits) noexcept
{
    bits = juce::jlimit (2, 24, newBits);
    // For 16 bits: step 1/32768, inverse 32768, maximum 32767/32768, threshold 1/65536. quantise
    // and process combine these values, so they must change together.
    step = std::ldexp (1.0f, 1 - bits);
    inverseStep = std::ldexp (1.0f, bits - 1);
    maximum = 1.0f - step;
    silenceThreshold = 0.5f * step;
}

float Dither::ditherSample (ChannelState& channel, float x) noexcept
{
    switch (type)
    {
        case tpdf:
        {
            const auto u1 = nextUniform();
            const auto u2 = nextUniform();
            return quantise (x + (u1 + u2) * step);
        }
        case highPassTpdf:
        {
            const auto u = nextUniform();
            // Each draw is added once and subtracted at the next sample, so the noise cancels at
            // low frequencies.
            const auto y = quantise (x + (u - channel.previousUniform) * step);
            channel.previousUniform = u;
            return y;
        }
        case shapedTpdf:
        {
            const auto& c = designs[static_cast<size_t> (designIndex)].getCoefficients();
            auto target = x;
            for (size_t k = 0; k < c.size(); ++k)
                target += c[k] * channel.errors[k];

            const auto u1 = nextUniform();
            const auto u2 = nextUniform();
            const auto y = quantise (target + (u1 + u2) * step);

            // Clamping the fed-back error keeps the loop stable when the quantiser clips at full scale.
            std::copy_backward (channel.errors.begin(), channel.errors.end() - 1, channel.errors.end());
            // Measured against target before dither, so the dither is shaped too. Unclipped,
            // dither gives at most one step and rounding half, 1.5 in all, so the limit of 2 acts
            // only on clipping.
            channel.errors[0] = juce::jlimit (-2.0f * step, 2.0f * step, target - y);
            return y;
        }
        case off:
        default:
            return x;
    }
}

void Dither::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (type == off)
        return;

    const auto numChannels = std::min (block.getNumChannels(), channels.size());
    const auto numSamples = block.getNumSamples();

    for (size_t i = 0; i < numSamples; ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto* data = block.getChannelPointer (c);
            auto& channel = channels[c];
            const auto x = data[i];

            if (autoMute)
            {
                if (std::abs (x) < silenceThreshold)
                {
                    // The counter stops at the limit: 22050 quiet samples are still dithered and
                    // the next one mutes.
                    if (channel.silentSamples >= silenceLengthSamples)
                    {
                        if (! channel.muted)
                        {
                            channel.errors.fill (0.0f);
                            channel.previousUniform = 0.0f;
                            channel.muted = true;
                        }
                    }
                    else
                    {
                        ++channel.silentSamples;
                    }

                    if (channel.muted)
                    {
                        // Rounds to 0: at 16 bits, 0.00001 gives floor (0.33 + 0.5) = 0.
                        data[i] = quantise (x);
                        continue;
                    }
                }
                else
                {
                    channel.silentSamples = 0;
                    channel.muted = false;
                }
            }

            data[i] = ditherSample (channel, x);
        }
    }
}
} // namespace vedra

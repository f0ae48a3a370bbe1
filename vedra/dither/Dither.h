#pragma once

#include <array>
#include <cstdint>

#include <juce_dsp/juce_dsp.h>

#include "DitherDesign.h"

namespace vedra
{
/** Requantises audio to a word length with TPDF dither, optionally high-passed or noise-shaped, and
    stops dithering a channel after a stretch of near-silence so digital silence stays exactly zero.
    prepare allocates; process is real-time safe. */
class Dither
{
public:
    enum Type
    {
        off = 0,
        tpdf = 1,
        highPassTpdf = 2, // difference of successive uniform values: noise rising with frequency
        shapedTpdf = 3    // TPDF with error feedback through the chosen DitherDesign
    };

    static constexpr int numDesigns = 4;
    static constexpr std::array<double, numDesigns> designStrengths { 0.35, 0.6, 0.85, 1.0 };
    /** Samples below the silence threshold after which a channel stops dithering. */
    static constexpr int silenceLengthSamples = 22050;

    /** Designs every strength for processSpec.sampleRate and sizes the per-channel state. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);
    /** Clears every channel's state and restarts the random sequence. */
    void reset() noexcept;

    /** Requantises block in place (up to the prepared channel count); nothing happens for type off. */
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    /** Target word length (2..24 bits): step 2^(1 - bits), maximum 1 - step, silence below step / 2. */
    void setBitDepth (int bits) noexcept;
    void setType (Type newType) noexcept { type = newType; }
    /** Which of the designStrengths the shaped type uses (0..numDesigns - 1). */
    void setDesignIndex (int index) noexcept { designIndex = juce::jlimit (0, numDesigns - 1, index); }
    void setAutoMute (bool enabled) noexcept { autoMute = enabled; }

    int getBitDepth() const noexcept { return bits; }
    /** One least significant bit at the current word length. */
    float getStep() const noexcept { return step; }
    float getMaximum() const noexcept { return maximum; }
    const DitherDesign& getDesign (int index) const noexcept { return designs[static_cast<size_t> (index)]; }

private:
    struct ChannelState
    {
        std::array<float, DitherDesign::order> errors {}; // errors[k] = e[n - 1 - k]
        float previousUniform = 0.0f;
        int silentSamples = 0;
        bool muted = false;
    };

    /** Uniform value in [-0.5, 0.5) from a 32-bit xorshift generator. */
    float nextUniform() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // x 2^-32 - 0.5 is (x - 2^31) 2^-32: the same value, rounded once, without a double.
        return static_cast<float> (static_cast<std::int32_t> (state ^ 0x80000000u)) * (1.0f / 4294967296.0f);
    }

    float quantise (float value) const noexcept
    {
        // The step is a power of two, so multiplying by its inverse is the exact division.
        return juce::jlimit (-1.0f, maximum, std::floor (value * inverseStep + 0.5f) * step);
    }

    float ditherSample (ChannelState& channel, float x) noexcept;

    static constexpr std::uint32_t seed = 305419896u;

    std::array<DitherDesign, numDesigns> designs;
    std::vector<ChannelState> channels;
    Type type = off;
    int designIndex = 1;
    int bits = 16;
    float step = 1.0f / 32768.0f, inverseStep = 32768.0f;
    float maximum = 1.0f - 1.0f / 32768.0f;
    float silenceThreshold = 1.0f / 65536.0f;
    bool autoMute = false;
    std::uint32_t state = seed;
};
} // namespace vedra

#pragma once

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <vector>

namespace vedra
{
template <typename SampleType>
class TPTFilterSVF;
template <typename SampleType>
class TPTFilterSVFPlus;

/** What TPTFilterSVF and TPTFilterSVFPlus share once settled: the coefficients of one state-variable
    section, whose output is low * lp + band * bp + high * hp, and the two integrator states of each
    channel. */
template <typename SampleType>
struct TPTSVFSection
{
    std::vector<SampleType> s1, s2;
    SampleType g = 0, kPlusG = 0, h = 0, low = 1, band = 0, high = 0;
};

/** The settled recursion of sections in the lanes of Vec (a SIMD register, a lane pair or a scalar),
    each lane with its own coefficients and states. */
template <typename Vec>
struct TPTSVFLanes
{
    Vec z1, z2, g, kPlusG, h, low, band, high;

    forcedinline Vec tick (Vec x) noexcept
    {
        const auto hp = (x - kPlusG * z1 - z2) * h;
        const auto bp = z1 + g * hp;
        const auto lp = z2 + g * bp;
        z1 = g * hp + bp;
        z2 = g * bp + lp;
        return low * lp + band * bp + high * hp;
    }
};

/** TPTFilterSVF and TPTFilterSVFPlus sections in a fixed order, filtering a block exactly as their
    process calls in turn would. While none of them glides they share one sample loop, so that the
    recursions of different sections overlap, with two sections of one or two channels in the lanes
    of a SIMD register. Audio thread; never allocates. */
template <typename SampleType>
class TPTFilterCascade
{
public:
    static constexpr size_t maxSections = 16;

    /** Removes every section. */
    void clear() noexcept { numEntries = 0; }
    /** Appends a section (at most maxSections); the filter must stay in place while it is in the cascade. */
    void add (TPTFilterSVF<SampleType>& filter) noexcept;
    void add (TPTFilterSVFPlus<SampleType>& filter) noexcept;

    /** Filters the block through every section in order. */
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept;

    /** The settled recursions of the sections in one sample loop: channel c of the block runs with the
        states of channel firstChannel + c, and the first section's output is scaled by gainAfterFirst.
        Bit for bit what the sections give one after another. The sections are prepared for the same
        number of channels; channels of the block beyond it are left as they are. */
    static void processSettled (TPTSVFSection<SampleType>* const* sections, size_t numSections,
                                const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel = 0,
                                SampleType gainAfterFirst = 1) noexcept;

private:
    /** One of the two filter kinds. */
    struct Entry
    {
        TPTFilterSVF<SampleType>* fixed;
        TPTFilterSVFPlus<SampleType>* gliding;
    };

    std::array<Entry, maxSections> entries {};
    size_t numEntries = 0;
};
} // namespace vedra

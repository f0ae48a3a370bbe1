#include "vedra/filters/TPTFilterCascade.h"

#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VEDRA_TPT_CASCADE_SSE2 1
#endif

#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"

namespace vedra
{
namespace
{
/** One section's settled recursion for the channels in the lanes of Vec, held in registers for a block. */
template <typename Vec>
struct SettledLanes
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

/** Sample i of Lanes channels, one per lane; the other lanes are zero. */
template <size_t Lanes, typename Vec, typename SampleType>
forcedinline Vec loadLanes (SampleType* const* x, size_t i) noexcept
{
#if VEDRA_TPT_CASCADE_SSE2
    if constexpr (std::is_same_v<SampleType, float>)
    {
        const auto first = _mm_load_ss (x[0] + i);
        if constexpr (Lanes == 1)
            return Vec::fromNative (first);
        else
            return Vec::fromNative (_mm_unpacklo_ps (first, _mm_load_ss (x[1] + i)));
    }
#endif
    auto v = Vec::expand (0);
    for (size_t c = 0; c < Lanes; ++c)
        v.set (c, x[c][i]);
    return v;
}

template <size_t Lanes, typename Vec, typename SampleType>
forcedinline void storeLanes (SampleType* const* x, size_t i, Vec v) noexcept
{
#if VEDRA_TPT_CASCADE_SSE2
    if constexpr (std::is_same_v<SampleType, float>)
    {
        _mm_store_ss (x[0] + i, v.value);
        if constexpr (Lanes == 2)
            _mm_store_ss (x[1] + i, _mm_shuffle_ps (v.value, v.value, _MM_SHUFFLE (1, 1, 1, 1)));
        return;
    }
#endif
    for (size_t c = 0; c < Lanes; ++c)
        x[c][i] = v.get (c);
}

/** The sections' recursions for Lanes channels, side by side in the lanes of Vec, held in registers
    for a block. The sections are staggered in time: in step t section k works on sample t - lag k, on
    what section k - 1 gave lag steps before, so that the recursions of one step are independent of
    each other and the processor overlaps them; a lag of two steps covers the time a sample takes
    through a section, so that no section waits for the one before it. Each lane does exactly the
    arithmetic of one channel, section by section. */
template <typename SampleType, size_t NumSections, size_t Lanes>
class StaggeredSections
{
public:
    StaggeredSections (TPTSVFSection<SampleType>* const* sectionsToUse, size_t firstStateChannel, SampleType gainAfterFirst) noexcept
        : sections (sectionsToUse), stateChannel (firstStateChannel), gain (Vec::expand (gainAfterFirst))
    {
        load (std::make_index_sequence<NumSections>());
    }

    /** The block: the first and last lag (NumSections - 1) steps leave out the sections outside it. */
    void process (SampleType* const* x, size_t numSamples) noexcept
    {
        const auto numSteps = numSamples + lag * (NumSections - 1);
        size_t t = 0;
        for (; t < lag * (NumSections - 1); ++t)
            edgeStep (x, t, numSamples);
        for (; t + lag <= numSamples; t += lag)
            steps (x, t, numSamples, std::make_index_sequence<lag>());
        for (; t < numSteps; ++t)
            edgeStep (x, t, numSamples);

        store (std::make_index_sequence<NumSections>());
    }

private:
    using Vec = juce::dsp::SIMDRegister<SampleType>;
    static constexpr size_t lag = 2;

    template <size_t... k>
    forcedinline void load (std::index_sequence<k...>) noexcept
    {
        (loadSection<k>(), ...);
    }

    template <size_t k>
    forcedinline void loadSection() noexcept
    {
        const auto& section = *sections[k];
        auto& s = settled[k];
        s.z1 = s.z2 = Vec::expand (0);
        for (size_t c = 0; c < Lanes; ++c)
        {
            s.z1.set (c, section.s1[stateChannel + c]);
            s.z2.set (c, section.s2[stateChannel + c]);
        }
        s.g = Vec::expand (section.g);
        s.kPlusG = Vec::expand (section.kPlusG);
        s.h = Vec::expand (section.h);
        s.low = Vec::expand (section.low);
        s.band = Vec::expand (section.band);
        s.high = Vec::expand (section.high);
    }

    template <size_t... k>
    forcedinline void store (std::index_sequence<k...>) noexcept
    {
        (storeSection<k>(), ...);
    }

    template <size_t k>
    forcedinline void storeSection() noexcept
    {
        for (size_t c = 0; c < Lanes; ++c)
        {
            sections[k]->s1[stateChannel + c] = settled[k].z1.get (c);
            sections[k]->s2[stateChannel + c] = settled[k].z2.get (c);
        }
    }

    /** Steps t to t + lag - 1 inside the block. */
    template <size_t... phase>
    forcedinline void steps (SampleType* const* x, size_t t, size_t numSamples, std::index_sequence<phase...>) noexcept
    {
        (step<phase, false> (x, t + phase, numSamples), ...);
    }

    forcedinline void edgeStep (SampleType* const* x, size_t t, size_t numSamples) noexcept
    {
        edgeStepOfPhase (x, t, numSamples, std::make_index_sequence<lag>());
    }

    template <size_t... phase>
    forcedinline void edgeStepOfPhase (SampleType* const* x, size_t t, size_t numSamples, std::index_sequence<phase...>) noexcept
    {
        ((t % lag == phase ? step<phase, true> (x, t, numSamples) : void()), ...);
    }

    /** Step t, from the last section back so that each takes its input before the one before it
        replaces it; Phase is t % lag. */
    template <size_t Phase, bool AtEdge>
    forcedinline void step (SampleType* const* x, size_t t, size_t numSamples) noexcept
    {
        stepBackwards<Phase, AtEdge> (x, t, numSamples, std::make_index_sequence<NumSections>());
    }

    template <size_t Phase, bool AtEdge, size_t... j>
    forcedinline void stepBackwards (SampleType* const* x, size_t t, size_t numSamples, std::index_sequence<j...>) noexcept
    {
        (tickSection<Phase, AtEdge, NumSections - 1 - j> (x, t, numSamples), ...);
    }

    template <size_t Phase, bool AtEdge, size_t k>
    forcedinline void tickSection (SampleType* const* x, size_t t, size_t numSamples) noexcept
    {
        if (AtEdge && ! (lag * k <= t && t < numSamples + lag * k))
            return;

        Vec v;
        if constexpr (k == 0)
            v = settled[0].tick (loadLanes<Lanes, Vec> (x, t)) * gain;
        else
            v = settled[k].tick (waiting[Phase][k]);

        if constexpr (k + 1 < NumSections)
            waiting[Phase][k + 1] = v;
        else
            storeLanes<Lanes> (x, t - lag * k, v);
    }

    TPTSVFSection<SampleType>* const* sections;
    size_t stateChannel;
    Vec gain;
    std::array<SettledLanes<Vec>, NumSections> settled;
    // waiting[p][k]: what section k takes in its next step t with t % lag = p, from section k - 1.
    std::array<std::array<Vec, NumSections>, lag> waiting;
};

template <typename SampleType, size_t NumSections, size_t Lanes>
void runTogether (TPTSVFSection<SampleType>* const* sections, SampleType* const* x, size_t numSamples,
                  size_t stateChannel, SampleType gainAfterFirst) noexcept
{
    StaggeredSections<SampleType, NumSections, Lanes> (sections, stateChannel, gainAfterFirst).process (x, numSamples);
}

/** Up to this many sections share a loop; their states then still fit in the registers. */
constexpr size_t maxTogether = 8;

template <typename SampleType>
using RunTogether = void (*) (TPTSVFSection<SampleType>* const*, SampleType* const*, size_t, size_t, SampleType) noexcept;

/** runTogether for 1 to maxTogether sections, indexed by the count less one. */
template <typename SampleType, size_t Lanes, size_t... counts>
constexpr std::array<RunTogether<SampleType>, sizeof...(counts)> runTogetherTable (std::index_sequence<counts...>)
{
    return { &runTogether<SampleType, counts + 1, Lanes>... };
}
} // namespace

template <typename SampleType>
void TPTFilterCascade<SampleType>::add (TPTFilterSVF<SampleType>& filter) noexcept
{
    jassert (numEntries < maxSections);
    if (numEntries < maxSections)
        entries[numEntries++] = { &filter, nullptr };
}

template <typename SampleType>
void TPTFilterCascade<SampleType>::add (TPTFilterSVFPlus<SampleType>& filter) noexcept
{
    jassert (numEntries < maxSections);
    if (numEntries < maxSections)
        entries[numEntries++] = { nullptr, &filter };
}

template <typename SampleType>
void TPTFilterCascade<SampleType>::process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
{
    std::array<TPTSVFSection<SampleType>*, maxSections> settled {};
    size_t numSettled = 0;
    bool together = true;

    for (size_t e = 0; e < numEntries; ++e)
    {
        const auto& entry = entries[e];
        if (entry.fixed != nullptr && ! entry.fixed->hasResponse())
            continue; // leaves the signal as it is

        auto* section = entry.fixed != nullptr ? &entry.fixed->section : &entry.gliding->section;
        together = together && (entry.gliding == nullptr || ! entry.gliding->isGliding())
                && (numSettled == 0 || section->s1.size() == settled[0]->s1.size());
        settled[numSettled++] = section;
    }

    if (together)
    {
        processSettled (settled.data(), numSettled, block);
        return;
    }

    for (size_t e = 0; e < numEntries; ++e)
    {
        if (entries[e].fixed != nullptr)
            entries[e].fixed->process (block);
        else
            entries[e].gliding->process (block);
    }
}

template <typename SampleType>
void TPTFilterCascade<SampleType>::processSettled (TPTSVFSection<SampleType>* const* sections, size_t numSections,
                                                   const juce::dsp::AudioBlock<SampleType>& block, size_t firstChannel,
                                                   SampleType gainAfterFirst) noexcept
{
    if (numSections == 0 || block.getNumSamples() == 0)
        return;

    auto numChannels = block.getNumChannels();
    for (size_t k = 0; k < numSections; ++k)
        numChannels = juce::jmin (numChannels, sections[k]->s1.size() - juce::jmin (firstChannel, sections[k]->s1.size()));

    static constexpr auto one = runTogetherTable<SampleType, 1> (std::make_index_sequence<maxTogether>());
    static constexpr auto two = runTogetherTable<SampleType, 2> (std::make_index_sequence<maxTogether>());

    for (size_t first = 0; first < numSections; first += maxTogether)
    {
        const auto count = juce::jmin (maxTogether, numSections - first);
        const auto gain = first == 0 ? gainAfterFirst : SampleType (1);

        // Channels in pairs, an odd one alone.
        for (size_t ch = 0; ch < numChannels; ch += 2)
        {
            SampleType* x[] = { block.getChannelPointer (ch), block.getChannelPointer (juce::jmin (ch + 1, numChannels - 1)) };
            const auto& table = ch + 1 < numChannels ? two : one;
            table[count - 1] (sections + first, x, block.getNumSamples(), firstChannel + ch, gain);
        }
    }
}

template class TPTFilterCascade<float>;
} // namespace vedra

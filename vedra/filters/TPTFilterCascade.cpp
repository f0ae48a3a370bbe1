#include "vedra/filters/TPTFilterCascade.h"

#include <utility>

#include "vedra/filters/TPTFilterSVF.h"
#include "vedra/filters/TPTFilterSVFPlus.h"
#include "vedra/util/Simd.h"

namespace vedra
{
namespace
{
/** Lane moves between the two halves of a four-lane vector (lanes 0-1 and 2-3). */
template <typename Vec>
struct Halves
{
    using Sample = simd::LaneOf<Vec>;

    /** [a0, a1, b0, b1] */
    static forcedinline Vec lowThenLow (Vec a, Vec b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 4, 5); }
    /** [a2, a3, b0, b1] */
    static forcedinline Vec highThenLow (Vec a, Vec b) noexcept { return __builtin_shufflevector (a, b, 2, 3, 4, 5); }
    /** [b0, b1, a2, a3] */
    static forcedinline Vec lowOfSecond (Vec a, Vec b) noexcept { return __builtin_shufflevector (a, b, 4, 5, 2, 3); }
    /** [a2, a3, a2, a3] */
    static forcedinline Vec highToLow (Vec a) noexcept { return __builtin_shufflevector (a, a, 2, 3, 2, 3); }

    /** Sample i of Channels (1 or 2) channels in the low half; the other lanes are zero. */
    template <size_t Channels>
    static forcedinline Vec load (Sample* const* x, size_t i) noexcept
    {
        return Vec { x[0][i], Channels == 2 ? x[1][i] : Sample (0), 0, 0 };
    }

    /** The low half into sample i of Channels channels. */
    template <size_t Channels>
    static forcedinline void store (Sample* const* x, size_t i, Vec v) noexcept
    {
        for (size_t c = 0; c < Channels; ++c)
            x[c][i] = v[c];
    }
};

/** The sections' recursions for one or two channels, two sections to a register: section 2 g in
    the low half of group g and section 2 g + 1 in its high half, each half with a lane per channel;
    a missing last section has zero coefficients and state, and stays zero.
    The sections are staggered in time: in step t section k works on sample t - lag k, on what
    section k - 1 gave lag steps before, so that the recursions of one step are independent of each
    other and the processor overlaps them; a lag of two steps covers the time a sample takes
    through a section, so that no section waits for the one before it. Each lane does exactly the
    arithmetic of one channel, section by section. */
template <typename SampleType, size_t NumSections, size_t Channels>
class StaggeredSections
{
public:
    StaggeredSections (TPTSVFSection<SampleType>* const* sectionsToUse, size_t firstStateChannel, SampleType gainAfterFirst) noexcept
        : sections (sectionsToUse), stateChannel (firstStateChannel),
          gain (Vec { gainAfterFirst, gainAfterFirst, 1, 1 })
    {
        forEachGroup ([this] (auto g) { loadGroup<g>(); });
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

        forEachGroup ([this] (auto g) { storeGroup<g>(); });
    }

private:
    using Vec = simd::Vector<SampleType, 4>;
    using H = Halves<Vec>;
    static constexpr size_t lag = 2, numGroups = (NumSections + 1) / 2;

    /** Calls f with each group index as a compile-time constant, so that the arrays indexed by it can
        live in registers. */
    template <typename F>
    static forcedinline void forEachGroup (F&& f) noexcept
    {
        forEachGroupOf (f, std::make_index_sequence<numGroups>());
    }

    template <typename F, size_t... g>
    static forcedinline void forEachGroupOf (F& f, std::index_sequence<g...>) noexcept
    {
        (f (std::integral_constant<size_t, g>()), ...);
    }

    template <size_t g>
    forcedinline void loadGroup() noexcept
    {
        const auto lanes = [this] (auto field)
        {
            SampleType v[4] {};
            for (size_t half = 0; half < 2 && 2 * g + half < NumSections; ++half)
                for (size_t c = 0; c < Channels; ++c)
                    v[2 * half + c] = field (*sections[2 * g + half], stateChannel + c);
            return Vec { v[0], v[1], v[2], v[3] };
        };
        auto& s = groups[g];
        s.z1 = lanes ([] (const auto& section, size_t ch) { return section.s1[ch]; });
        s.z2 = lanes ([] (const auto& section, size_t ch) { return section.s2[ch]; });
        s.g = lanes ([] (const auto& section, size_t) { return section.g; });
        s.kPlusG = lanes ([] (const auto& section, size_t) { return section.kPlusG; });
        s.h = lanes ([] (const auto& section, size_t) { return section.h; });
        s.low = lanes ([] (const auto& section, size_t) { return section.low; });
        s.band = lanes ([] (const auto& section, size_t) { return section.band; });
        s.high = lanes ([] (const auto& section, size_t) { return section.high; });
        for (auto& phase : given)
            phase[g] = Vec {};
    }

    template <size_t g>
    forcedinline void storeGroup() noexcept
    {
        for (size_t half = 0; half < 2 && 2 * g + half < NumSections; ++half)
            for (size_t c = 0; c < Channels; ++c)
            {
                sections[2 * g + half]->s1[stateChannel + c] = groups[g].z1[2 * half + c];
                sections[2 * g + half]->s2[stateChannel + c] = groups[g].z2[2 * half + c];
            }
    }

    /** Steps t to t + lag - 1, all inside the block. */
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

    /** Step t (Phase = t % lag), from the last group back, so that each takes its inputs before the
        group before it replaces them. */
    template <size_t Phase, bool AtEdge>
    forcedinline void step (SampleType* const* x, size_t t, size_t numSamples) noexcept
    {
        stepBackwards<Phase, AtEdge> (x, t, numSamples, std::make_index_sequence<numGroups>());
    }

    template <size_t Phase, bool AtEdge, size_t... j>
    forcedinline void stepBackwards (SampleType* const* x, size_t t, size_t numSamples, std::index_sequence<j...>) noexcept
    {
        (tickGroup<Phase, AtEdge, numGroups - 1 - j> (x, t, numSamples), ...);
    }

    template <size_t g>
    static constexpr bool inBlock (size_t half, size_t t, size_t numSamples) noexcept
    {
        const auto k = 2 * g + half;
        return k < NumSections && lag * k <= t && t < numSamples + lag * k;
    }

    template <size_t Phase, bool AtEdge, size_t g>
    forcedinline void tickGroup (SampleType* const* x, size_t t, size_t numSamples) noexcept
    {
        const bool lowInBlock = ! AtEdge || inBlock<g> (0, t, numSamples);
        const bool highInBlock = 2 * g + 1 < NumSections && (! AtEdge || inBlock<g> (1, t, numSamples));
        if (AtEdge && ! lowInBlock && ! highInBlock)
            return;

        // The low half takes the section before it, the high half the low half, both lag steps ago.
        auto& out = given[Phase];
        Vec in;
        if constexpr (g == 0)
            in = H::lowThenLow (lowInBlock ? H::template load<Channels> (x, t) : Vec {}, out[0]);
        else
            in = H::highThenLow (out[g - 1], out[g]);

        auto& s = groups[g];
        const auto z1 = s.z1, z2 = s.z2;
        out[g] = s.tick (in);
        if constexpr (g == 0)
            out[0] = out[0] * gain;

        // A section outside the block keeps its state.
        if (AtEdge && ! lowInBlock)
        {
            s.z1 = H::lowOfSecond (s.z1, z1);
            s.z2 = H::lowOfSecond (s.z2, z2);
        }
        if (AtEdge && ! highInBlock)
        {
            s.z1 = H::lowOfSecond (z1, s.z1);
            s.z2 = H::lowOfSecond (z2, s.z2);
        }

        if constexpr (g + 1 == numGroups)
        {
            constexpr bool lastIsHigh = NumSections % 2 == 0;
            if (lastIsHigh ? highInBlock : lowInBlock)
                H::template store<Channels> (x, t - lag * (NumSections - 1), lastIsHigh ? H::highToLow (out[g]) : out[g]);
        }
    }

    TPTSVFSection<SampleType>* const* sections;
    size_t stateChannel;
    Vec gain;
    std::array<TPTSVFLanes<Vec>, numGroups> groups;
    // given[p][g]: what group g gave in the last step t with t % lag = p.
    std::array<std::array<Vec, numGroups>, lag> given;
};

template <typename SampleType, size_t NumSections, size_t Channels>
void runTogether (TPTSVFSection<SampleType>* const* sections, SampleType* const* x, size_t numSamples,
                  size_t stateChannel, SampleType gainAfterFirst) noexcept
{
    StaggeredSections<SampleType, NumSections, Channels> (sections, stateChannel, gainAfterFirst).process (x, numSamples);
}

/** Up to this many sections share a loop; more would crowd the registers. */
constexpr size_t maxTogether = 8;

template <typename SampleType>
using RunTogether = void (*) (TPTSVFSection<SampleType>* const*, SampleType* const*, size_t, size_t, SampleType) noexcept;

/** runTogether for 1 to maxTogether sections, indexed by the count less one. */
template <typename SampleType, size_t Channels, size_t... counts>
constexpr std::array<RunTogether<SampleType>, sizeof...(counts)> runTogetherTable (std::index_sequence<counts...>)
{
    return { &runTogether<SampleType, counts + 1, Channels>... };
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

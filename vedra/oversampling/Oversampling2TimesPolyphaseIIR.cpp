#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"

#include <type_traits>
#include <utility>

namespace vedra
{
namespace
{
/** The sections of one direction of a stage (both cascades in the lanes) and their state; last holds
    the cascades' outputs of the last sample down. */
template <typename Vec>
struct Filter
{
    const Vec* coefficients = nullptr;
    Vec* state = nullptr;
    size_t numSections = 0;
    Vec* last = nullptr;
};

using simd::load;
using simd::store;

/** n samples through a cascade of all-pass sections (a + z^-1) / (1 + a z^-1) at the rate of one
    polyphase branch, which are the (a + z^-2) / (1 + a z^-2) sections of the design at the higher
    rate. Section by section over the samples, which stay in registers with the section's state: each
    lane does exactly the arithmetic of the one-channel, sample-by-sample form. */
template <size_t n, typename Vec>
inline void allPassCascade (const Filter<Vec>& filter, Vec (&x)[n]) noexcept
{
    for (size_t k = 0; k < filter.numSections; ++k)
    {
        const auto alpha = filter.coefficients[k];
        auto s = filter.state[k];

        for (size_t j = 0; j < n; ++j)
        {
            const auto y = alpha * x[j] + s;
            s = x[j] - alpha * y;
            x[j] = y;
        }

        filter.state[k] = s;
    }
}

// On the way up, both cascades of a stage take the same input sample, in lanes [a, b, a, b] for
// channels a and b; the direct cascade gives the even output samples and the delayed one the odd ones,
// in lanes [a even, b even, a odd, b odd]. A mono block has zeros in the lanes of b, which is neither
// read nor written. Whole groups of samples move through the lanes by shuffles, others one by one.

template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void gatherUp (const SampleType* in0, const SampleType* in1, Vec (&x)[n]) noexcept
{
    if constexpr (n % 4 == 0)
    {
        for (size_t j = 0; j < n; j += 4)
        {
            const auto a = load<Vec> (in0 + j), b = stereo ? load<Vec> (in1 + j) : Vec {};
            x[j] = __builtin_shufflevector (a, b, 0, 4, 0, 4);
            x[j + 1] = __builtin_shufflevector (a, b, 1, 5, 1, 5);
            x[j + 2] = __builtin_shufflevector (a, b, 2, 6, 2, 6);
            x[j + 3] = __builtin_shufflevector (a, b, 3, 7, 3, 7);
        }
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            const auto b = stereo ? in1[j] : SampleType (0);
            x[j] = Vec { in0[j], b, in0[j], b };
        }
    }
}

/** A stage's outputs as the inputs of the next stage up: each output vector holds two samples. */
template <size_t n, typename Vec>
inline void spread (const Vec (&y)[n], Vec (&x)[2 * n]) noexcept
{
    for (size_t j = 0; j < n; ++j)
    {
        x[2 * j] = __builtin_shufflevector (y[j], y[j], 0, 1, 0, 1);
        x[2 * j + 1] = __builtin_shufflevector (y[j], y[j], 2, 3, 2, 3);
    }
}

template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void scatterUp (const Vec (&y)[n], SampleType* out0, SampleType* out1) noexcept
{
    if constexpr (n % 2 == 0)
    {
        for (size_t j = 0; j < n; j += 2)
        {
            store (out0 + 2 * j, __builtin_shufflevector (y[j], y[j + 1], 0, 2, 4, 6));
            if constexpr (stereo)
                store (out1 + 2 * j, __builtin_shufflevector (y[j], y[j + 1], 1, 3, 5, 7));
        }
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            out0[2 * j] = y[j][0];
            out0[2 * j + 1] = y[j][2];
            if constexpr (stereo)
            {
                out1[2 * j] = y[j][1];
                out1[2 * j + 1] = y[j][3];
            }
        }
    }
}

/** n input samples of filters[0] up through remaining stages, the output of each feeding the next in
    registers, into the last stage's buffer (n x 2^remaining samples a channel). */
template <size_t remaining, bool stereo, size_t n, typename Vec, typename SampleType>
inline void raise (const Filter<Vec>* filters, Vec (&x)[n], SampleType* out0, SampleType* out1) noexcept
{
    allPassCascade (filters[0], x);

    if constexpr (remaining == 1)
    {
        scatterUp<stereo> (x, out0, out1);
    }
    else
    {
        Vec next[2 * n];
        spread (x, next);
        raise<remaining - 1, stereo> (filters + 1, next, out0, out1);
    }
}

// On the way down, the even input samples of a stage feed the direct cascade and the odd ones the
// delayed cascade, in lanes [a even, b even, a odd, b odd]; the stage's outputs come two samples of
// both channels to a vector, [a, b, a next, b next], which is how the next stage down takes them.

template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void gatherDown (const SampleType* in0, const SampleType* in1, Vec (&x)[n]) noexcept
{
    if constexpr (n % 2 == 0)
    {
        for (size_t j = 0; j < n; j += 2)
        {
            const auto a = load<Vec> (in0 + 2 * j), b = stereo ? load<Vec> (in1 + 2 * j) : Vec {};
            x[j] = __builtin_shufflevector (a, b, 0, 4, 1, 5);
            x[j + 1] = __builtin_shufflevector (a, b, 2, 6, 3, 7);
        }
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            const auto even = stereo ? in1[2 * j] : SampleType (0), odd = stereo ? in1[2 * j + 1] : SampleType (0);
            x[j] = Vec { in0[2 * j], even, in0[2 * j + 1], odd };
        }
    }
}

/** The stage's outputs from its cascades' outputs x: each is the mean of the delayed cascade's output
    of the sample before (last holds it for x[0]) and the direct cascade's output; with n odd, only
    lanes 0 and 1 of the last vector are outputs. */
template <size_t n, typename Vec>
inline void combine (Vec& last, const Vec (&x)[n], Vec (&p)[(n + 1) / 2]) noexcept
{
    const auto half = simd::LaneOf<Vec> (0.5);
    auto previous = last;

    for (size_t i = 0; 2 * i + 1 < n; ++i)
    {
        p[i] = (__builtin_shufflevector (previous, x[2 * i], 2, 3, 6, 7) + __builtin_shufflevector (x[2 * i], x[2 * i + 1], 0, 1, 4, 5)) * half;
        previous = x[2 * i + 1];
    }

    if constexpr (n % 2 == 1)
    {
        p[n / 2] = (__builtin_shufflevector (previous, previous, 2, 3, 2, 3) + x[n - 1]) * half;
        previous = x[n - 1];
    }

    last = previous;
}

template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void scatterDown (const Vec (&p)[(n + 1) / 2], SampleType* out0, SampleType* out1) noexcept
{
    if constexpr (n % 4 == 0)
    {
        for (size_t i = 0; i < n / 2; i += 2)
        {
            store (out0 + 2 * i, __builtin_shufflevector (p[i], p[i + 1], 0, 2, 4, 6));
            if constexpr (stereo)
                store (out1 + 2 * i, __builtin_shufflevector (p[i], p[i + 1], 1, 3, 5, 7));
        }
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            out0[j] = p[j / 2][2 * (j % 2)];
            if constexpr (stereo)
                out1[j] = p[j / 2][2 * (j % 2) + 1];
        }
    }
}

/** n input samples of filters[remaining - 1] down through it and the stages before it, the output of
    each feeding the one before in registers, into n / 2^remaining output samples a channel. */
template <size_t remaining, bool stereo, size_t n, typename Vec, typename SampleType>
inline void lower (const Filter<Vec>* filters, Vec (&x)[n], SampleType* out0, SampleType* out1) noexcept
{
    const auto& filter = filters[remaining - 1];
    allPassCascade (filter, x);
    Vec p[(n + 1) / 2];
    combine (*filter.last, x, p);

    if constexpr (remaining == 1)
        scatterDown<stereo, n> (p, out0, out1);
    else
        lower<remaining - 1, stereo> (filters, p, out0, out1);
}

/** Runs step over numSamples in tiles of tileSize, then sample by sample; step (n, offset) handles n
    samples from offset on. */
template <size_t tileSize, typename Step>
inline void inTiles (size_t numSamples, Step&& step) noexcept
{
    size_t i = 0;
    for (; i + tileSize <= numSamples; i += tileSize)
        step (std::integral_constant<size_t, tileSize>(), i);
    for (; i < numSamples; ++i)
        step (std::integral_constant<size_t, 1>(), i);
}

/** Base-rate samples per tile for a run of numStages: at most eight vectors at the last stage. */
constexpr size_t tileSizeFor (size_t numStages) { return numStages >= 3 ? 2 : 4; }

/** Calls run (numStages, stereo) with both as compile-time constants. */
template <size_t maximumRun, typename Run>
inline void withConstants (size_t numStages, bool stereo, Run&& run) noexcept
{
    static_assert (maximumRun == 3);
    const auto withStereo = [&] (auto count)
    {
        if (stereo)
            run (count, std::true_type());
        else
            run (count, std::false_type());
    };

    if (numStages == 1)
        withStereo (std::integral_constant<size_t, 1>());
    else if (numStages == 2)
        withStereo (std::integral_constant<size_t, 2>());
    else
        withStereo (std::integral_constant<size_t, 3>());
}
} // namespace

template <typename SampleType>
typename Oversampling2TimesPolyphaseIIR<SampleType>::Design
Oversampling2TimesPolyphaseIIR<SampleType>::design (SampleType transitionWidth, SampleType stopbandDb)
{
    using Polynomial = juce::dsp::Polynomial<SampleType>;
    const auto structure = juce::dsp::FilterDesign<SampleType>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    Design d;

    // The first section of the delayed path is the unit delay itself.
    const auto numDirect = static_cast<size_t> (structure.directPath.size());
    const auto numDelayed = static_cast<size_t> (juce::jmax (0, structure.delayedPath.size() - 1));

    for (size_t k = 0; k < juce::jmax (numDirect, numDelayed); ++k)
    {
        Vec c {};
        for (int lane = 0; lane < 4; ++lane)
        {
            const bool direct = lane < 2;
            const auto index = static_cast<int> (direct ? k : k + 1);
            const auto& path = direct ? structure.directPath : structure.delayedPath;
            c[lane] = k < (direct ? numDirect : numDelayed) ? path.getObjectPointer (index)->coefficients[0] : SampleType (1);
        }
        d.coefficients.push_back (c);
    }

    // The latency is the phase delay near 0 Hz of the whole filter written as one transfer function
    // (direct + delayed path over their common denominator), computed as the reference design does.
    const auto one = SampleType (1);
    const auto cascade = [one] (const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<SampleType>>& path)
    {
        Polynomial numerator ({ one }), denominator ({ one });

        for (auto* section : path)
        {
            const auto* c = section->getRawCoefficients();

            if (section->getFilterOrder() == 1)
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
            }
            else
            {
                numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
            }
        }

        return std::make_pair (numerator, denominator);
    };

    const auto [n1, d1] = cascade (structure.directPath);
    const auto [n2, d2] = cascade (structure.delayedPath);
    auto numerator = n1.getProductWith (d2).getSumWith (n2.getProductWith (d1));
    auto denominator = d1.getProductWith (d2);

    juce::dsp::IIR::Coefficients<SampleType> whole;
    whole.coefficients.clear();
    const auto inversion = one / denominator[0];

    for (int i = 0; i <= numerator.getOrder(); ++i)
        whole.coefficients.add (numerator[i] * inversion);

    for (int i = 1; i <= denominator.getOrder(); ++i)
        whole.coefficients.add (denominator[i] * inversion);

    d.latency = static_cast<SampleType> (-whole.getPhaseForFrequency (0.0001, 1.0) / (0.0001 * juce::MathConstants<double>::twoPi));
    return d;
}

template <typename SampleType>
Oversampling2TimesPolyphaseIIR<SampleType>::Oversampling2TimesPolyphaseIIR (size_t channels,
                                                                            SampleType transitionWidthUp, SampleType stopbandDbUp,
                                                                            SampleType transitionWidthDown, SampleType stopbandDbDown)
    : OversamplingStage<SampleType> (channels, 2),
      up (design (transitionWidthUp, stopbandDbUp)),
      down (design (transitionWidthDown, stopbandDbDown)),
      latency (up.latency + down.latency),
      stateUp (up.coefficients.size(), Vec {}),
      stateDown (down.coefficients.size(), Vec {})
{
    jassert (channels <= 2);
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::reset() noexcept
{
    OversamplingStage<SampleType>::reset();
    std::fill (stateUp.begin(), stateUp.end(), Vec {});
    std::fill (stateDown.begin(), stateDown.end(), Vec {});
    lastDown = Vec {};
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    auto* self = this;
    raiseThrough (&self, 1, input);
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    auto* self = this;
    lowerThrough (&self, 1, output);
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::raiseThrough (Oversampling2TimesPolyphaseIIR* const* stages, size_t numStages,
                                                               const juce::dsp::AudioBlock<const SampleType>& input) noexcept
{
    jassert (numStages >= 1 && numStages <= maximumRun);
    const auto numSamples = input.getNumSamples();

    if (input.getNumChannels() == 0 || numSamples == 0)
        return;

    Filter<Vec> filters[maximumRun];
    for (size_t k = 0; k < numStages; ++k)
        filters[k] = { stages[k]->up.coefficients.data(), stages[k]->stateUp.data(), stages[k]->up.coefficients.size(), nullptr };

    auto& buffer = stages[numStages - 1]->buffer;
    const auto stereo = input.getNumChannels() > 1;
    const auto* in0 = input.getChannelPointer (0);
    const auto* in1 = stereo ? input.getChannelPointer (1) : in0;
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = stereo ? buffer.getWritePointer (1) : out0;

    withConstants<maximumRun> (numStages, stereo, [&] (auto count, auto isStereo)
    {
        inTiles<tileSizeFor (count())> (numSamples, [&] (auto n, size_t i)
        {
            Vec x[n()];
            gatherUp<isStereo()> (in0 + i, in1 + i, x);
            raise<count(), isStereo()> (filters, x, out0 + (i << count()), out1 + (i << count()));
        });
    });
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::lowerThrough (Oversampling2TimesPolyphaseIIR* const* stages, size_t numStages,
                                                               const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    jassert (numStages >= 1 && numStages <= maximumRun);
    const auto numSamples = output.getNumSamples();

    if (output.getNumChannels() == 0 || numSamples == 0)
        return;

    Filter<Vec> filters[maximumRun];
    for (size_t k = 0; k < numStages; ++k)
        filters[k] = { stages[k]->down.coefficients.data(), stages[k]->stateDown.data(), stages[k]->down.coefficients.size(),
                       &stages[k]->lastDown };

    const auto& buffer = stages[numStages - 1]->buffer;
    const auto stereo = output.getNumChannels() > 1;
    const auto* in0 = buffer.getReadPointer (0);
    const auto* in1 = stereo ? buffer.getReadPointer (1) : in0;
    auto* out0 = output.getChannelPointer (0);
    auto* out1 = stereo ? output.getChannelPointer (1) : out0;

    withConstants<maximumRun> (numStages, stereo, [&] (auto count, auto isStereo)
    {
        inTiles<tileSizeFor (count())> (numSamples, [&] (auto n, size_t i)
        {
            Vec x[n() << (count() - 1)];
            gatherDown<isStereo()> (in0 + (i << count()), in1 + (i << count()), x);
            lower<count(), isStereo()> (filters, x, out0 + i, out1 + i);
        });
    });
}

template class Oversampling2TimesPolyphaseIIR<float>;
} // namespace vedra

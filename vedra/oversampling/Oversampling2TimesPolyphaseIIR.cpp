#include "vedra/oversampling/Oversampling2TimesPolyphaseIIR.h"

#include <cstring>

namespace vedra
{
namespace
{
/** Samples per tile: the tile and the state of one section at a time stay in registers. */
constexpr size_t tileSize = 4;

/** A tile of samples through a cascade of all-pass sections (a + z^-1) / (1 + a z^-1) at the rate of
    one polyphase branch, which are the (a + z^-2) / (1 + a z^-2) sections of the design at the higher
    rate. Section by section over the tile: each lane does exactly the arithmetic of the one-channel,
    sample-by-sample form. */
template <size_t n, typename Vec>
inline void allPassCascade (const Vec* coefficients, Vec* state, size_t numSections, Vec (&x)[n]) noexcept
{
    for (size_t k = 0; k < numSections; ++k)
    {
        const auto alpha = coefficients[k];
        auto s = state[k];

        for (size_t j = 0; j < n; ++j)
        {
            const auto y = alpha * x[j] + s;
            s = x[j] - alpha * y;
            x[j] = y;
        }

        state[k] = s;
    }
}

template <typename Vec, typename SampleType>
inline Vec load (const SampleType* source) noexcept
{
    Vec v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <typename Vec, typename SampleType>
inline void store (SampleType* destination, Vec v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

/** Raises n samples of one or two channels: both cascades take the same input sample; the direct one
    gives the even output samples, the delayed one the odd ones. A mono block feeds zeros to lanes 1
    and 3 and reads nothing from in1 nor writes to out1. A whole tile moves through the lanes by
    shuffles, a single sample element by element. */
template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void raise (const Vec* coefficients, Vec* state, size_t numSections,
                   const SampleType* in0, const SampleType* in1, SampleType* out0, SampleType* out1) noexcept
{
    Vec x[n];

    if constexpr (n == 4)
    {
        const auto a = load<Vec> (in0), b = stereo ? load<Vec> (in1) : Vec {};
        x[0] = __builtin_shufflevector (a, b, 0, 4, 0, 4);
        x[1] = __builtin_shufflevector (a, b, 1, 5, 1, 5);
        x[2] = __builtin_shufflevector (a, b, 2, 6, 2, 6);
        x[3] = __builtin_shufflevector (a, b, 3, 7, 3, 7);
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            const auto b = stereo ? in1[j] : SampleType (0);
            x[j] = Vec { in0[j], b, in0[j], b };
        }
    }

    allPassCascade (coefficients, state, numSections, x);

    if constexpr (n == 4)
    {
        store (out0, __builtin_shufflevector (x[0], x[1], 0, 2, 4, 6));
        store (out0 + 4, __builtin_shufflevector (x[2], x[3], 0, 2, 4, 6));
        if constexpr (stereo)
        {
            store (out1, __builtin_shufflevector (x[0], x[1], 1, 3, 5, 7));
            store (out1 + 4, __builtin_shufflevector (x[2], x[3], 1, 3, 5, 7));
        }
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            out0[2 * j] = x[j][0];
            out0[2 * j + 1] = x[j][2];
            if constexpr (stereo)
            {
                out1[2 * j] = x[j][1];
                out1[2 * j + 1] = x[j][3];
            }
        }
    }
}

/** Brings 2 x n samples of one or two channels down to n: the even samples feed the direct cascade,
    the odd ones the delayed cascade, and each output is the mean of the direct cascade's output and
    the delayed cascade's output of the sample before (kept in last). Moved through the lanes as
    raise does. */
template <bool stereo, size_t n, typename Vec, typename SampleType>
inline void lower (const Vec* coefficients, Vec* state, size_t numSections, Vec& last,
                   const SampleType* in0, const SampleType* in1, SampleType* out0, SampleType* out1) noexcept
{
    Vec x[n];

    if constexpr (n == 4)
    {
        const auto a0 = load<Vec> (in0), a1 = load<Vec> (in0 + 4);
        const auto b0 = stereo ? load<Vec> (in1) : Vec {}, b1 = stereo ? load<Vec> (in1 + 4) : Vec {};
        x[0] = __builtin_shufflevector (a0, b0, 0, 4, 1, 5);
        x[1] = __builtin_shufflevector (a0, b0, 2, 6, 3, 7);
        x[2] = __builtin_shufflevector (a1, b1, 0, 4, 1, 5);
        x[3] = __builtin_shufflevector (a1, b1, 2, 6, 3, 7);
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            const auto even = stereo ? in1[2 * j] : SampleType (0), odd = stereo ? in1[2 * j + 1] : SampleType (0);
            x[j] = Vec { in0[2 * j], even, in0[2 * j + 1], odd };
        }
    }

    allPassCascade (coefficients, state, numSections, x);

    if constexpr (n == 4)
    {
        // Two output samples of both channels per vector: the delayed outputs of the samples before
        // plus the direct outputs.
        const auto half = SampleType (0.5);
        const auto first = (__builtin_shufflevector (last, x[0], 2, 3, 6, 7) + __builtin_shufflevector (x[0], x[1], 0, 1, 4, 5)) * half;
        const auto second = (__builtin_shufflevector (x[1], x[2], 2, 3, 6, 7) + __builtin_shufflevector (x[2], x[3], 0, 1, 4, 5)) * half;
        store (out0, __builtin_shufflevector (first, second, 0, 2, 4, 6));
        if constexpr (stereo)
            store (out1, __builtin_shufflevector (first, second, 1, 3, 5, 7));
        last = x[3];
    }
    else
    {
        for (size_t j = 0; j < n; ++j)
        {
            const auto sum = (__builtin_shufflevector (last, last, 2, 3, 2, 3) + x[j]) * SampleType (0.5);
            out0[j] = sum[0];
            if constexpr (stereo)
                out1[j] = sum[1];
            last = x[j];
        }
    }
}

/** Runs step over numSamples in whole tiles, then sample by sample; step (n, offset) handles n samples
    from offset on. */
template <typename Step>
inline void inTiles (size_t numSamples, Step&& step) noexcept
{
    size_t i = 0;
    for (; i + tileSize <= numSamples; i += tileSize)
        step (std::integral_constant<size_t, tileSize>(), i);
    for (; i < numSamples; ++i)
        step (std::integral_constant<size_t, 1>(), i);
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
    const auto* coefficients = up.coefficients.data();
    const auto numSections = up.coefficients.size();
    auto* state = stateUp.data();
    const auto* in0 = input.getChannelPointer (0);
    auto* out0 = this->buffer.getWritePointer (0);

    if (input.getNumChannels() > 1)
    {
        const auto* in1 = input.getChannelPointer (1);
        auto* out1 = this->buffer.getWritePointer (1);
        inTiles (input.getNumSamples(), [&] (auto n, size_t i)
                 { raise<true, n()> (coefficients, state, numSections, in0 + i, in1 + i, out0 + 2 * i, out1 + 2 * i); });
    }
    else
    {
        inTiles (input.getNumSamples(), [&] (auto n, size_t i)
                 { raise<false, n()> (coefficients, state, numSections, in0 + i, in0 + i, out0 + 2 * i, out0 + 2 * i); });
    }
}

template <typename SampleType>
void Oversampling2TimesPolyphaseIIR<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto* coefficients = down.coefficients.data();
    const auto numSections = down.coefficients.size();
    auto* state = stateDown.data();
    const auto* in0 = this->buffer.getReadPointer (0);
    auto* out0 = output.getChannelPointer (0);

    if (output.getNumChannels() > 1)
    {
        const auto* in1 = this->buffer.getReadPointer (1);
        auto* out1 = output.getChannelPointer (1);
        inTiles (output.getNumSamples(), [&] (auto n, size_t i)
                 { lower<true, n()> (coefficients, state, numSections, lastDown, in0 + 2 * i, in1 + 2 * i, out0 + i, out1 + i); });
    }
    else
    {
        inTiles (output.getNumSamples(), [&] (auto n, size_t i)
                 { lower<false, n()> (coefficients, state, numSections, lastDown, in0 + 2 * i, in0 + 2 * i, out0 + i, out0 + i); });
    }
}

template class Oversampling2TimesPolyphaseIIR<float>;
} // namespace vedra

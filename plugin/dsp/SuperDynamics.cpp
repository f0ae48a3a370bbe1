/*
 * Computes a gain per channel from the signal's level and multiplies the audio by it, as a
 * compressor, limiter or expander. Setters store a value and refresh what depends on it: the
 * static curve, the makeup or a smoothing coefficient. process fills gainBuffer with the detector
 * signal, turns it into gains in the same memory, applies them and may clip. The gains come from
 * computeGain, sample by sample, or from the vectorised computeGainsInPasses; both carry on the
 * same channel states, which prepare has to size first.
 */
#include "plugin/dsp/SuperDynamics.h"

#include "vedra/util/VectorOps.h"

#include <cmath>
#include <limits>

namespace
{
// Levels are floored here before the curve, and a gain at or below it becomes exactly 0.
constexpr float silenceDb = -300.0f;
constexpr float rmsFloorDb = -200.0f;
constexpr float upwardExpanderCeilingDb = 120.0f;
constexpr float pushKneeDb = 6.0f;
constexpr float pushGainFilterCutoffHz = 100.0f;

using vedra::simd::Float4;
namespace simd = vedra::simd;

// 20 / log2(10) turns log2 into dB; ln(10) / 20 turns dB into the natural exponent.
template <typename Floats>
void gainToDb (const Floats& gain, Floats& db) noexcept
{
    Floats log2;
    simd::log2 (gain, log2);
    db = 6.0205999f * log2;
}

template <typename Floats>
void dbToGain (const Floats& db, Floats& gain) noexcept
{
    const Floats exponent = db * 0.11512925f;
    simd::exp (exponent, gain);
}

// Runs the vector code on a broadcast value and reads lane 0, so scalar callers use the same
// arithmetic as the block loops.
float gainToDb (float gain) noexcept
{
    Float4 v = simd::broadcast (gain);
    gainToDb (v, v);
    return v[0];
}

float dbToGain (float db) noexcept
{
    Float4 v = simd::broadcast (db);
    dbToGain (v, v);
    return v[0];
}

/** One-pole smoother step: the state moves towards x by (1 - coefficient). */
template <typename Value>
Value smooth (Value x, Value state, Value coefficient) noexcept { return x + (state - x) * coefficient; }
} // namespace

SuperDynamics::SuperDynamics()
{
    updateGains();
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
    updateRmsCoefficient();
}

// Threshold, ratio, range, attack and release keep their values. The first stage detects RMS power
// and lowpasses its gain; the other follows the rectified signal with the filter off.
void SuperDynamics::applyPushStageConfiguration (PushStage stage)
{
    const bool first = stage == PushStage::first;
    setMode (Mode::downwardCompressor);
    setSmoothingPoint (SmoothingPoint::level);
    setRmsDetection (first);
    setRmsInDecibels (false);
    setRmsWindowFollowsAttack (first);
    setGainFilterType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    setGainFilterCutoffHz (pushGainFilterCutoffHz);
    setGainFilterEnabled (first);
    setKneeDb (pushKneeDb);
    setAutoMakeup (false);
    setOutputClip (false);
    setStereoLink (1.0f);
}

void SuperDynamics::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    const auto numChannels = static_cast<size_t> (processSpec.numChannels);
    for (auto* state : { &levelState, &gainDbState, &linearGainState, &rmsPowerState, &rmsDbState })
        state->assign (numChannels, 0.0f);

    gainFilter.prepare (processSpec.sampleRate, static_cast<int> (processSpec.numChannels));
    updateGainFilterCutoff();
    // The buffer length becomes the chunk size of process, so longer blocks are split rather than
    // needing more memory.
    gainBuffer.setSize (static_cast<int> (processSpec.numChannels), static_cast<int> (processSpec.maximumBlockSize), false, false, true);

    updateGains();
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
    updateRmsCoefficient();
    // The assign above left zeros, while linearGainState has to start at unity; reset sets it.
    reset();
}

void SuperDynamics::reset() noexcept
{
    std::fill (levelState.begin(), levelState.end(), 0.0f);
    std::fill (gainDbState.begin(), gainDbState.end(), 0.0f);
    std::fill (linearGainState.begin(), linearGainState.end(), 1.0f);
    std::fill (rmsPowerState.begin(), rmsPowerState.end(), 0.0f);
    std::fill (rmsDbState.begin(), rmsDbState.end(), 0.0f);
    gainBuffer.clear();
    // The gain filter starts where it rests for a quiet signal (unity gain): from zero, every reset
    // would fade the first milliseconds in.
    gainFilter.reset (1.0f);
}

// The state keeps exp (-2 pi / n) of its distance per sample, n being the time in samples, so
// after timeMs about 0.2% of a step remains. At 48 kHz, 10 ms is 480 samples and gives about
// 0.987. A time of 0 or less gives 0, which makes smooth jump to its input.
float SuperDynamics::timeCoefficient (float timeMs, double rate) noexcept
{
    if (timeMs <= 0.0f)
        return 0.0f;
    return std::exp (static_cast<float> (1000.0 / rate / static_cast<double> (timeMs)) * -6.2831855f);
}

void SuperDynamics::setThresholdDb (float newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    updateGains();
}

void SuperDynamics::setRatio (float newRatio) noexcept
{
    ratio = newRatio;
    updateGains();
}

void SuperDynamics::setKneeDb (float newKneeDb) noexcept
{
    // The knee value is a half width: 6 dB bends the curve from 6 dB below the threshold to 6 dB
    // above it.
    kneeDb = juce::jmax (0.0f, newKneeDb);
    updateGains();
}

void SuperDynamics::setRangeDb (float newRangeDb) noexcept
{
    rangeDb = juce::jmax (0.0f, newRangeDb);
    updateGains();
}

void SuperDynamics::setMode (Mode newMode) noexcept
{
    mode = newMode;
    updateGains();
}

void SuperDynamics::setAutoMakeup (bool shouldApplyMakeup) noexcept
{
    autoMakeup = shouldApplyMakeup;
    updateGains();
}

void SuperDynamics::setAttackMs (float newAttackMs) noexcept
{
    attackMs = newAttackMs;
    attackCoefficient = timeCoefficient (attackMs, sampleRate);
    // The RMS window may follow the attack, so its coefficient is refreshed too.
    updateRmsCoefficient();
}

void SuperDynamics::setReleaseMs (float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    releaseCoefficient = timeCoefficient (releaseMs, sampleRate);
}

void SuperDynamics::setRmsWindowMs (float newWindowMs) noexcept
{
    rmsWindowMs = newWindowMs;
    updateRmsCoefficient();
}

void SuperDynamics::setRmsWindowFollowsAttack (bool shouldFollow) noexcept
{
    rmsWindowFollowsAttack = shouldFollow;
    updateRmsCoefficient();
}

void SuperDynamics::setGainFilterCutoffHz (float newCutoffHz)
{
    // The request is stored unclamped, so a later prepare at a higher rate can honour it in full.
    gainFilterCutoffHz = newCutoffHz;
    updateGainFilterCutoff();
}

void SuperDynamics::updateGainFilterCutoff()
{
    // The filter rejects cutoffs at or above Nyquist; a low prepared rate must not turn a valid request into one.
    gainFilter.setCutoffFrequency (juce::jlimit (1.0e-3f, static_cast<float> (0.499 * sampleRate), gainFilterCutoffHz));
}

void SuperDynamics::updateRmsCoefficient() noexcept
{
    // Continuous at 1.1 ms: 9 + 10 * 1.1 = 20.
    const float windowMs = rmsWindowFollowsAttack ? (attackMs >= 1.1f ? 20.0f : 9.0f + 10.0f * attackMs) : rmsWindowMs;
    // When the window follows the attack, 0.5 ms gives 9 + 5 = 14 ms, and from 1.1 ms on it stays
    // at 20 ms.
    rmsCoefficient = timeCoefficient (windowMs, sampleRate);
}

void SuperDynamics::updateGains() noexcept
{
    const float slope = (mode == Mode::limiter || ratio > 10000.0f) ? 0.0f : 1.0f / ratio;
    const bool expander = mode == Mode::downwardExpander || mode == Mode::upwardExpander;
    const float lowerDb = thresholdDb - kneeDb;
    curve.thresholdDb = simd::broadcast (thresholdDb);
    curve.lowerDb = simd::broadcast (lowerDb);
    curve.upperDb = simd::broadcast (thresholdDb + kneeDb);
    // A compressor at -20 dB and ratio 4 has slope 0.25: -8 dB maps to -20 + 12 * 0.25 = -17 dB, a
    // gain of -9 dB. Expanders use the ratio itself, so a ratio above 1 stretches distances from
    // the threshold.
    curve.lineSlope = simd::broadcast (expander ? ratio : slope);
    curve.ceilingDb = simd::broadcast (mode == Mode::upwardExpander ? upwardExpanderCeilingDb : std::numeric_limits<float>::infinity());
    curve.rangeDb = simd::broadcast (rangeDb);
    curve.lineAboveKnee = mode == Mode::downwardCompressor || mode == Mode::limiter || mode == Mode::upwardExpander;
    curve.bypassed = ratio == 1.0f;

    // A margin of 0.01 dB keeps the test clear of the rounding of log2 and of the dB conversion.
    const bool unityBelowKnee = mode == Mode::downwardCompressor || mode == Mode::limiter;
    // A linear level under which the gain is exactly unity, so the logarithm can be skipped:
    // threshold -20 and knee 6 give -26.01 dB, about 0.05. Zero turns the shortcut off, since no
    // magnitude lies below it.
    curve.belowKneeLevel = simd::broadcast (unityBelowKnee && lowerDb > silenceDb + 1.0f ? std::exp2 ((lowerDb - 0.01f) / 6.0205999f) : 0.0f);

    // Limiter makeup gives back the line's whole reduction at 0 dB, so threshold -12 adds 12 dB.
    // The compressor gives back half: threshold -20 and ratio 4 add 0.75 * 20 / 2 = 7.5 dB.
    makeupGain = 1.0f;
    if (autoMakeup && mode == Mode::limiter)
        makeupGain = dbToGain (-(1.0f - slope) * thresholdDb);
    else if (autoMakeup && mode == Mode::downwardCompressor)
        makeupGain = dbToGain (-(1.0f - slope) * thresholdDb * 0.5f);

    // With no knee the curve never enters the knee branch; identity coefficients keep the state finite.
    if (kneeDb <= 0.0f)
    {
        curve.kneeA = Float4 {};
        curve.kneeB = simd::broadcast (1.0f);
        curve.kneeC = Float4 {};
        // Leaving here also keeps k, a divisor in the cases below, from being zero. Settings that
        // do not belong to the knee must be made above this point.
        return;
    }

    // y = L + a (L - p)^2 equals L at the anchor p and meets the sloped line tangentially at the far edge.
    double a = 0.0, anchor = 0.0;
    // Compressor with threshold -20, knee 6 and ratio 4: a = 0.75 / -24 = -0.03125 and the anchor
    // is -26. At the far edge, -14, the parabola gives -14 - 0.03125 * 144 = -18.5, the same as
    // the line's -20 + 6 * 0.25.
    const double k = kneeDb, t = thresholdDb;
    switch (mode)
    {
        case Mode::downwardCompressor:
        case Mode::limiter:          a = (1.0 - slope) / (-4.0 * k); anchor = t - k; break;
        case Mode::upwardCompressor: a = (1.0 - slope) / (4.0 * k);  anchor = t + k; break;
        case Mode::downwardExpander: a = (1.0 - ratio) / (4.0 * k);  anchor = t + k; break;
        case Mode::upwardExpander:   a = (1.0 - ratio) / (-4.0 * k); anchor = t - k; break;
    }
    // The square is multiplied out so that a level needs two multiplications and two additions;
    // the constant term reduces to a * anchor^2. In the example above b = -0.625 and c = -21.125.
    const double b = 1.0 - 2.0 * a * anchor;
    curve.kneeA = simd::broadcast (static_cast<float> (a));
    curve.kneeB = simd::broadcast (static_cast<float> (b));
    curve.kneeC = simd::broadcast (static_cast<float> ((1.0 - a * anchor - b) * anchor));
}

template <typename Floats>
template <typename Four>
SuperDynamics::GainCurve<Floats>::GainCurve (const GainCurve<Four>& four) noexcept
    : lineAboveKnee (four.lineAboveKnee), bypassed (four.bypassed)
{
    // Repeats the four lanes in both halves of an eight-lane vector. A field added to the curve
    // has to be widened here too, or the wide version runs without its value.
    const auto widen = [] (Floats& to, const Four& from) { to = __builtin_shufflevector (from, from, 0, 1, 2, 3, 0, 1, 2, 3); };
    widen (thresholdDb, four.thresholdDb);
    widen (lowerDb, four.lowerDb);
    widen (upperDb, four.upperDb);
    widen (lineSlope, four.lineSlope);
    widen (ceilingDb, four.ceilingDb);
    widen (rangeDb, four.rangeDb);
    widen (kneeA, four.kneeA);
    widen (kneeB, four.kneeB);
    widen (kneeC, four.kneeC);
    widen (belowKneeLevel, four.belowKneeLevel);
}

// Takes linear levels and returns gains in dB. Callers pass the same vector for both, so gainDb
// may be written only after the last read of level.
template <typename Floats>
inline void SuperDynamics::GainCurve<Floats>::gainDbForLevels (const Floats& level, Floats& gainDb) const noexcept
{
    if (bypassed)
    {
        gainDb = Floats {};
        return;
    }
    // Zero, a subnormal level and NaN (whose logarithm is NaN) read as silence.
    Floats levelDb;
    gainToDb (level, levelDb);
    simd::max (levelDb, Floats {} + silenceDb, levelDb);

    // The compressors, the limiter and the upward expander have their sloped line above the knee and are the
    // identity below it; the upward compressor and the downward expander the other way round.
    const Floats line = thresholdDb + (levelDb - thresholdDb) * lineSlope;
    Floats sloped;
    // The ceiling is infinite except for the upward expander, whose sloped line stops at 120 dB.
    simd::min (ceilingDb, line, sloped);
    const Floats knee = (kneeA * levelDb + kneeB) * levelDb + kneeC;
    const Floats out = lineAboveKnee ? (levelDb >= upperDb ? sloped : (levelDb >= lowerDb ? knee : levelDb))
                                     : (levelDb <= lowerDb ? sloped : (levelDb >= upperDb ? levelDb : knee));

    // The curve yields an output level; the gain is its distance from the input, held within the
    // range. With a range of 6 dB, -9 dB becomes -6 dB.
    Floats limited;
    simd::min (rangeDb, out - levelDb, limited);
    simd::max (-rangeDb, limited, limited);
    // Forces exactly 0 dB where the rounding of log2 could leave a residue, matching the shortcut
    // in LevelsToGains::run.
    gainDb = level < belowKneeLevel ? Floats {} : limited;
}

// Advances one channel's detector by one sample and returns the gain without applying it or
// linking channels. A channel that was not prepared gets unity.
float SuperDynamics::processGain (int channel, float x) noexcept
{
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (levelState.size())))
        return 1.0f;
    return computeGain (static_cast<size_t> (channel), x);
}

template <typename Floats>
inline void SuperDynamics::gainsForDb (const Floats& gainDb, Floats& gain) noexcept
{
    // exp (0) is exactly 1, so unity gain stays exact.
    Floats linear;
    dbToGain (gainDb, linear);
    gain = gainDb > silenceDb ? linear : Floats {};
}

// The order is detection, level smoothing, curve, dB smoothing, conversion, linear smoothing,
// filter, makeup; at most one of the three smoothings runs. Call it once per channel and sample,
// as a call moves the states on.
inline float SuperDynamics::computeGain (size_t ch, float x) noexcept
{
    float level = std::abs (x);
    if (rmsDetection && ! rmsInDecibels)
    {
        const float power = x * x;
        rmsPowerState[ch] = smooth (power, rmsPowerState[ch], rmsCoefficient);
        level = std::sqrt (juce::jmax (rmsPowerState[ch], 0.0f));
    }
    else if (rmsDetection)
    {
        // This detector averages decibels, so a zero sample has to enter as the finite floor of
        // -200 dB; an average resting at the floor is read back as level 0.
        const float db = x == 0.0f ? rmsFloorDb : juce::jmax (gainToDb (std::abs (x)), rmsFloorDb);
        rmsDbState[ch] = smooth (db, rmsDbState[ch], rmsCoefficient);
        level = rmsDbState[ch] > rmsFloorDb ? dbToGain (rmsDbState[ch]) : 0.0f;
    }

    if (smoothingPoint == SmoothingPoint::level)
    {
        level = smooth (level, levelState[ch], level >= levelState[ch] ? attackCoefficient : releaseCoefficient);
        levelState[ch] = level;
    }

    Float4 levelDb = simd::broadcast (level);
    curve.gainDbForLevels (levelDb, levelDb);
    float gainDb = levelDb[0];

    if (smoothingPoint == SmoothingPoint::gainDb)
    {
        // Attack applies when the gain falls, the reverse of the level test above, because more
        // reduction means a lower gain.
        gainDb = smooth (gainDb, gainDbState[ch], gainDb <= gainDbState[ch] ? attackCoefficient : releaseCoefficient);
        gainDbState[ch] = gainDb;
    }

    Float4 gains = simd::broadcast (gainDb);
    gainsForDb (gains, gains);
    float gain = gains[0];

    if (smoothingPoint == SmoothingPoint::linearGain)
    {
        gain = smooth (gain, linearGainState[ch], gain <= linearGainState[ch] ? attackCoefficient : releaseCoefficient);
        linearGainState[ch] = gain;
    }

    if (gainFilterEnabled)
        gain = gainFilter.processSample (static_cast<int> (ch), gain);

    return gain * makeupGain;
}

// Replaces the detector samples of both channels by smoothed levels, with the same recursions as
// computeGain uses for level smoothing.
template <bool rms>
void SuperDynamics::detectLevels (float* left, float* right, int numSamples) noexcept
{
    // The two channels side by side in lanes 0 and 1 of one vector, so that one chain of recursions serves
    // both and the attack or release choice is a select rather than a branch; mono runs channel 0 in both.
    const size_t second = left == right ? 0 : 1;
    Float4 power { rmsPowerState[0], rmsPowerState[second] }, smoothed { levelState[0], levelState[second] };
    const Float4 attack = simd::broadcast (attackCoefficient), release = simd::broadcast (releaseCoefficient);
    const Float4 rmsSmoothing = simd::broadcast (rmsCoefficient);
    const auto step = [&] (Float4 x)
    {
        Float4 level = simd::abs (x);
        if constexpr (rms)
        {
            power = smooth (x * x, power, rmsSmoothing);
            level = simd::sqrt (simd::max (Float4 {}, power));
        }
        smoothed = smooth (level, smoothed, level >= smoothed ? attack : release);
        return smoothed;
    };

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        // Four samples of each channel in, paired up for the steps and taken apart again for the stores.
        // Lanes 2 and 3 carry other samples along, whose results are not used.
        const Float4 l = simd::load (left + i), r = simd::load (right + i);
        const Float4 pairs01 = simd::zipLow (l, r), pairs23 = simd::zipHigh (l, r);
        // pairs01 holds l0 r0 l1 r1, and taking its high half puts l1 r1 into lanes 0 and 1. The
        // four steps have to run in time order, since each continues from the state the one before
        // left.
        const Float4 out0 = step (pairs01), out1 = step (simd::highHalves (pairs01, pairs01));
        const Float4 out2 = step (pairs23), out3 = step (simd::highHalves (pairs23, pairs23));
        const Float4 outs01 = simd::zipLow (out0, out1), outs23 = simd::zipLow (out2, out3);
        // outs01 holds two left results and then two right ones, so the low halves make up the
        // left output. In mono both stores write equal values to the same place.
        simd::store (left + i, simd::lowHalves (outs01, outs23));
        simd::store (right + i, simd::highHalves (outs01, outs23));
    }
    for (; i < numSamples; ++i)
    {
        const Float4 out = step (Float4 { left[i], right[i] });
        left[i] = out[0];
        right[i] = out[1];
    }
    rmsPowerState[0] = power[0];
    levelState[0] = smoothed[0];
    // In mono this writes index 0 again from lane 1, which ran the same input from the same state
    // and is equal.
    rmsPowerState[second] = power[1];
    levelState[second] = smoothed[1];
}

/** levelsToGains over vectors of four floats, or of eight in code compiled for AVX2: lane for lane the same
    arithmetic, so the same bits. */
struct SuperDynamics::LevelsToGains
{
    using Lane = float;

    template <typename Floats>
    static void run (const GainCurve<Float4>& curve, float* levels, int numSamples) noexcept
    {
        // The copy of the curve cannot alias the levels, so its settings stay in registers; the logarithms and
        // the exponentials have a loop each, with fewer constants to keep. Where all levels of a vector are
        // below the knee neither is taken (exp (0) is exactly 1).
        const GainCurve<Floats> c (curve);
        simd::transformInPlace<Floats> (levels, numSamples, [&c] (Floats& v)
                                             {
                                                 if (simd::allOf (v < c.belowKneeLevel))
                                                     v = Floats {};
                                                 else
                                                     c.gainDbForLevels (v, v);
                                             });
        // Between the two loops the buffer holds gains in dB, so their order is fixed.
        simd::transformInPlace<Floats> (levels, numSamples, [] (Floats& v)
                                             {
                                                 if (simd::allOf (v == Floats {}))
                                                     v = Floats {} + 1.0f;
                                                 else
                                                     gainsForDb (v, v);
                                             });
    }
};

void SuperDynamics::levelsToGains (float* levels, int numSamples) const noexcept
{
    simd::dispatch<LevelsToGains> (curve, levels, numSamples);
}

void SuperDynamics::computeGainsInPasses (float* const* sideChains, int numChannels, int numSamples) noexcept
{
    // The recursions in one pass, the logarithms and exponentials four samples at a time in another, where no
    // state has to survive them.
    jassert (numChannels == 1 || numChannels == 2);
    float* left = sideChains[0];
    // For mono both pointers are the same, which is how detectLevels recognises the case.
    float* right = sideChains[numChannels - 1];
    if (rmsDetection)
        detectLevels<true> (left, right, numSamples);
    else
        detectLevels<false> (left, right, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        levelsToGains (sideChains[ch], numSamples);

    if (gainFilterEnabled)
        gainFilter.processPair (left, right, numSamples);
    if (makeupGain != 1.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::scale (sideChains[ch], makeupGain, numSamples);
}

// Writes the detector input for one chunk into gainBuffer and leaves the block alone, since
// process still has to multiply it. A positive stereoLink blends the channels towards their mean,
// a negative one towards the largest magnitude, and its size sets how far.
void SuperDynamics::fillSideChain (const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const int numSamples = static_cast<int> (block.getNumSamples());
    const auto input = [&] (int ch) { return block.getChannelPointer (static_cast<size_t> (ch)); };

    if (stereoLink == 0.0f || numChannels < 2)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::copy (gainBuffer.getWritePointer (ch), input (ch), numSamples);
        return;
    }

    const float amount = std::abs (stereoLink);
    const bool towardsMean = stereoLink > 0.0f;
    float* const* sideChain = gainBuffer.getArrayOfWritePointers();

    if (towardsMean && numChannels == 2)
    {
        // The stereo case of the loop below, written so that it vectorises.
        const float* left = input (0);
        const float* right = input (1);
        float* sideLeft = sideChain[0];
        float* sideRight = sideChain[1];
        for (int i = 0; i < numSamples; ++i)
        {
            // Starting the sum at 0 matches the loop below, even for negative zeros.
            const float target = (0.0f + left[i] + right[i]) / 2.0f;
            // Here smooth is a blend: with 0.8 and 0.2 and a link of 0.5 the mean is 0.5, and the
            // sides become 0.65 and 0.35.
            sideLeft[i] = smooth (left[i], target, amount);
            sideRight[i] = smooth (right[i], target, amount);
        }
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        float target = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            target = towardsMean ? target + input (ch)[i] : juce::jmax (target, std::abs (input (ch)[i]));
        if (towardsMean)
            target /= static_cast<float> (numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            sideChain[ch][i] = smooth (input (ch)[i], target, amount);
    }
}

void SuperDynamics::clipOutput (juce::dsp::AudioBlock<float>& block, int numChannels) const noexcept
{
    const int numSamples = static_cast<int> (block.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = block.getChannelPointer (static_cast<size_t> (ch));
        if (mode == Mode::limiter && softClip)
        {
            // erf approaches -1 and 1 without a corner and also shapes lower levels: 0.5 becomes
            // about 0.52 and 1 about 0.84.
            for (int i = 0; i < numSamples; ++i)
                samples[i] = std::erf (samples[i]);
            continue;
        }
        // Modes other than these two may reach 2, about 6 dB above full scale.
        const float limit = (mode == Mode::limiter || mode == Mode::upwardExpander) ? 1.0f : 2.0f;
        vedra::VectorOps::clip (samples, samples, -limit, limit, numSamples);
    }
}

void SuperDynamics::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const int numChannels = juce::jmin (static_cast<int> (block.getNumChannels()), static_cast<int> (levelState.size()));
    const int chunkSize = gainBuffer.getNumSamples();
    const int numSamples = static_cast<int> (block.getNumSamples());
    if (numChannels == 0 || chunkSize == 0)
        return;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);
        auto chunk = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (length));
        fillSideChain (chunk, numChannels);

        float* const* gains = gainBuffer.getArrayOfWritePointers();
        // Separate passes work here because the recursions end before the curve. Smoothing the
        // gain or averaging decibels puts a recursion behind a logarithm or exponential, and
        // detectLevels has lanes for two channels, so those cases go sample by sample.
        if (smoothingPoint == SmoothingPoint::level && ! (rmsDetection && rmsInDecibels) && numChannels <= 2)
        {
            computeGainsInPasses (gains, numChannels, length);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < numChannels; ++ch)
                    gains[ch][i] = computeGain (static_cast<size_t> (ch), gains[ch][i]);
        }
        for (int ch = 0; ch < numChannels; ++ch)
            vedra::VectorOps::multiply (chunk.getChannelPointer (static_cast<size_t> (ch)), gains[ch], length);

        // Clipping comes after the gain, so it also bounds what the makeup added.
        if (outputClip)
            clipOutput (chunk, numChannels);
    }
}

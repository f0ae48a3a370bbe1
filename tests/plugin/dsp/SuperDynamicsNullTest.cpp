#include <gtest/gtest.h>

#include "plugin/dsp/SuperDynamics.h"
#include "vedra/util/Simd.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using Mode = SuperDynamics::Mode;
using Point = SuperDynamics::SmoothingPoint;

struct Settings
{
    const char* what;
    Mode mode;
    Point point;
    bool rms, rmsInDecibels, rmsWindowFollowsAttack, autoMakeup, gainFilter;
    float thresholdDb, ratio, kneeDb, rangeDb, attackMs, releaseMs, link;
    int channels;
};

/** The processor as it was before its gain curve went to vectors: sample by sample, channel by channel, with
    the C library's log2 and exp and JUCE's first-order filter. Output clip off. */
class ScalarReference
{
public:
    ScalarReference (const Settings& s, double rate) : settings (s), sampleRate (rate)
    {
        slope = (s.mode == Mode::limiter || s.ratio > 10000.0f) ? 0.0f : 1.0f / s.ratio;
        const float lowerDb = s.thresholdDb - s.kneeDb;
        const bool unityBelowKnee = s.mode == Mode::downwardCompressor || s.mode == Mode::limiter;
        belowKneeLevel = unityBelowKnee && lowerDb > silenceDb + 1.0f ? std::exp2 ((lowerDb - 0.01f) / 6.0205999f) : 0.0f;
        if (s.autoMakeup && s.mode == Mode::limiter)
            makeupGain = dbToGain (-(1.0f - slope) * s.thresholdDb);
        else if (s.autoMakeup && s.mode == Mode::downwardCompressor)
            makeupGain = dbToGain (-(1.0f - slope) * s.thresholdDb * 0.5f);
        if (s.kneeDb > 0.0f)
        {
            double a = 0.0, anchor = 0.0;
            const double k = s.kneeDb, t = s.thresholdDb;
            switch (s.mode)
            {
                case Mode::downwardCompressor:
                case Mode::limiter:          a = (1.0 - slope) / (-4.0 * k); anchor = t - k; break;
                case Mode::upwardCompressor: a = (1.0 - slope) / (4.0 * k);  anchor = t + k; break;
                case Mode::downwardExpander: a = (1.0 - s.ratio) / (4.0 * k);  anchor = t + k; break;
                case Mode::upwardExpander:   a = (1.0 - s.ratio) / (-4.0 * k); anchor = t - k; break;
            }
            const double b = 1.0 - 2.0 * a * anchor;
            kneeA = static_cast<float> (a);
            kneeB = static_cast<float> (b);
            kneeC = static_cast<float> ((1.0 - a * anchor - b) * anchor);
        }
        attack = timeCoefficient (s.attackMs);
        release = timeCoefficient (s.releaseMs);
        rmsCoefficient = timeCoefficient (s.rmsWindowFollowsAttack ? (s.attackMs >= 1.1f ? 20.0f : 9.0f + 10.0f * s.attackMs) : 50.0f);
        const auto channels = static_cast<juce::uint32> (s.channels);
        filter.prepare ({ rate, 64, channels });
        filter.setCutoffFrequency (juce::jlimit (1.0e-3f, static_cast<float> (0.499 * rate), 100.0f));
        filter.reset (1.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const int channels = settings.channels;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float target = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                target = settings.link > 0.0f ? target + buffer.getSample (ch, i) : juce::jmax (target, std::abs (buffer.getSample (ch, i)));
            if (settings.link > 0.0f)
                target /= static_cast<float> (channels);
            float gains[2];
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = buffer.getSample (ch, i);
                gains[ch] = gain (static_cast<size_t> (ch), settings.link == 0.0f || channels < 2 ? x : x + (target - x) * std::abs (settings.link));
            }
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * gains[ch]);
        }
    }

private:
    static constexpr float silenceDb = -300.0f, rmsFloorDb = -200.0f;
    static float dbToGain (float db) { return std::exp (db * 0.11512925f); }
    static float gainToDb (float gain) { return 6.0205999f * std::log2 (gain); }
    static float smooth (float x, float state, float coefficient) { return x + (state - x) * coefficient; }

    float timeCoefficient (float ms) const
    {
        return ms <= 0.0f ? 0.0f : std::exp (static_cast<float> (1000.0 / sampleRate / static_cast<double> (ms)) * -6.2831855f);
    }

    float computeGainDb (float levelDb) const
    {
        const float t = settings.thresholdDb, lower = t - settings.kneeDb, upper = t + settings.kneeDb, r = settings.ratio;
        const float knee = (kneeA * levelDb + kneeB) * levelDb + kneeC;
        float out = levelDb;
        switch (settings.mode)
        {
            case Mode::downwardCompressor:
            case Mode::limiter:          out = levelDb >= upper ? t + (levelDb - t) * slope : (levelDb >= lower ? knee : levelDb); break;
            case Mode::upwardCompressor: out = levelDb <= lower ? t + (levelDb - t) * slope : (levelDb >= upper ? levelDb : knee); break;
            case Mode::downwardExpander: out = levelDb <= lower ? t + (levelDb - t) * r : (levelDb >= upper ? levelDb : knee); break;
            case Mode::upwardExpander:
                out = levelDb >= upper ? juce::jmin (t + (levelDb - t) * r, 120.0f) : (levelDb >= lower ? knee : levelDb);
                break;
        }
        return juce::jlimit (-settings.rangeDb, settings.rangeDb, out - levelDb);
    }

    float gain (size_t ch, float x)
    {
        float level = std::abs (x);
        if (settings.rms && ! settings.rmsInDecibels)
        {
            rmsPower[ch] = smooth (x * x, rmsPower[ch], rmsCoefficient);
            level = std::sqrt (juce::jmax (rmsPower[ch], 0.0f));
        }
        else if (settings.rms)
        {
            const float db = x == 0.0f ? rmsFloorDb : juce::jmax (gainToDb (std::abs (x)), rmsFloorDb);
            rmsDb[ch] = smooth (db, rmsDb[ch], rmsCoefficient);
            level = rmsDb[ch] > rmsFloorDb ? dbToGain (rmsDb[ch]) : 0.0f;
        }
        if (settings.point == Point::level)
            level = smoothedLevel[ch] = smooth (level, smoothedLevel[ch], level >= smoothedLevel[ch] ? attack : release);

        float gainDb = 0.0f;
        if (settings.ratio != 1.0f && level >= belowKneeLevel)
            gainDb = computeGainDb (level > 0.0f ? juce::jmax (gainToDb (level), silenceDb) : silenceDb);
        if (settings.point == Point::gainDb)
            gainDb = smoothedDb[ch] = smooth (gainDb, smoothedDb[ch], gainDb <= smoothedDb[ch] ? attack : release);

        float g = gainDb == 0.0f ? 1.0f : (gainDb > silenceDb ? dbToGain (gainDb) : 0.0f);
        if (settings.point == Point::linearGain)
            g = smoothedGain[ch] = smooth (g, smoothedGain[ch], g <= smoothedGain[ch] ? attack : release);
        if (settings.gainFilter)
            g = filter.processSample (static_cast<int> (ch), g);
        return g * makeupGain;
    }

    Settings settings;
    double sampleRate;
    float slope = 1.0f, belowKneeLevel = 0.0f, makeupGain = 1.0f, kneeA = 0.0f, kneeB = 1.0f, kneeC = 0.0f;
    float attack = 0.0f, release = 0.0f, rmsCoefficient = 0.0f;
    float rmsPower[2] {}, rmsDb[2] {}, smoothedLevel[2] {}, smoothedDb[2] {}, smoothedGain[2] { 1.0f, 1.0f };
    juce::dsp::FirstOrderTPTFilter<float> filter;
};

/** Half a second of a 220 Hz sine with noise swelling from -60 dBFS to 0 dBFS and back: every part of each
    curve is crossed, in both directions. The channels differ so that links have something to blend. */
juce::AudioBuffer<float> swell (int channels, int length, double rate)
{
    juce::AudioBuffer<float> x (channels, length);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int i = 0; i < length; ++i)
    {
        const double envelopeDb = -60.0 + 60.0 * std::sin (M_PI * i / length);
        const double amplitude = std::pow (10.0, envelopeDb / 20.0);
        for (int ch = 0; ch < channels; ++ch)
            x.setSample (ch, i, static_cast<float> (amplitude * (0.7 * std::sin (2.0 * M_PI * 220.0 * i / rate + ch) + noise (random))));
    }
    return x;
}

/** Each row names what it would catch. */
const Settings settingsCases[] = {
    { "first push stage (RMS, gain filter, link)", Mode::downwardCompressor, Point::level, true, false, true, false, true, -18, 3, 6, 120, 5, 60, 1, 2 },
    { "second push stage (peak, link)", Mode::downwardCompressor, Point::level, false, false, false, false, false, -12, 4, 6, 120, 0.5f, 40, 1, 2 },
    { "hard-knee compressor, no link, make-up", Mode::downwardCompressor, Point::level, false, false, false, true, false, -24, 2, 0, 120, 1, 100, 0, 2 },
    { "limiter linked to the louder channel, make-up", Mode::limiter, Point::level, true, false, false, true, true, -20, 4, 3, 120, 2, 50, -1, 2 },
    { "upward compressor with a 30 dB range", Mode::upwardCompressor, Point::level, true, false, false, false, false, -20, 3, 6, 30, 1, 80, 0.5f, 2 },
    { "downward expander", Mode::downwardExpander, Point::level, false, false, false, false, false, -30, 2, 6, 40, 1, 80, 0, 2 },
    { "upward expander, mono", Mode::upwardExpander, Point::level, true, false, false, false, false, -20, 2, 6, 24, 1, 80, 0, 1 },
    { "ratio 1 is unity", Mode::downwardCompressor, Point::level, false, false, false, false, false, -30, 1, 6, 120, 1, 80, 0, 2 },
    { "compressor smoothed in dB, RMS in dB", Mode::downwardCompressor, Point::gainDb, true, true, false, false, true, -24, 3, 6, 120, 3, 70, 1, 2 },
    { "compressor smoothed on the linear gain, mono", Mode::downwardCompressor, Point::linearGain, false, false, false, false, false, -24, 3, 6, 120, 3, 70, 0, 1 },
};

/** The input through a SuperDynamics with the settings, in blocks of blockSize samples. */
juce::AudioBuffer<float> processed (const Settings& c, const juce::AudioBuffer<float>& input, double rate, int blockSize)
{
    SuperDynamics dynamics;
    dynamics.prepare ({ rate, static_cast<juce::uint32> (blockSize), static_cast<juce::uint32> (input.getNumChannels()) });
    dynamics.setMode (c.mode);
    dynamics.setSmoothingPoint (c.point);
    dynamics.setRmsDetection (c.rms);
    dynamics.setRmsInDecibels (c.rmsInDecibels);
    dynamics.setRmsWindowFollowsAttack (c.rmsWindowFollowsAttack);
    dynamics.setAutoMakeup (c.autoMakeup);
    dynamics.setGainFilterEnabled (c.gainFilter);
    dynamics.setGainFilterCutoffHz (100.0f);
    dynamics.setThresholdDb (c.thresholdDb);
    dynamics.setRatio (c.ratio);
    dynamics.setKneeDb (c.kneeDb);
    dynamics.setRangeDb (c.rangeDb);
    dynamics.setAttackMs (c.attackMs);
    dynamics.setReleaseMs (c.releaseMs);
    dynamics.setStereoLink (c.link);
    juce::AudioBuffer<float> output (input);
    juce::dsp::AudioBlock<float> block (output);
    const int length = input.getNumSamples();
    for (int start = 0; start < length; start += blockSize)
        dynamics.process (block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (blockSize, length - start))));
    return output;
}
} // namespace

// The vector arrangement (detection with the channels in lanes, the curve four samples at a time with the
// vector log2 and exp, the filter with its state in registers) against the scalar reference on a loud
// signal: every output sample within 4e-6 of the reference, relative, or -108 dB (measured: 3e-7 to 8e-7
// for the compressors and the limiter, a few float roundings of the gain, and up to 1.1e-6 for the upward
// compressor and the expanders, whose curves act on levels of -60 dB, where the logarithm's relative error
// is a larger change in dB).
TEST (SuperDynamics, VectorArrangementNullsAgainstTheScalarReference)
{

    constexpr double rate = 88200.0;
    constexpr int length = 44100, blockSize = 509; // blocks that are no multiple of four leave tails
    for (const auto& c : settingsCases)
    {
        ScalarReference reference (c, rate);

        const auto input = swell (c.channels, length, rate);
        const auto output = processed (c, input, rate, blockSize);
        juce::AudioBuffer<float> expected (input);
        reference.process (expected);

        double worst = 0.0;
        int worstSample = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double y = expected.getSample (ch, i), difference = std::abs (output.getSample (ch, i) - y);
                const double relative = difference / juce::jmax (std::abs (y), 1.0e-30);
                if (! (relative <= worst)) // NaN counts as the worst
                {
                    worst = relative;
                    worstSample = i;
                }
            }
        EXPECT_LE (worst, 4.0e-6) << c.what << ": worst relative difference at sample " << worstSample;
    }
}

// The curve eight samples at a time (compiled for AVX2) against four at a time (SSE2): lane for lane the same
// operations, so the same bits, for every row, in blocks that leave tails of one to seven samples, and after
// silence (vectors wholly below the knee skip the curve, ones partly below do not).
TEST (SuperDynamics, CurveInEightLanesGivesTheBitsOfFour)
{
    struct LaneChoice
    {
        explicit LaneChoice (bool wide) : granted (vedra::simd::setWideEnabled (wide) == wide) {}
        ~LaneChoice() { vedra::simd::setWideEnabled (true); }
        const bool granted;
    };
    constexpr double rate = 88200.0;
    for (const auto& c : settingsCases)
    {
        auto input = swell (c.channels, 8192, rate);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::clear (input.getWritePointer (ch, 1000), 2001);
        for (const int blockSize : { 509, 63, 1 })
        {
            juce::AudioBuffer<float> four, eight;
            {
                const LaneChoice narrow (false);
                four = processed (c, input, rate, blockSize);
            }
            {
                const LaneChoice wide (true);
                if (! wide.granted)
                    GTEST_SKIP() << "the CPU has no AVX2";
                eight = processed (c, input, rate, blockSize);
            }
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (0, std::memcmp (four.getReadPointer (ch), eight.getReadPointer (ch), sizeof (float) * 8192))
                    << c.what << ", blocks of " << blockSize << ", channel " << ch;
        }
    }
}

#pragma once

#include <array>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include <juce_dsp/juce_dsp.h>

namespace plumora::test
{
/** The two limiters as first written: every step of one sample, for every channel, before the next
    sample, with a brute-force sliding minimum, deques for delays and the true-peak filter tap by tap on
    a ring. Same settings and the same arithmetic as brickwall::LookaheadLimiter and
    brickwall::OutputStage, so their chunked, vectorised arrangement can be checked against them. They
    allocate as they go: for tests only. */
namespace reference
{
/** Minimum over the last window + 1 values, kept sorted; a longer window only reaches values pushed
    since, growing by one per push, and a reset forgets everything. */
class SlidingMin
{
public:
    void setWindow (int newWindow) { window = newWindow; }
    void reset();
    float push (float value);

private:
    std::deque<float> history;
    std::multiset<float> sorted;
    int window = 0;
};

/** Running sum in double over a ring, as the box filters compute it. */
class Box
{
public:
    void fill (int newLength, float value);
    float process (float value);

private:
    std::vector<float> ring;
    double sum = 0.0;
    size_t position = 0;
};

class Delay
{
public:
    void fill (int length, float value) { queue.assign (static_cast<size_t> (length), value); }
    float process (float value);

private:
    std::deque<float> queue;
};

/** Static gain around the ceiling: 1 below the knee, ceiling / level above it, a parabola in dB between. */
struct Knee
{
    void set (float ceilingLinear, float thresholdDb, float kneeDb);
    float gainFor (float level) const;

    float ceiling = 1.0f, threshold = 0.0f, halfKnee = 0.0f;
    float lowerEdge = 1.0f, upperEdge = 1.0f, inverseTwoKnee = 0.0f;
};

class OutputStage
{
public:
    OutputStage (double sampleRate, int numChannels, double lookaheadMs);
    void setCeilingDb (float ceilingDb);
    void setKneeDb (float kneeDb);
    void setTruePeakDetection (bool enabled) { truePeakDetection = enabled; }
    void setTruePeakScale (float scale) { truePeakScale = scale; }

    void process (juce::dsp::AudioBlock<float> block);
    float getGainMeter() const { return gainMeter; }

private:
    struct Channel
    {
        std::array<float, 24> history {}; // twelve samples stored twice
        int position = 11;
        Delay audioDelay;
    };
    float peakEstimate (Channel& channel, float x) const;

    std::vector<Channel> channels;
    int lookahead = 0;
    SlidingMin minimum;
    Box firstBox, secondBox;
    float ceilingDb = 0.0f, ceilingLinear = 1.0f, kneeDb = 0.0f;
    Knee knee;
    bool truePeakDetection = false;
    float truePeakScale = 1.0f, releaseCoefficient = 0.0f;
    float currentGain = 1.0f, previousStaticGain = 1.0f, gainMeter = 1.0f;
};

class LookaheadLimiter
{
public:
    LookaheadLimiter (double sampleRate, int numChannels);
    void resetMainStage();
    void setCeilingDb (float newCeilingDb);
    void setThresholdOffsetDb (float offsetDb);
    void setClampFactor (float factor);
    void setKneeDb (float newKneeDb);
    void setReleaseMs (float newReleaseMs);
    void setStereoLink (float link);
    void setAdaptiveRelease (bool enabled) { adaptiveRelease = enabled; }
    void setAdaptiveAmount (float amount) { adaptiveAmount = juce::jlimit (0.0f, 1.0f, amount); }
    void setLookaheadMs (float newLookaheadMs);

    void process (juce::dsp::AudioBlock<float> block);
    float getGainMeter() const { return gainMeter; }

private:
    struct Channel
    {
        Delay audioDelay, gainDelay;
        SlidingMin windowMinimum, lookaheadMinimum;
        Box firstBox, secondBox;
        float currentGain = 1.0f, longEnvelope = 0.0f, windowMinimumValue = 1.0f;
        float fastTarget = 0.0f, fastTargetAverage = 0.0f, targetAverage = 0.0f;
    };
    void updateLookahead (bool force);
    void updateKnee();
    void updateCoefficients();
    /** One sample of a channel's gain path, from its target to the gain applied to its delayed audio. */
    float follow (Channel& channel, float target);

    std::vector<Channel> channels;
    bool gainsShared = true;
    double sampleRate = 44100.0;
    int maxWindow = 1, lookahead = 0;
    float lookaheadMs = 2.0f;
    float ceilingDb = 0.0f, ceilingLinear = 1.0f, thresholdOffsetDb = 0.0f;
    float clampFactor = 1.0f, clampLevel = 1.0f, kneeDb = 0.0f;
    Knee knee;
    float releaseMs = 150.0f, stereoLink = 1.0f, adaptiveAmount = 0.0f;
    bool adaptiveRelease = true;
    float fixedRelease = 0.0f, fastRelease = 0.0f, slowRelease = 0.0f;
    float longCoefficient = 0.0f, mediumCoefficient = 0.0f, targetCoefficient = 0.0f;
    float gainMeter = 1.0f;
};

enum class Split { whole, random, singleSamples };

/** Feeds block to process whole, in random sub-blocks (many of them of 0 and 1 sample) or one sample at
    a time; process also gets the position of the sub-block in block. */
void feed (const juce::dsp::AudioBlock<float>& block, Split split, const std::function<void (const juce::dsp::AudioBlock<float>&, size_t)>& process);

/** Fails the test unless the first numChannels channels of out and the gain meters read after each block
    agree with the reference's within tolerance, naming the first sample or block that does not. */
void expectMatchesReference (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& expected,
                             const std::vector<float>& meters, const std::vector<float>& expectedMeters, int numChannels,
                             float tolerance);
} // namespace reference
} // namespace plumora::test

#pragma once

#include <array>
#include <vector>

namespace vedra
{
/** Loudness of a programme after ITU-R BS.1770-4 and EBU R128 / Tech 3341-3342: the K-weighting of
    the recommendation, momentary (400 ms) and short-term (3 s) loudness refreshed every 100 ms,
    integrated loudness over 400 ms blocks with the absolute (-70 LUFS) and relative (-10 LU) gates,
    and the loudness range (10th to 95th percentile of the short-term values above -70 LUFS and
    20 LU below their mean). The gating keeps histograms (0.01 LU bins from -70 to +10 LUFS), so
    memory and time stay fixed however long the programme. Channels 3 and 4 weigh 1.41 (surround).
    prepare allocates; reset and process are real-time safe (audio thread). */
class ProgramLoudness
{
public:
    static constexpr float silenceLufs = -300.0f;

    /** Allocates for numChannels channels at sampleRate and resets. */
    void prepare (double sampleRate, int numChannels);
    /** Forgets everything measured: results read silenceLufs (and a range of 0). */
    void reset() noexcept;
    /** Measures n samples of each of the first numChannels channels (up to the prepared count). */
    void process (const float* const* channels, int numChannels, int n) noexcept;

    /** LUFS, or silenceLufs before the first 100 ms or for silence. */
    float getMomentaryLoudness() const noexcept { return momentary; }
    float getShortTermLoudness() const noexcept { return shortTerm; }
    /** Integrated loudness since reset, refreshed every 100 ms; silenceLufs until a block passes the gates. */
    float getIntegratedLoudness() const noexcept { return integrated; }
    /** Loudness range in LU since reset, refreshed every 100 ms; 0 until two short-term values count. */
    float getLoudnessRange() const noexcept { return range; }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct Histogram
    {
        std::vector<double> energies; // per bin: the summed mean squares of the values in it
        std::vector<int> counts;
        void clear() noexcept;
        void add (double energy, double lufs) noexcept;
    };

    void completeStep() noexcept;
    void updateIntegrated() noexcept;
    void updateRange() noexcept;

    Biquad shelf, highPass;
    std::vector<std::array<double, 4>> filterStates; // per channel: the two sections' two states
    std::vector<double> channelWeights;
    std::vector<double> stepEnergies; // ring of the last 30 steps' weighted energies
    double stepSum = 0.0;
    int stepLength = 4800, stepFill = 0, stepsDone = 0, ringPosition = 0;
    Histogram blocks, shortTerms;
    float momentary = silenceLufs, shortTerm = silenceLufs, integrated = silenceLufs, range = 0.0f;
};
} // namespace vedra

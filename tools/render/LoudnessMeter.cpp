/*
 * Feeds planar float audio to libebur128 and reads the figures back. A measurement starts with
 * prepare, which creates the library state and sizes the interleaving buffer that add then reuses
 * for every chunk. Figures can be read from one meter, or the states of several can be combined
 * into a single integrated loudness.
 */
#include "LoudnessMeter.h"
#include <ebur128.h>
#include <cmath>
#include <limits>

namespace plumora::render
{
namespace
{
constexpr size_t framesPerChunk = 4096;

double toDecibels (double gain)
{
    // Zero has no logarithm, so silence is given as -infinity; a gain of 0.5 gives about -6.02 dB.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}
} // namespace

// Owns the library handle; copying is deleted because two owners would destroy it twice.
struct LoudnessMeter::State
{
    explicit State (ebur128_state* s) noexcept : handle (s) {}
    ~State() { ebur128_destroy (&handle); }
    State (const State&) = delete;
    State& operator= (const State&) = delete;

    ebur128_state* handle;
};

// Defined here, where State is complete, because the unique_ptr needs its destructor.
LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::prepare (int numChannels, double sampleRate, Mode mode)
{
    // The old state goes first, so after a refused prepare the meter is unprepared rather than
    // still holding the previous signal.
    state.reset();
    channels = 0;
    if (numChannels < 1 || numChannels > 2 || sampleRate < 1.0)
        return false;

    // libebur128 takes whole rates, so 44100.4 Hz is measured as 44100.
    auto* handle = ebur128_init ((unsigned int) numChannels, (unsigned long) std::lround (sampleRate),
                                 mode == Mode::full ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK
                                                    : EBUR128_MODE_I);
    if (handle == nullptr)
        return false;
    state = std::make_unique<State> (handle);
    channels = numChannels;
    interleaved.assign (framesPerChunk * (size_t) numChannels, 0.0f);
    return true;
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    jassert (state != nullptr && buffer.getNumChannels() >= channels);
    for (int done = 0; done < numSamples;)
    {
        // Longer blocks are split to fit the buffer: 10000 samples go in as 4096, 4096 and 1808.
        const int count = std::min (numSamples - done, (int) framesPerChunk);
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = buffer.getReadPointer (ch, start + done);
            // Frame by frame, as the library expects: in stereo, frame 3 of the second channel
            // lands at index 7.
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + ch)] = source[i];
        }
        ebur128_add_frames_float (state->handle, interleaved.data(), (size_t) count);
        done += count;
    }
}

double LoudnessMeter::getIntegratedLufsOfAll (const std::vector<const LoudnessMeter*>& meters)
{
    std::vector<ebur128_state*> states;
    // Null and unprepared meters are skipped, so they do not affect the result.
    for (const auto* meter : meters)
        if (meter != nullptr && meter->state != nullptr)
            states.push_back (meter->state->handle);
    double integrated = 0.0;
    return ! states.empty() && ebur128_loudness_global_multiple (states.data(), states.size(), &integrated) == EBUR128_SUCCESS
               && std::isfinite (integrated)
         ? integrated : -std::numeric_limits<double>::infinity();
}

// Needs a prepared meter. After Mode::integratedOnly the library refuses the range and peak
// queries, which leaves a range of 0 and peaks of -infinity.
LoudnessFigures LoudnessMeter::getFigures() const
{
    jassert (state != nullptr);
    LoudnessFigures figures;
    double integrated = 0.0, range = 0.0;
    figures.integratedLufs = ebur128_loudness_global (state->handle, &integrated) == EBUR128_SUCCESS
                           ? integrated : -std::numeric_limits<double>::infinity();
    figures.loudnessRangeLu = ebur128_loudness_range (state->handle, &range) == EBUR128_SUCCESS ? range : 0.0;

    double truePeak = 0.0, samplePeak = 0.0;
    // Peaks are kept per channel, and the figure is that of the loudest; the linear values are
    // compared first and converted to decibels once.
    for (int ch = 0; ch < channels; ++ch)
    {
        double value = 0.0;
        if (ebur128_true_peak (state->handle, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (state->handle, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }
    figures.truePeakDbtp = toDecibels (truePeak);
    figures.samplePeakDbfs = toDecibels (samplePeak);
    return figures;
}
} // namespace plumora::render

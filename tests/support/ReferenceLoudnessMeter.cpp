/*
 * Feeds JUCE buffers to a libebur128 state and reads loudness back from it. Each object owns one
 * state, which accumulates all frames added, so the static helpers create a new meter for every
 * measurement.
 */
#include "support/ReferenceLoudnessMeter.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace plumora::test
{
// The two mode flags enable the readings that the getters ask for. The sample rate is truncated to
// a whole number.
ReferenceLoudnessMeter::ReferenceLoudnessMeter (int channels, double sampleRate)
    : state (ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (sampleRate),
                           EBUR128_MODE_M | EBUR128_MODE_I)),
      numChannels (channels)
{
    // Throwing here means the destructor does not run, so it never sees a null state.
    if (state == nullptr)
        throw std::runtime_error ("libebur128 could not be initialised");
}

ReferenceLoudnessMeter::~ReferenceLoudnessMeter()
{
    ebur128_destroy (&state);
}

void ReferenceLoudnessMeter::addFrames (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The library takes interleaved frames: with two channels, sample 3 of channel 1 lands at
    // index 7. The buffer needs at least numChannels channels.
    std::vector<float> interleaved (static_cast<size_t> (numSamples * numChannels));
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
            interleaved[static_cast<size_t> (i * numChannels + ch)] = buffer.getSample (ch, startSample + i);
    ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (numSamples));
}

double ReferenceLoudnessMeter::getMomentaryLufs() const
{
    double lufs = 0.0;
    ebur128_loudness_momentary (state, &lufs);
    return lufs;
}

double ReferenceLoudnessMeter::getIntegratedLufs() const
{
    double lufs = 0.0;
    ebur128_loudness_global (state, &lufs);
    return lufs;
}

double ReferenceLoudnessMeter::integratedLufs (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    ReferenceLoudnessMeter meter (buffer.getNumChannels(), sampleRate);
    meter.addFrames (buffer, 0, buffer.getNumSamples());
    return meter.getIntegratedLufs();
}
void ReferenceLoudnessMeter::normaliseEachChannel (juce::AudioBuffer<float>& buffer, double sampleRate, double lufs)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Refers to the caller's channel memory without copying, so the gain below changes the
        // original buffer.
        juce::AudioBuffer<float> channel (buffer.getArrayOfWritePointers() + ch, 1, buffer.getNumSamples());
        // A channel measured at -29 with a target of -23 needs 6 dB, a factor of about 1.995.
        channel.applyGain (static_cast<float> (std::pow (10.0, (lufs - integratedLufs (channel, sampleRate)) / 20.0)));
    }
}
} // namespace plumora::test

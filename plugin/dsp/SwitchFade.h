#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Hides a switch of the chain's configuration: the output fades out, the owner switches once it
    is silent, the output stays silent while the new chain's pipeline fills, then fades in. Audio
    thread; a default-constructed fade does nothing. */
class SwitchFade
{
public:
    /** Begins fading out over the given number of samples. */
    void start (int lengthInSamples) noexcept;

    /** Applies the fade to the block in place; true when the fade-out has just ended (the owner
        switches now and calls fadeInAfter). */
    bool apply (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    /** After the switch: silence for holdSamples, then a fade-in over the fade-out's length. */
    void fadeInAfter (int holdSamples) noexcept;

    bool isActive() const noexcept { return state != State::idle; }

private:
    enum class State { idle, fadingOut, holding, fadingIn };

    State state = State::idle;
    int length = 1, position = 0, hold = 0;
};

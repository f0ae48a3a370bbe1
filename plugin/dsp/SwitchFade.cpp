/*
 * Scales the output by a per-sample gain that ramps down to silence, holds there and ramps back
 * up. start and fadeInAfter choose the state and apply advances it; position counts upwards in
 * both ramps, against one shared length. The fade-out doesn't leave its state by itself: the
 * output stays silent until fadeInAfter is called.
 */
#include "SwitchFade.h"

void SwitchFade::start (int lengthInSamples) noexcept
{
    // A fade-in under way turns round from where it is; while silent or fading out already, the
    // fade-out goes on (ends at once when silent).
    const int newLength = juce::jmax (1, lengthInSamples);
    // With an unchanged length the gain carries on without a jump: position 30 of 100 fading in
    // (gain 0.3) becomes 70 of 100 fading out, again 0.3.
    if (state == State::fadingIn)
        position = newLength - juce::jmin (newLength, position);
    else if (state == State::holding)
        position = newLength;
    else if (state != State::fadingOut)
        position = 0;
    length = newLength;
    state = State::fadingOut;
}

void SwitchFade::fadeInAfter (int holdSamples) noexcept
{
    state = State::holding;
    hold = juce::jmax (0, holdSamples);
    position = 0;
}

bool SwitchFade::apply (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (state == State::idle)
        return false;

    bool fadedOut = false;
    for (int i = 0; i < numSamples; ++i)
    {
        float gain = 1.0f;
        switch (state)
        {
            case State::fadingOut:
                gain = position < length ? 1.0f - (float) ++position / (float) length : 0.0f;
                fadedOut = position >= length;
                break;
            case State::holding:
                gain = 0.0f;
                // The count is tested after the gain is set, so even a hold of 0 mutes one sample.
                if (--hold <= 0)
                    state = State::fadingIn;
                break;
            case State::fadingIn:
                gain = (float) ++position / (float) length;
                if (position >= length)
                    state = State::idle;
                break;
            case State::idle: break;
        }
        if (gain != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
    }
    return fadedOut;
}

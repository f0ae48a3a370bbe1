#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The translucent red veil over everything below the header while the effect is switched off.
    It takes the clicks meant for the controls beneath it, but not those on the header band, so
    the logo stays as usable as the rest of the header; BYPASS lies above it. */
class BypassComponent : public juce::Component
{
public:
    BypassComponent() = default;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    static constexpr float headerHeight = 48.0f;
};

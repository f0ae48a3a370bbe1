#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** A knob's soft round shadow, rendered into an image once per size so turning the knob never
    recomputes the blur. */
class DropshadowComponent : public juce::Component
{
public:
    DropshadowComponent (int radius = 60, juce::Point<int> offset = { 0, 4 });

    /** The rendered shadow (invalid before the first resize). */
    const juce::Image& getImage() const noexcept { return image; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Path shadowPath;
    juce::Image image;
    int shadowRadius;
    juce::Point<int> shadowOffset;
};
} // namespace corvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The product logo: a white vector image drawn in logoColourId, fitted centred into the bounds.
    It explains itself (PLUGIN INFO) even while the other tooltips are off. Message thread. */
class LogoComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    LogoComponent() = default;
    /** Takes the image; null draws nothing. */
    void setDrawable (std::unique_ptr<juce::Drawable> image);
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoComponent)
};
} // namespace corvane

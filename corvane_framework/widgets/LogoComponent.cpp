/*
 * Keeps a white vector image and draws a tinted copy at each paint, since recolouring changes the
 * drawable and the next colour change needs white again.
 */
#include "LogoComponent.h"
#include "corvane_framework/lookandfeel/ColourIds.h"

namespace corvane
{
void LogoComponent::setDrawable (std::unique_ptr<juce::Drawable> image)
{
    drawable = std::move (image);
    repaint();
}

void LogoComponent::paint (juce::Graphics& g)
{
    if (drawable == nullptr)
        return;
    auto tinted = drawable->createCopy();
    tinted->replaceColour (juce::Colours::white, findColour (logoColourId));
    tinted->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
} // namespace corvane

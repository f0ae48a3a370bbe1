/*
 * Renders a circular shadow into an image on each resize, so that paint() only draws the stored
 * result.
 */
#include "DropshadowComponent.h"

namespace corvane
{
DropshadowComponent::DropshadowComponent (int radius, juce::Point<int> offset) : shadowRadius (radius), shadowOffset (offset) {}

void DropshadowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
    {
        image = {};
        return;
    }
    image = juce::Image (juce::Image::ARGB, w, h, true);
    // Leaves a margin for the blur: 100 by 80 gives a circle of 60, with 10 units free above and
    // below. Sides under 20 give zero.
    const auto diameter = static_cast<float> (juce::jmax (0, juce::jmin (w - 20, h - 20)));
    shadowPath.clear();
    shadowPath.addEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (getLocalBounds().toFloat().getCentre()));

    juce::Graphics g (image);
    juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1A)), shadowRadius, shadowOffset).drawForPath (g, shadowPath);
}

void DropshadowComponent::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}
} // namespace corvane

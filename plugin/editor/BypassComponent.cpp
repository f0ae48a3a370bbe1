/*
 * Paints a veil of about 35 % opacity (alpha 0x59, 89 of 255) below headerHeight and fails the hit
 * test above it, so header clicks pass through.
 */
#include "BypassComponent.h"

void BypassComponent::paint (juce::Graphics& g)
{
    juce::Path veil;
    veil.addRoundedRectangle (0.0f, headerHeight, static_cast<float> (getWidth()), static_cast<float> (getHeight()) - headerHeight,
                              8.0f, 8.0f, false, false, true, true);
    g.setColour (juce::Colour (0xFFDC2626).withAlpha (static_cast<juce::uint8> (0x59)));
    g.fillPath (veil);
}

bool BypassComponent::hitTest (int x, int y)
{
    return juce::Component::hitTest (x, y) && static_cast<float> (y) >= headerHeight;
}

/*
 * Draws the pill button with each measure derived from its height, and turns Space into a click.
 * Sizes are given for a height of 54 units and scaled by h / 54. The click goes through
 * triggerClick, which posts it, so its handler runs after keyPressed has returned.
 */
#include "DialogButton.h"

namespace corvane
{
DialogButton::DialogButton (const juce::String& label, bool primary) : juce::Button (label), isPrimary (primary)
{
    setButtonText (label);
}

bool DialogButton::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey)
        return false;
    triggerClick();
    return true;
}

void DialogButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // One design unit: a button 27 high gives u = 0.5, so the pill is inset by half a unit on each
    // side, which leaves room for the outline.
    const float u = juce::jmax (h / 54.0f, 0.0f);
    const juce::Rectangle<float> area (u, u, juce::jmax (0.0f, w - 2.0f * u), juce::jmax (0.0f, h - 2.0f * u));
    const float corner = area.getHeight() * 0.5f;

    if (isPrimary)
    {
        g.setColour (juce::Colour (down ? 0xFFD43E42 : highlighted ? 0xFFFF5B5F : 0xFFFF4B50));
        g.fillRoundedRectangle (area, corner);
    }
    else
    {
        g.setColour (juce::Colour (highlighted ? 0xFFB36666 : 0xFFA44848));
        g.drawRoundedRectangle (area, corner, 1.2f * h / 54.0f);
    }

    // The lower limit keeps the font height above zero while the button has no size.
    const float fontHeight = juce::jlimit (0.1f, 10000.0f, 17.0f * h / 54.0f);
    g.setFont (juce::Font (fontHeight, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.setColour (isPrimary ? juce::Colours::black : juce::Colours::white);
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}
} // namespace corvane

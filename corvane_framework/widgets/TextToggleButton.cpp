/*
 * Paints a two-state pill and ties its toggle state to a parameter through an attachment. The
 * attachment drives the button, while paintButton only reads the resulting state and the colours
 * of the parent chain.
 */
#include "TextToggleButton.h"
#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
TextToggleButton::TextToggleButton (ParameterManager& r, const juce::String& id, const juce::String& c)
    : juce::ToggleButton (c), registry (r), parameterID (id), caption (c)
{
    if (parameterID.isNotEmpty())
    {
        attachment = std::make_unique<ButtonAttachment> (registry, parameterID, *this);
        getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TextToggleButton::~TextToggleButton() = default;

void TextToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // The pill is inset by 5 px on each side: a 100 x 30 button gets a 90 x 20 pill with a corner
    // radius of 10.
    const juce::Rectangle<float> pill (5.0f, 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f));
    const auto corner = pill.getHeight() * 0.5f;

    if (highlighted || down)
    {
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1A)));
        // The 4 px stroke is centred 3 px inside the edge, so the halo covers 1 to 5 px and stops
        // where the pill begins.
        g.drawRoundedRectangle ({ 3.0f, 3.0f, w - 6.0f, h - 6.0f }, 12.0f, 4.0f);
    }

    auto colour = CorvaneLookAndFeel::findColourFromParent (*this, toggleButtonColourId);
    if (down)
        colour = colour.brighter (0.05f);
    g.setColour (colour);
    // A pressed button is filled even while on, so the press shows in both states.
    if (! getToggleState() || down)
        g.fillRoundedRectangle (pill, corner);
    else
        g.drawRoundedRectangle (pill, corner, 1.0f);

    g.setColour (CorvaneLookAndFeel::findColourFromParent (*this, toggleButtonTextColourId));
    g.setFont (captionFont (11.0f));
    g.drawText (caption, pill, juce::Justification::centred, true);
}
} // namespace corvane

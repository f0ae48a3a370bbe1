/*
 * Binds a toggle button to a parameter through an attachment and paints it as a disc in a
 * state-dependent colour with a recoloured icon on top.
 */
#include "HelpToggleButton.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include <CorvaneData.h>

namespace corvane
{
HelpToggleButton::HelpToggleButton (ParameterManager& r, const juce::String& id)
    : registry (r), parameterID (id),
      attachment (std::make_unique<ButtonAttachment> (registry, parameterID, *this)),
      icon (juce::Drawable::createFromImageData (CorvaneData::help_icon_svg, CorvaneData::help_icon_svgSize))
{
    getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HelpToggleButton::~HelpToggleButton() = default;

void HelpToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    if (getToggleState())
        g.setColour (findColour (helpButtonOnColourId));
    else if (highlighted || down)
        g.setColour (findColour (helpButtonHoverColourId));
    else
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0)));
    g.fillEllipse (bounds);

    if (icon == nullptr)
        return;
    // replaceColour alters the drawable it is called on, so a copy is tinted and the white master
    // can take a changed colour at the next paint.
    auto tinted = icon->createCopy();
    tinted->replaceColour (juce::Colours::white, findColour (helpIconColourId));
    // Centres a fixed 10 by 16 px box: a 24 px square button gives x = 7 and y = 4.
    tinted->drawWithin (g, { (bounds.getWidth() - 10.0f) * 0.5f, (bounds.getHeight() - 16.0f) * 0.5f, 10.0f, 16.0f },
                        juce::RectanglePlacement::centred, 1.0f);
}
} // namespace corvane

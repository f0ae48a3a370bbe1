/*
 * Fits a 512 x 308 design into an overlay. The constructor works out the scale and the centring
 * origin, and place sends child rectangles through the same transform that painting uses, so
 * children and drawn panel line up.
 */
#include "DialogPanel.h"

namespace corvane
{
DialogPanel::DialogPanel (juce::Rectangle<int> overlay)
{
    const auto w = static_cast<float> (overlay.getWidth()), h = static_cast<float> (overlay.getHeight());
    // The smallest ratio wins: an 800 x 600 overlay gives min (1.56, 1.95, 0.78) = 0.78, a panel
    // 400 wide.
    scale = juce::jmax (0.0f, juce::jmin (w / designWidth, h / designHeight, maximumWidth / designWidth));
    origin = { (w - designWidth * scale) * 0.5f, (h - designHeight * scale) * 0.5f };
}

juce::Rectangle<int> DialogPanel::place (juce::Rectangle<float> design) const
{
    return design.transformedBy (getTransform()).toNearestInt();
}

void DialogPanel::paintFrame (juce::Graphics& g, const juce::Component& overlay, const juce::String& title)
{
    // One unit inside the design on each side, so the outline is not cut off.
    const juce::Rectangle<float> panel (1, 1, 510, 306);
    g.setColour (overlay.findColour (juce::AlertWindow::backgroundColourId, true));
    g.fillRoundedRectangle (panel, 24.0f);
    g.setColour (overlay.findColour (juce::AlertWindow::outlineColourId, true));
    g.drawRoundedRectangle (panel, 24.0f, 1.0f);

    g.setColour (overlay.findColour (juce::PopupMenu::highlightedBackgroundColourId, true));
    g.fillEllipse (222, 35, 68, 68);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold).withExtraKerningFactor (0.13f));
    g.drawFittedText (title, { 30, 125, 452, 34 }, juce::Justification::centred, 2);
}
} // namespace corvane

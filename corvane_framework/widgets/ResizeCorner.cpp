/*
 * Lets JUCE's corner component do the resizing and adds a tinted icon; the copy in paint keeps the
 * white original for later colours.
 */
#include "ResizeCorner.h"
#include "corvane_framework/lookandfeel/ColourIds.h"

namespace corvane
{
ResizeCorner::ResizeCorner (juce::Component* target, juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent (target, boundsConstrainer)
{
}

void ResizeCorner::setDrawable (std::unique_ptr<juce::Drawable> image)
{
    drawable = std::move (image);
    repaint();
}

void ResizeCorner::paint (juce::Graphics& g)
{
    if (drawable == nullptr)
        return;
    // The corner's own colour is never set: the window's look-and-feel answers it directly.
    auto tinted = drawable->createCopy();
    tinted->replaceColour (juce::Colours::white, getLookAndFeel().findColour (resizeCornerColourId));
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Sets the icon off-centre towards the window's corner: a 16 px handle draws 8 px from x = 6,
    // leaving 2 px at the right and bottom.
    tinted->drawWithin (g, { 0.375f * w, 0.375f * h, 0.5f * w, 0.5f * h }, juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace corvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The window's bottom-right resize handle: dragging resizes the window through the constrainer;
    paints the resize icon in resizeCornerColourId of the window's look-and-feel. Message thread. */
class ResizeCorner : public juce::ResizableCornerComponent
{
public:
    /** target and boundsConstrainer must outlive the corner. */
    ResizeCorner (juce::Component* target, juce::ComponentBoundsConstrainer* boundsConstrainer);
    /** Takes the icon; null draws nothing. */
    void setDrawable (std::unique_ptr<juce::Drawable> image);
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeCorner)
};
} // namespace corvane

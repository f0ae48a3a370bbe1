#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The centred panel of the save and delete dialogs: a 512 x 308 design that is scaled to fit the
    overlay (never wider than 400 units) and drawn with a badge and a title. */
class DialogPanel
{
public:
    static constexpr float designWidth = 512.0f, designHeight = 308.0f, maximumWidth = 400.0f;

    /** The panel's placement in an overlay of the given size. */
    explicit DialogPanel (juce::Rectangle<int> overlayBounds);

    /** Scale from design units to overlay units, 0 when the overlay is empty. */
    float getScale() const noexcept { return scale; }
    /** The panel's bounds in the overlay. */
    juce::Rectangle<float> getArea() const noexcept { return { origin.x, origin.y, designWidth * scale, designHeight * scale }; }
    /** A design rectangle in overlay units, rounded to whole units (child bounds). */
    juce::Rectangle<int> place (juce::Rectangle<float> design) const;
    /** The transform that draws in design units. */
    juce::AffineTransform getTransform() const { return juce::AffineTransform::scale (scale).translated (origin); }

    /** Where the dialogs' children sit, in design units. */
    static inline const juce::Rectangle<float> nameFieldBounds { 38, 168, 438, 38 }, leftButtonBounds { 38, 222, 212, 54 },
                                               rightButtonBounds { 266, 222, 210, 54 };

    /** Draws, in design units (after getTransform), the panel, the badge and the title; colours
        are asked of overlay. */
    static void paintFrame (juce::Graphics& g, const juce::Component& overlay, const juce::String& title);
    /** The red of the badges' icons. */
    static constexpr juce::uint32 iconColour = 0xFFFF7777;

private:
    float scale;
    juce::Point<float> origin;
};
} // namespace corvane

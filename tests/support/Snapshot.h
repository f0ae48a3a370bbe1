#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plumora::test
{
/** Renders components to images without a display, writes them as PNG artefacts and reads colours back. */
struct Snapshot
{
    /** The component and its children as drawn at scale 1. */
    static juce::Image of (juce::Component& component);
    /** Writes image to PLUMORA_ARTEFACT_DIR/name.png; returns whether it was written. */
    static bool write (const juce::Image& image, const juce::String& name);
    /** Largest per-channel difference between two colours (alpha included), 0..255. */
    static int distance (juce::Colour a, juce::Colour b);
    /** Pixels in area within tolerance of colour. */
    static int countNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area);
    /** The colour seen where colour is drawn over an opaque ground. */
    static juce::Colour over (juce::Colour ground, juce::Colour colour) { return ground.overlaidWith (colour); }
};
} // namespace plumora::test

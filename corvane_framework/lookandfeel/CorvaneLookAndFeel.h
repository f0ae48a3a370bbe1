#pragma once

#include "ColourIds.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The framework's base look-and-feel: JUCE's dark V4 scheme plus the framework's colour ids in a
    neutral grey palette. The segment and read-out ids are left unset (they resolve to black). */
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CorvaneLookAndFeel();

    /** The colour a widget draws with: asked of component's parent with inheritance, so the window's
        look-and-feel answers even for widgets with a nested look-and-feel of their own. A component
        without a parent asks itself. */
    static juce::Colour findColourFromParent (const juce::Component& component, int colourId);
};
} // namespace corvane

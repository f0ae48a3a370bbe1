#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** A plain caption ("IN LEVEL", "DEEP"...) in the caption font, coloured by juce::Label::textColourId. */
class StaticLabel : public juce::Label
{
public:
    StaticLabel();
};
} // namespace corvane

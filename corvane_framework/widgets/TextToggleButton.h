#pragma once

#include "corvane_framework/attachments/ButtonAttachment.h"

namespace corvane
{
/** A pill-shaped text button: filled while off or pressed, outlined while on. Bound to a switch
    parameter, or to nothing for an empty ID. Colours come from its parent chain. Message thread. */
class TextToggleButton : public juce::ToggleButton
{
public:
    /** An ID the registry does not hold throws std::out_of_range. */
    TextToggleButton (ParameterManager& registry, const juce::String& parameterID, const juce::String& caption);
    ~TextToggleButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ParameterManager& registry;
    juce::String parameterID;
    juce::String caption;
    std::unique_ptr<ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextToggleButton)
};
} // namespace corvane

#pragma once

#include "corvane_framework/attachments/ButtonAttachment.h"

namespace corvane
{
/** The round tooltip switch with its help icon: dark when on, lit under the pointer, else only the
    icon. Message thread. */
class HelpToggleButton : public juce::ToggleButton
{
public:
    /** An ID the registry does not hold throws std::out_of_range. */
    HelpToggleButton (ParameterManager& registry, const juce::String& parameterID);
    ~HelpToggleButton() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ParameterManager& registry;
    juce::String parameterID;
    std::unique_ptr<ButtonAttachment> attachment;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpToggleButton)
};
} // namespace corvane

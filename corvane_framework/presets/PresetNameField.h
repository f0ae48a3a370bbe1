#pragma once

#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"

namespace corvane
{
/** The save screen's name field: a text editor with a rounded background, an outline while it has
    the focus and a placeholder shown while it is empty and unfocused. Its colours come from the
    text-field colour ids of the window's look-and-feel. Message thread. */
class PresetNameField : public juce::TextEditor
{
public:
    explicit PresetNameField (const juce::String& placeholder);
    ~PresetNameField() override;

    const juce::String& getPlaceholder() const noexcept { return placeholder; }
    /** Whether the placeholder is drawn now: no text and no keyboard focus. */
    bool showsPlaceholder() const { return getText().isEmpty() && ! hasKeyboardFocus (true); }

    void paintOverChildren (juce::Graphics&) override;

    class PresetNameFieldLnf : public CorvaneLookAndFeel
    {
    public:
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

private:
    juce::String placeholder;
    PresetNameFieldLnf lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameField)
};
} // namespace corvane

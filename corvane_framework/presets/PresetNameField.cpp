/*
 * Draws the name field in layers around the base text editor. The nested look-and-feel fills the
 * rounded background and, in the same call, copies the window's colours into itself, so the text
 * and caret use them. The placeholder and the focus outline are then painted on top.
 */
#include "PresetNameField.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
PresetNameField::PresetNameField (const juce::String& placeholderText) : placeholder (placeholderText)
{
    setLookAndFeel (&lookAndFeel);
    setFont (OpenSansBold.withPointHeight (12.0f));
}

PresetNameField::~PresetNameField()
{
    // The lookAndFeel member is destroyed before the base component, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

void PresetNameField::paintOverChildren (juce::Graphics& g)
{
    const int left = getLeftIndent(), top = getTopIndent();
    const int w = getWidth() - left, h = getHeight() - top;
    // The indents can exceed the size of a very small field, so an empty or negative text area is
    // skipped.
    if (showsPlaceholder() && w > 0 && h > 0)
    {
        g.setColour (CorvaneLookAndFeel::findColourFromParent (*this, textFieldPlaceholderColourId));
        g.setFont (getFont());
        g.drawText (placeholder, left, top, w, h, juce::Justification::centredLeft, true);
    }
    // This override replaces the base class's version, which draws the outline, so the outline has
    // to be requested here.
    getLookAndFeel().drawTextEditorOutline (g, getWidth(), getHeight(), *this);
}

void PresetNameField::PresetNameFieldLnf::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    // The editor reads these through its own look-and-feel (this one), which would otherwise give
    // the grey defaults: take the window's values each time, so a re-coloured window is followed.
    const auto fromWindow = [&field] (int id) { return CorvaneLookAndFeel::findColourFromParent (field, id); };
    setColour (juce::TextEditor::textColourId, fromWindow (textFieldTextColourId));
    setColour (juce::TextEditor::highlightedTextColourId, fromWindow (textFieldHighlightedTextColourId));
    setColour (juce::TextEditor::highlightColourId, fromWindow (textFieldHighlightColourId));
    setColour (juce::CaretComponent::caretColourId, fromWindow (textFieldCaretColourId));

    g.setColour (fromWindow (textFieldBackgroundColourId));
    // Inset by one pixel per side to match the outline: a field 200 by 32 is filled from 1 to 199
    // and from 1 to 31.
    g.fillRoundedRectangle ({ 1.0f, 1.0f, static_cast<float> (width) - 2.0f, static_cast<float> (height) - 2.0f }, 8.0f);
}

void PresetNameField::PresetNameFieldLnf::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    if (! field.isEnabled() || field.isReadOnly() || ! field.hasKeyboardFocus (true))
        return;
    g.setColour (CorvaneLookAndFeel::findColourFromParent (field, textFieldFocusedOutlineColourId));
    g.drawRoundedRectangle ({ 1.0f, 1.0f, static_cast<float> (width) - 2.0f, static_cast<float> (height) - 2.0f }, 8.0f, 1.0f);
}
} // namespace corvane

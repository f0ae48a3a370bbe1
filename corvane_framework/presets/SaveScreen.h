#pragma once

#include "DialogButton.h"
#include "DialogPanel.h"
#include "PresetNameField.h"
#include "corvane_framework/plugin/CorvanePluginProcessor.h"

namespace corvane
{
/** The overlay that saves the current settings as a user preset: a dimmed window with a panel
    holding the name field, CANCEL and SAVE. Return or SAVE saves the typed name through the
    processor (which makes it a safe name inside "User"); Escape, CANCEL or a press outside the
    panel clears the field and closes. An empty name does nothing.

    The editor gives it the whole window (setBounds (getLocalBounds())), adds it above the other
    children, hidden, and opens it with show() from the browser's onSaveRequest. Message thread. */
class SaveScreen : public juce::Component, private juce::TextEditor::Listener
{
public:
    using DialogButton = corvane::DialogButton;

    explicit SaveScreen (CorvanePluginProcessor& processor);
    ~SaveScreen() override;

    /** Makes the screen visible in front with the keyboard focus in the name field and its text
        selected; when current has a file, its name replaces the field's text (without
        notification) in the field's current font. */
    void show (const PresetManager::Preset& current);

    /** Saves the field's text as typed and hides the screen; an empty field does nothing. */
    void save();
    /** Clears the field (text and undo history) and hides the screen. */
    void cancel();

    PresetNameField& getNameField() noexcept { return nameField; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }
    DialogButton& getSaveButton() noexcept { return saveButton; }
    /** The panel's bounds, set by resized. */
    juce::Rectangle<float> getPanelArea() const noexcept { return panelArea; }

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Escape cancels and is consumed; every other key is passed on. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** A press outside the panel cancels; on the panel nothing happens. */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override { save(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { cancel(); }
    void applyFieldFont (float height);

    CorvanePluginProcessor& processor;
    float lastFontHeight = -1.0f;
    juce::Rectangle<float> panelArea;
    PresetNameField nameField { "PRESET NAME" };
    DialogButton cancelButton { "CANCEL", false };
    DialogButton saveButton { "SAVE", true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveScreen)
};
} // namespace corvane

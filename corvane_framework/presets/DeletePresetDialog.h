#pragma once

#include "DialogButton.h"
#include "DialogPanel.h"

namespace corvane
{
/** The overlay that asks before the browser moves a user preset to the Trash: "DELETE PRESET",
    the question and CANCEL and DELETE. It never deletes itself: DELETE hides it and runs onConfirm,
    CANCEL (and Return or Escape, so a stray Return never deletes) hides it and runs onCancel.

    The editor gives it the whole window, adds it hidden above the browser and hands it to the
    browser's constructor; the browser opens it. Message thread. */
class DeletePresetDialog : public juce::Component
{
public:
    using DialogButton = corvane::DialogButton;

    DeletePresetDialog();

    /** Set by the browser for each request. */
    std::function<void()> onConfirm, onCancel;

    /** The name shown in the question. */
    void setPresetName (const juce::String& name);
    const juce::String& getPresetName() const noexcept { return presetName; }
    /** "Delete NAME? This can't be undone." */
    juce::String getQuestion() const { return "Delete " + presetName + "? This can't be undone."; }

    DialogButton& getCancelButton() noexcept { return cancelButton; }
    DialogButton& getDeleteButton() noexcept { return deleteButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Escape and Return click CANCEL (asynchronously) and are consumed; other keys are passed on. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::String presetName;
    DialogButton cancelButton { "CANCEL", false };
    DialogButton deleteButton { "DELETE", true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeletePresetDialog)
};
} // namespace corvane

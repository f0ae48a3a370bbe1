/*
 * Asks whether a preset should be deleted and reports the answer through onConfirm or onCancel; it
 * deletes nothing itself. It starts hidden, and either button hides it before its callback runs.
 * Layout and painting each build a DialogPanel from the current bounds, so buttons and drawing
 * follow the same geometry.
 */
#include "DeletePresetDialog.h"

namespace corvane
{
DeletePresetDialog::DeletePresetDialog()
{
    setWantsKeyboardFocus (true);
    setVisible (false);

    // Hidden first: an action may open the dialog again for the next request.
    cancelButton.onClick = [this]
    {
        setVisible (false);
        if (onCancel)
            onCancel();
    };
    deleteButton.onClick = [this]
    {
        setVisible (false);
        if (onConfirm)
            onConfirm();
    };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (deleteButton);
}

void DeletePresetDialog::setPresetName (const juce::String& name)
{
    presetName = name;
    repaint();
}

void DeletePresetDialog::resized()
{
    const DialogPanel panel (getLocalBounds());
    cancelButton.setBounds (panel.place (DialogPanel::leftButtonBounds));
    deleteButton.setBounds (panel.place (DialogPanel::rightButtonBounds));
}

void DeletePresetDialog::paint (juce::Graphics& g)
{
    const DialogPanel panel (getLocalBounds());
    if (panel.getScale() <= 0.0f)
        return;
    // From here on coordinates are in the panel's own units, so the icon and text scale with the
    // frame.
    g.addTransform (panel.getTransform());
    DialogPanel::paintFrame (g, *this, "DELETE PRESET");

    // The bin icon on the badge.
    g.setColour (juce::Colour (DialogPanel::iconColour));
    g.drawLine (244, 59, 268, 59, 2.5f);
    g.drawRoundedRectangle (247, 63, 18, 20, 2.0f, 2.5f);
    g.drawLine (252, 55, 260, 55, 2.5f);
    g.drawLine (253, 67, 253, 78, 2.0f);
    g.drawLine (259, 67, 259, 78, 2.0f);

    g.setColour (findColour (juce::AlertWindow::textColourId, true));
    g.setFont (juce::Font (18.0f));
    g.drawFittedText (getQuestion(), { 20, 167, 472, 30 }, juce::Justification::centred, 1);
}

bool DeletePresetDialog::keyPressed (const juce::KeyPress& key)
{
    // Return cancels just as Escape does, so no key handled here confirms the deletion.
    if (key != juce::KeyPress::escapeKey && key != juce::KeyPress::returnKey)
        return false;
    // triggerClick posts the click, so the dialog is still visible when this method returns.
    cancelButton.triggerClick();
    return true;
}
} // namespace corvane

/*
 * Lays out, paints and handles input for a modal-looking save overlay. The resize and paint steps
 * each build a DialogPanel from the current local bounds, so the child components and the painted
 * frame share one geometry. The field's font height is kept between layouts, so text offered when
 * the screen opens gets the size the last layout chose. Saving hides the screen but leaves the
 * typed name in the field, while cancelling empties it.
 */
#include "SaveScreen.h"
#include "corvane_framework/lookandfeel/ColourIds.h"

namespace corvane
{
SaveScreen::SaveScreen (CorvanePluginProcessor& p) : processor (p)
{
    setWantsKeyboardFocus (true);

    nameField.setMultiLine (false);
    nameField.setReadOnly (false);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The editor's own box is made invisible because paint() draws the rounded field background
    // beneath it.
    for (const int id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                          juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        nameField.setColour (id, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameField.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    nameField.addListener (this);

    cancelButton.onClick = [this] { cancel(); };
    saveButton.onClick = [this] { save(); };

    addAndMakeVisible (nameField);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
}

SaveScreen::~SaveScreen()
{
    nameField.removeListener (this);
}

void SaveScreen::show (const PresetManager::Preset& current)
{
    // Without a file the field keeps what it held: the last saved name, or nothing after a cancel.
    if (current.file != juce::File())
    {
        nameField.setText (current.name.toString(), juce::dontSendNotification);
        // The height is still -1 until the first resized(), which then applies the font itself.
        if (lastFontHeight > 0.0f)
            applyFieldFont (lastFontHeight);
    }
    setVisible (true);
    toFront (isShowing());
    // Typing replaces the offered name at once; Return saves it, Escape cancels.
    if (nameField.isShowing())
        nameField.grabKeyboardFocus();
    nameField.selectAll();
}

void SaveScreen::save()
{
    const auto name = nameField.getText();
    if (name.isEmpty())
        return;
    processor.savePreset (name);
    setVisible (false);
}

void SaveScreen::cancel()
{
    nameField.clear(); // also forgets the undo history and repaints
    setVisible (false);
}

void SaveScreen::applyFieldFont (float height)
{
    nameField.applyFontToAllText (juce::Font (juce::jlimit (0.1f, 10000.0f, height)));
}

void SaveScreen::resized()
{
    const DialogPanel panel (getLocalBounds());
    const float s = panel.getScale();
    panelArea = panel.getArea();
    nameField.setBounds (panel.place (DialogPanel::nameFieldBounds));
    cancelButton.setBounds (panel.place (DialogPanel::leftButtonBounds));
    saveButton.setBounds (panel.place (DialogPanel::rightButtonBounds));
    nameField.setIndents (juce::roundToInt (14.0f * s), juce::roundToInt (6.0f * s));

    // At scale 1.5 the height is 27; at 0.05 the product 0.9 is raised to 1, so a stored height is
    // positive once laid out.
    const float wanted = juce::jmax (18.0f * s, 1.0f);
    if (! juce::approximatelyEqual (wanted, lastFontHeight))
    {
        applyFieldFont (wanted);
        lastFontHeight = wanted;
    }
}

void SaveScreen::paint (juce::Graphics& g)
{
    const DialogPanel panel (getLocalBounds());
    if (panel.getScale() <= 0.0f)
        return;
    g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xB8)));
    // From here on, coordinates are unscaled panel units, which is why nameFieldBounds is used
    // below without the place() call that resized() needs.
    g.addTransform (panel.getTransform());
    DialogPanel::paintFrame (g, *this, "SAVE PRESET");

    // The disk icon on the badge.
    g.setColour (juce::Colour (DialogPanel::iconColour));
    juce::Path disk;
    disk.startNewSubPath (244, 55);
    disk.lineTo (262, 55);
    disk.lineTo (268, 61);
    disk.lineTo (268, 83);
    disk.lineTo (244, 83);
    disk.closeSubPath();
    g.strokePath (disk, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawRoundedRectangle (250, 55, 12, 9, 1.0f, 2.0f);
    g.drawRoundedRectangle (249, 70, 14, 13, 1.5f, 2.0f);

    g.setColour (findColour (textFieldBackgroundColourId, true));
    g.fillRoundedRectangle (DialogPanel::nameFieldBounds, 10.0f);
}

bool SaveScreen::keyPressed (const juce::KeyPress& key)
{
    // Comparing with a plain key code matches only when no modifier is held, so Shift+Escape is
    // passed on.
    if (key != juce::KeyPress::escapeKey)
        return false;
    cancel();
    return true;
}

void SaveScreen::mouseDown (const juce::MouseEvent& e)
{
    // Both values are in this component's coordinates, so no scaling is needed.
    if (! panelArea.contains (e.position))
        cancel();
}
} // namespace corvane

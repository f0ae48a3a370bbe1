/*
 * Sorts mouse input on a label into drag, reset and text entry, and writes the result to the
 * parameter inside a change gesture. mouseDown records the start, mouseDrag opens the gesture once
 * the pointer has really moved, and endDrag closes it. A plain double-click goes through a
 * one-shot timer before the reset. Parameter changes from elsewhere come back through an async
 * update, which sets the text on the message thread unless the field is open.
 */
#include "ParameterLabel.h"
#include "ParameterValueText.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
namespace
{
constexpr float dragStartPx = 3.0f;
constexpr float fullRangePx = 200.0f;

juce::Colour scaled (juce::Colour c, float alphaFactor) { return c.withMultipliedAlpha (alphaFactor); }
} // namespace

ParameterLabel::ParameterLabel (ParameterManager& r, const juce::String& id) : registry (r), parameterID (id)
{
    setFont (captionFont (11.0f));
    setJustificationType (juce::Justification::centred);
    setMinimumHorizontalScale (0.75f);
    setBorderSize ({ 0, 0, 0, 0 });
    // A double-click must count as editable here, because Label's own mouseDoubleClick, used for
    // Shift, opens the field only then. The last false keeps typed text when focus is lost.
    setEditable (false, parameterID.isNotEmpty(), false);

    if (parameterID.isNotEmpty())
    {
        registry.getParamData (parameterID); // throws before any listener is added
        getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
        registry.valueTreeState->addParameterListener (parameterID, this);
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        refreshTextFromParameter();
    }
}

ParameterLabel::~ParameterLabel()
{
    // The listener goes first: parameterChanged could otherwise queue a new update after
    // cancelPendingUpdate.
    if (parameterID.isNotEmpty())
        registry.valueTreeState->removeParameterListener (parameterID, this);
    cancelPendingUpdate();
    stopTimer();
}

void ParameterLabel::refreshTextFromParameter()
{
    if (parameterID.isEmpty() || isBeingEdited())
        return;
    setText (ParameterValueText::of (registry, parameterID, static_cast<double> (registry.getValue (parameterID))), juce::dontSendNotification);
}

juce::RangedAudioParameter* ParameterLabel::getActiveParameter() const
{
    if (! isEnabled() || parameterID.isEmpty() || isBeingEdited())
        return nullptr;
    return registry.valueTreeState->getParameter (parameterID);
}

void ParameterLabel::mouseDown (const juce::MouseEvent& e)
{
    auto* param = getActiveParameter();
    if (param == nullptr)
        return;
    // A fresh single press drops a reset still waiting from the double-click before it.
    if (e.getNumberOfClicks() == 1)
        stopTimer();
    if (e.mods.isLeftButtonDown() && e.getNumberOfClicks() < 2)
    {
        dragStartY = lastY = e.position.y;
        dragValue = param->getValue();
        dragging = false;
    }
}

void ParameterLabel::mouseDrag (const juce::MouseEvent& e)
{
    auto* param = getActiveParameter();
    if (param == nullptr || ! e.mods.isLeftButtonDown() || e.getNumberOfClicks() > 1)
        return;

    const auto y = e.position.y;
    if (! dragging)
    {
        if (std::abs (dragStartY - y) < dragStartPx)
            return;
        // The gesture opens after 3 px of travel, so a plain click sends none to the host.
        registry.beginChangeGesture (parameterID);
        dragging = true;
    }

    const auto fine = (e.mods.isCtrlDown() || e.mods.isCommandDown()) ? 0.1f : 1.0f;
    // dragValue runs on from its own last value, not from the parameter, so small moves add up on
    // a stepped one. 20 px up add 0.1, or 0.01 when fine.
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + (lastY - y) * fine / fullRangePx);
    lastY = y;
    registry.setValue (parameterID, param->convertFrom0to1 (dragValue));
    refreshTextFromParameter();
    if (onDrag)
        onDrag();
}

void ParameterLabel::endDrag()
{
    // Both mouseUp and mouseDoubleClick come here, and the flag lets the gesture end once. The
    // label's enabled state is not asked, so a drag interrupted by disabling still closes.
    if (! dragging)
        return;
    registry.endChangeGesture (parameterID);
    dragging = false;
    repaint();
}

void ParameterLabel::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void ParameterLabel::mouseDoubleClick (const juce::MouseEvent& e)
{
    endDrag();
    if (getActiveParameter() == nullptr || e.mods.isCtrlDown() || e.mods.isRightButtonDown())
        return;

    const int clicks = e.getNumberOfClicks();
    // Ctrl has already returned above, and JUCE's Command is Ctrl on Windows and Linux, so there
    // it is Shift that leads here.
    if (e.mods.isShiftDown() || e.mods.isCommandDown())
    {
        stopTimer();
        if (clicks == 2)
            juce::Label::mouseDoubleClick (e);
        return;
    }

    // The reset waits so that a third click can still turn the series into text entry.
    if (clicks == 2)
    {
        startTimer (resetDelayMs);
        return;
    }
    stopTimer();
    if (clicks == 3)
        showEditor();
}

void ParameterLabel::timerCallback()
{
    // JUCE timers repeat, so this makes it fire once. The label may have been disabled, opened for
    // typing or dragged since it started, hence the checks.
    stopTimer();
    auto* param = getActiveParameter();
    if (param == nullptr || dragging)
        return;
    const auto defaultValue = param->getDefaultValue();
    // Both values are normalised; at the default already, the host gets no empty gesture.
    if (juce::approximatelyEqual (defaultValue, param->getValue()))
        return;
    registry.beginChangeGesture (parameterID);
    registry.setValue (parameterID, param->convertFrom0to1 (defaultValue));
    registry.endChangeGesture (parameterID);
    refreshTextFromParameter();
}

juce::TextEditor* ParameterLabel::createEditorComponent()
{
    auto* field = juce::Label::createEditorComponent();
    field->setFont (getFont());
    field->applyFontToAllText (getFont());
    field->setJustification (juce::Justification::centred);
    // Centres the line vertically: a 20 px label with an 11 px font gets (20 - 11) / 2 = 4 px
    // above.
    field->setIndents (0, juce::jmax (0, (getHeight() - juce::roundToInt (getFont().getHeight())) / 2));
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
        field->setColour (id, juce::Colours::transparentBlack);
    const auto text = findColour (parameterLabelTextColourId);
    field->setColour (juce::TextEditor::textColourId, text);
    field->setColour (juce::TextEditor::highlightedTextColourId, text);
    field->setColour (juce::TextEditor::highlightColourId, text.withAlpha (static_cast<juce::uint8> (0x40)));
    return field;
}

void ParameterLabel::textWasEdited()
{
    if (auto* param = parameterID.isNotEmpty() ? registry.valueTreeState->getParameter (parameterID) : nullptr)
    {
        const auto text = getText().trim();
        const bool isChoice = registry.getParamData (parameterID).type == ParameterManager::ParamType::Choice;
        // Text without a digit is no number for a numeric parameter (the parser would read it as 0).
        if (text.isNotEmpty() && (isChoice || text.containsAnyOf ("0123456789")))
        {
            const auto p = juce::jlimit (0.0f, 1.0f, param->getValueForText (text));
            registry.beginChangeGesture (parameterID);
            registry.setValue (parameterID, param->convertFrom0to1 (p));
            registry.endChangeGesture (parameterID);
        }
    }
    // Runs for rejected text too: "abc" in a numeric label is replaced by the current value's
    // text.
    refreshTextFromParameter();
}

void ParameterLabel::editorAboutToBeHidden (juce::TextEditor* field)
{
    juce::Label::editorAboutToBeHidden (field);
    // Changes that came while the field was open were skipped, so the refresh is queued for after
    // it has closed.
    triggerAsyncUpdate();
}

void ParameterLabel::paint (juce::Graphics& g)
{
    const auto m = isEnabled() ? 1.0f : 0.5f;
    // The 1.25 px outline reaches 0.625 px beyond this box, so a 0.75 px margin keeps it from
    // being clipped.
    const auto box = getLocalBounds().toFloat().reduced (0.75f);
    if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return;
    const auto corner = box.getHeight() * 0.5f;

    g.setColour (scaled (findColour (parameterLabelBackgroundColourId), m));
    g.fillRoundedRectangle (box, corner);
    if (parameterID.isNotEmpty() && isMouseOver() && ! isBeingEdited() && isEnabled())
    {
        g.setColour (scaled (findColour (parameterLabelHoverColourId), m));
        g.fillRoundedRectangle (box, corner);
    }
    g.setColour (scaled (findColour (parameterLabelOutlineColourId), m));
    g.drawRoundedRectangle (box, corner, 1.25f);

    if (! isBeingEdited())
    {
        g.setColour (scaled (findColour (parameterLabelTextColourId), m));
        g.setFont (getFont());
        g.drawFittedText (getText(), juce::Rectangle<int> (5, 1, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 2)),
                          juce::Justification::centred, 1, 0.75f);
    }
}
} // namespace corvane

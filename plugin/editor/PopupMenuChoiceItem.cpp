/*
 * Runs a menu row that steps through a list of texts. A chevron click goes through step, which
 * works out the target index, to setSelectedIndex, which clamps it, updates the chevrons, repaints
 * and reports the change. selectedIndex stays within the choices, or at 0 when there are none, and
 * paint relies on that. resized computes the areas that paint draws into.
 */
#include "PopupMenuChoiceItem.h"

// Passing false to CustomComponent means a click on the row doesn't trigger the item, so the menu
// stays open. The initial index is set directly, without calling onChange.
PopupMenuChoiceItem::PopupMenuChoiceItem (const juce::String& l, const juce::StringArray& c, int initialIndex,
                                          std::function<void (int)> onChange, bool shouldWrap)
    : juce::PopupMenu::CustomComponent (false), label (l), choices (c), changeCallback (std::move (onChange)), wrap (shouldWrap)
{
    selectedIndex = choices.isEmpty() ? 0 : juce::jlimit (0, choices.size() - 1, initialIndex);
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    updateChevrons();
}

void PopupMenuChoiceItem::step (int direction)
{
    const int n = choices.size();
    // Also keeps an empty list away from the modulo below, which would divide by zero.
    if (n <= 1)
        return;
    const int index = selectedIndex + direction;
    // Adding n keeps the modulo from going negative. With 4 choices, stepping back from 0 gives
    // (-1 + 4) % 4 = 3, and forward from 3 gives 8 % 4 = 0. Without wrap, -1 is clamped to 0,
    // which is no change and so makes no call.
    setSelectedIndex (wrap ? (index + n) % n : index);
}

void PopupMenuChoiceItem::updateChevrons()
{
    const int n = choices.size();
    // With wrap both chevrons stay enabled from two choices on; otherwise the one at the reached
    // end is disabled.
    previousButton.setEnabled (n >= 2 && (wrap || selectedIndex > 0));
    nextButton.setEnabled (n >= 2 && (wrap || selectedIndex < n - 1));
}

void PopupMenuChoiceItem::setSelectedIndex (int index)
{
    const int n = choices.size();
    if (n == 0)
        return;
    index = juce::jlimit (0, n - 1, index);
    // Choosing the present index again does nothing, so the callback runs for real changes only.
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    updateChevrons();
    repaint();
    // Called last, so a callback that reads getSelectedIndex gets the new index.
    if (changeCallback != nullptr)
        changeCallback (index);
}

void PopupMenuChoiceItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 288;
    idealHeight = 30;
}

void PopupMenuChoiceItem::resized()
{
    // The controls take up to 154 pixels and the label the rest. At 288 wide c is 268: label 10 to
    // 124, previous 124 to 148, value 148 to 254, next 254 to 278. In a narrow row the label
    // shrinks first, then next, then the value; the limits at 0 prevent negative sizes.
    const int c = juce::jmax (getWidth() - 20, 0), d = juce::jmin (c, 154), h = juce::jmax (getHeight() - 6, 0);
    labelArea = { 10, 3, c - d, h };
    const int previousWidth = juce::jmin (d, 24);
    previousButton.setBounds (10 + c - d, 3, previousWidth, h);
    valueArea = { previousButton.getRight(), 3, juce::jmin (d - previousWidth, 106), h };
    nextButton.setBounds (valueArea.getRight(), 3, juce::jmin (d - previousWidth - valueArea.getWidth(), 24), h);
}

void PopupMenuChoiceItem::paint (juce::Graphics& g)
{
    juce::Colour text = findColour (juce::PopupMenu::textColourId);
    if (isItemHighlighted())
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (2.0f, 2.0f, static_cast<float> (juce::jmax (getWidth() - 4, 0)),
                                static_cast<float> (juce::jmax (getHeight() - 4, 0)), 4.0f);
        text = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour (text);
    g.setFont (getLookAndFeel().getPopupMenuFont());
    g.drawFittedText (label, labelArea, juce::Justification::centredLeft, 1);
    if (! choices.isEmpty())
        g.drawFittedText (choices[selectedIndex], valueArea, juce::Justification::centred, 1);
}

PopupMenuChoiceItem::ChevronButton::ChevronButton (bool isNext)
    : juce::Button (isNext ? "Next choice" : "Previous choice"), next (isNext)
{
    setTooltip (isNext ? "Next option" : "Previous option");
    // The chevrons take no keyboard focus, neither by Tab nor by click, so using them leaves it
    // where it was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void PopupMenuChoiceItem::ChevronButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = getHeight();
    if (highlighted && isEnabled())
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withMultipliedAlpha (down ? 0.7f : 0.4f));
        g.fillRoundedRectangle (1.0f, 2.0f, static_cast<float> (juce::jmax (w - 2, 0)), static_cast<float> (juce::jmax (h - 4, 0)), 3.0f);
    }
    auto colour = findColour (highlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.3f);

    // s mirrors the shape for the previous button. In a 24 by 24 button the next chevron has its
    // tip at (15.1, 12) and its ends at x 10.45, y 7.5 and 16.5.
    const float x = static_cast<float> (w) * 0.5f, y = static_cast<float> (h) * 0.5f, s = next ? 1.0f : -1.0f;
    juce::Path chevron;
    chevron.startNewSubPath (x - s * 1.55f, y - 4.5f);
    chevron.lineTo (x + s * 3.1f, y);
    chevron.lineTo (x - s * 1.55f, y + 4.5f);
    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

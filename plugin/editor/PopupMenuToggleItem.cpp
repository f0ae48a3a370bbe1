/*
 * Makes a menu row that is one large button with a check mark. The state lives in the button's
 * ticked field, which the click handler flips, paintButton draws and isTicked returns. Clicks go
 * to the button and not to the menu item, so the menu doesn't close.
 */
#include "PopupMenuToggleItem.h"

PopupMenuToggleItem::PopupMenuToggleItem (const juce::String& label, bool initialState, std::function<void (bool)> onChange)
    : juce::PopupMenu::CustomComponent (false), changeCallback (std::move (onChange)), button (label)
{
    // Set directly, so the initial state isn't reported to onChange.
    button.ticked = initialState;
    button.onClick = [this] {
        // ticked is a plain field and not JUCE's toggle state, so the repaint has to be asked for
        // here. The callback comes last and receives the new state.
        button.ticked = ! button.ticked;
        button.repaint();
        if (changeCallback != nullptr)
            changeCallback (button.ticked);
    };
    addAndMakeVisible (button);
}

void PopupMenuToggleItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 288;
    idealHeight = 30;
}

void PopupMenuToggleItem::resized()
{
    // The button covers the whole row, so its own hover state drives the highlight.
    button.setBounds (getLocalBounds());
}

PopupMenuToggleItem::RowButton::RowButton (const juce::String& label) : juce::Button (label)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void PopupMenuToggleItem::RowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth(), h = getHeight();
    juce::Colour textColour = findColour (juce::PopupMenu::textColourId);
    if (highlighted)
    {
        auto background = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        if (down)
            background = background.withMultipliedAlpha (0.85f);
        g.setColour (background);
        g.fillRoundedRectangle (2.0f, 2.0f, static_cast<float> (juce::jmax (w - 4, 0)), static_cast<float> (juce::jmax (h - 4, 0)), 4.0f);
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // Up to 21 pixels on the right are kept for the mark, ticked or not, so the label doesn't
    // move. At 288 wide c is 268: the label gets 247 pixels from x 10 and the mark is centred at
    // 267.5.
    const int c = juce::jmax (w - 20, 0), t = juce::jmin (c, 21);
    g.setColour (textColour);
    g.setFont (getLookAndFeel().getPopupMenuFont());
    g.drawFittedText (getButtonText(), 10, 0, c - t, h, juce::Justification::centredLeft, 1);

    if (ticked)
    {
        const float x = 10.0f + static_cast<float> (c - t) + static_cast<float> (t) * 0.5f, y = static_cast<float> (h) * 0.5f;
        juce::Path mark;
        mark.startNewSubPath (x - 5.0f, y);
        mark.lineTo (x - 1.5f, y + 3.3f);
        mark.lineTo (x + 5.5f, y - 4.0f);
        g.strokePath (mark, juce::PathStrokeType (1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

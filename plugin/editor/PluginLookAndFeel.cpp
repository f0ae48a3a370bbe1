/*
 * Supplies the colours and the popup-menu drawing for the components that use this look-and-feel.
 * The constructor fills the colour table once, and the drawing methods look their colours up in it
 * by id. Two switches change later behaviour: mirroredMenus turns the item layout around, and
 * useOverrideCursor replaces the cursor of whatever component is asked about. getPopupMenuFont is
 * the common source of the menu font, both for the items drawn here and for custom menu rows that
 * ask their look-and-feel for it.
 */
#include "PluginLookAndFeel.h"
#include "corvane_framework/lookandfeel/Fonts.h"

using namespace corvane;

PluginLookAndFeel::PluginLookAndFeel()
{
    // The eight hex digits are alpha, red, green and blue, so FF in front means opaque. whiteGlaze
    // has alpha 0x20, about 13 percent.
    const auto c = [] (const char* text) { return juce::Colour::fromString (text); };
    const auto red50 = c ("#FFFEF2F2"), red200 = c ("#FFFECACA"), red300 = c ("#FFFCA5A5"),
               red400 = c ("#FFF87171"), red500 = c ("#FFEF4444"), red700 = c ("#FFB91C1C"), red800 = c ("#FF991B1B"),
               red900 = c ("#FF7F1D1D"), red950 = c ("#FF450A0A"), whiteGlaze = c ("#20FFFFFF");
    // The cast picks the withAlpha overload that takes 0 to 255; the other takes a float from 0 to
    // 1. 0xB2 is 178 of 255, about 70 percent.
    const auto alpha = [] (juce::Colour colour, int a) { return colour.withAlpha (static_cast<juce::uint8> (a)); };

    // Pairs a colour id with its colour. Entries with alpha 0 are deliberately set to transparent:
    // the id still counts as specified, but nothing of it shows.
    const std::pair<int, juce::Colour> palette[] = {
        { logoColourId, red50 },
        { resizeCornerColourId, red700 },
        { tooltipBackgroundColourId, red950 },
        { tooltipTextColourId, red50 },
        { knobBodyColourId, red500 },
        { knobInnerColourId, red700 },
        { knobArcColourId, alpha (red50, 0xB2) },
        { sliderTrackColourId, red800 },
        { sliderValueColourId, alpha (red50, 0xB2) },
        { sliderLabelColourId, red50 },
        { toggleButtonColourId, red700 },
        { toggleButtonTextColourId, red50 },
        { helpButtonOnColourId, red800 },
        { helpButtonHoverColourId, red500 },
        { helpIconColourId, red50 },
        { segmentSelectedColourId, red900 },
        { segmentHoverColourId, alpha (red50, 0) },
        { segmentOutlineColourId, alpha (red300, 0xCC) },
        { segmentTextColourId, red50 },
        { parameterLabelBackgroundColourId, juce::Colours::transparentBlack },
        { parameterLabelHoverColourId, whiteGlaze },
        { parameterLabelOutlineColourId, alpha (red50, 0xE6) },
        { parameterLabelTextColourId, red900 },
        { juce::Label::textColourId, red200 },
        { presetComboBackgroundColourId, alpha (red800, 0) },
        { presetComboTextColourId, red50 },
        { presetComboMenuIconColourId, red50 },
        { presetIconColourId, red50 },
        { presetWindowBackgroundColourId, red950 },
        { presetWindowDividerColourId, red900 },
        { presetWindowTitleColourId, red50 },
        { presetScrollbarThumbColourId, red900 },
        { categoryRowSelectedColourId, red900 },
        { categoryRowHoverColourId, red900 },
        { categoryTextSelectedColourId, red50 },
        { categoryTextHoverColourId, red50 },
        { categoryTextColourId, red50 },
        { presetRowHighlightColourId, red900 },
        { presetTextSelectedColourId, red50 },
        { presetTextColourId, red50 },
        { textFieldBackgroundColourId, red800 },
        { textFieldFocusedOutlineColourId, red400 },
        { textFieldPlaceholderColourId, red400 },
        { textFieldHighlightColourId, alpha (red50, 0x80) },
        { textFieldHighlightedTextColourId, red50 },
        { textFieldTextColourId, red50 },
        { textFieldCaretColourId, red50 },
        // The save and delete panels (and the Trash alert) are drawn with JUCE's alert colours.
        { juce::AlertWindow::backgroundColourId, red950 },
        { juce::AlertWindow::outlineColourId, red400 },
        // Menus look like the preset browser: its background, row highlight and text.
        { juce::PopupMenu::backgroundColourId, red950 },
        { juce::PopupMenu::textColourId, red50 },
        { juce::PopupMenu::highlightedBackgroundColourId, red900 },
        { juce::PopupMenu::highlightedTextColourId, red50 },
    };
    // Components find these colours through their look-and-feel; one set on a component itself
    // takes precedence over the table.
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

void PluginLookAndFeel::setOverrideCursor (const juce::MouseCursor& cursor, bool use)
{
    // The cursor is stored even when use is false, but then has no effect: getMouseCursorFor tests
    // the flag first and otherwise leaves the choice to the base class.
    overrideCursor = cursor;
    useOverrideCursor = use;
}

juce::MouseCursor PluginLookAndFeel::getMouseCursorFor (juce::Component& component)
{
    if (useOverrideCursor)
        return overrideCursor;
    return CorvaneLookAndFeel::getMouseCursorFor (component);
}

void PluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Only this look-and-feel's own setting: the menu must not take a colour from a parent chain.
    const auto background = isColourSpecified (juce::PopupMenu::backgroundColourId)
                                ? findColour (juce::PopupMenu::backgroundColourId)
                                : juce::Colours::black;
    // The corners outside the 4-pixel radius are left unpainted.
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 4.0f);
}

juce::Font PluginLookAndFeel::getPopupMenuFont()
{
    return captionFont (12.0f);
}

// Works inwards from the edges: r starts as the row, the tick or arrow column and the margins are
// cut off it, and the text gets what remains. The colour is set on g before anything in the row is
// drawn, and the tick, arrow, text and shortcut all use it, so a setColour added in between would
// recolour what follows.
void PluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Centres a line one pixel high: in a separator 9 pixels high, 9 * 0.5 - 0.5 = 4 rows are
        // skipped, which leaves 4 below it.
        r.removeFromTop (juce::roundToInt (static_cast<float> (r.getHeight()) * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (static_cast<juce::uint8> (0x4C)));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // An item's own colour replaces the standard text colour, but not on an active highlighted
    // row, where the highlight's text colour is used. An inactive row gets no highlight and its
    // text has half the alpha.
    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The side margin is 5 pixels, or a twentieth of the width in narrow menus: 3 pixels at a
    // width of 60.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    // Keeps the font within the row: if 13 pixels of height remain, a font taller than 10 is
    // shrunk to 10. The same limit gives the width of the tick column below.
    const auto maxFontHeight = static_cast<float> (r.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // An item that opens a sub-menu needs no tick or icon, so it gives that column to its text.
    if (! hasSubMenu)
    {
        // The column is cut off even when there is neither icon nor tick, so that ticked and
        // unticked items start their text at the same x.
        const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
        if (icon != nullptr)
        {
            // An icon takes precedence over a tick. It is shrunk to fit but not enlarged, and a
            // gap of half a column follows it.
            icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
            r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
        }
        else if (isTicked)
        {
            const auto tick = getTickShape (1.0f);
            // A fifth of the column stays free on both sides, and the tick keeps its proportions.
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
        }
    }
    else
    {
        // The arrow follows the menu font's full size, not the shrunk copy. With an ascent of 10,
        // arrowH is 6: the arrow is 6 high and 3.6 wide.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto arrowW = juce::jmin (static_cast<int> (arrowH), r.getWidth());
        // Despite its name this is the y of the row's centre, on which the arrow's tip lies.
        const auto halfH = static_cast<float> (r.getCentreY());
        juce::Path path;
        if (mirroredMenus)
        {
            // The arrow points left here, with its tip 3 pixels inside the column and its open
            // ends to the right. As the column is removed from r, the text starts beside it.
            const auto x = static_cast<float> (r.removeFromLeft (arrowW).getX());
            path.startNewSubPath (x + arrowH * 0.6f + 3.0f, halfH - arrowH * 0.5f);
            path.lineTo (x + 3.0f, halfH);
            path.lineTo (x + arrowH * 0.6f + 3.0f, halfH + arrowH * 0.5f);
        }
        else
        {
            const auto x = static_cast<float> (r.removeFromRight (arrowW).getX());
            path.startNewSubPath (x, halfH - arrowH * 0.5f);
            path.lineTo (x + arrowH * 0.6f, halfH);
            path.lineTo (x, halfH + arrowH * 0.5f);
        }
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    // A text too long for the row is squeezed and then shortened to stay on one line.
    g.drawFittedText (text, r, mirroredMenus ? juce::Justification::centredRight : juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Works on a copy of the font already fitted to the row, so the shortcut shrinks along
        // with the text: a height of 12 becomes 9.
        auto smaller = font;
        smaller.setHeight (smaller.getHeight() * 0.75f);
        smaller.setHorizontalScale (0.95f);
        g.setFont (smaller);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

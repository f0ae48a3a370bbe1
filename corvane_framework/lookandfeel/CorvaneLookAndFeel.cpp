/*
 * Fills a look-and-feel with a table of default colours and gives widgets a way to look them up.
 * The constructor builds a few named greys, pairs them with the ids and registers each pair
 * through setColour. At drawing time findColourFromParent starts the search one level above the
 * widget and climbs from there.
 */
#include "CorvaneLookAndFeel.h"

namespace corvane
{
CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    // The strings are hexadecimal with alpha first, so FF at the front means opaque; JUCE skips
    // the # sign.
    const auto c = [] (const char* text) { return juce::Colour::fromString (text); };
    const auto zinc50 = c ("#FFFAFAFA"), zinc200 = c ("#FFE4E4E7"), zinc400 = c ("#FFA1A1AA"), zinc600 = c ("#FF52525B"),
               zinc800 = c ("#FF27272A"), zinc900 = c ("#FF18181B"), black = c ("#FF000000");

    // The casts to uint8 select the withAlpha overload that counts 0..255 rather than the float
    // one for 0..1: 0xB2 is 178 / 255, about 70 %, and 0x40 about 25 %.
    const std::pair<int, juce::Colour> palette[] = {
        { logoColourId, zinc200 },
        { resizeCornerColourId, black },
        { tooltipBackgroundColourId, black },
        { tooltipTextColourId, zinc50 },
        { knobBodyColourId, zinc600 },
        { knobInnerColourId, zinc800 },
        { knobArcColourId, zinc200.withAlpha (static_cast<juce::uint8> (0xB2)) },
        { sliderTrackColourId, zinc900 },
        { sliderValueColourId, zinc200.withAlpha (static_cast<juce::uint8> (0xB2)) },
        { sliderLabelColourId, zinc200 },
        { toggleButtonColourId, zinc900 },
        { toggleButtonTextColourId, zinc200 },
        { helpButtonOnColourId, zinc800 },
        { helpButtonHoverColourId, zinc900 },
        { helpIconColourId, zinc200 },
        { presetComboBackgroundColourId, zinc800.withAlpha (static_cast<juce::uint8> (0)) },
        { presetComboTextColourId, zinc200 },
        { presetComboMenuIconColourId, zinc200 },
        { presetIconColourId, zinc200 },
        { presetWindowBackgroundColourId, black },
        { presetWindowDividerColourId, zinc900 },
        { presetWindowTitleColourId, zinc200 },
        { presetScrollbarThumbColourId, zinc900 },
        { categoryRowSelectedColourId, zinc900 },
        { categoryRowHoverColourId, zinc900 },
        { categoryTextSelectedColourId, zinc50 },
        { categoryTextHoverColourId, zinc50 },
        { categoryTextColourId, zinc50 },
        { presetRowHighlightColourId, zinc900 },
        { presetTextSelectedColourId, zinc50 },
        { presetTextColourId, zinc50 },
        { favouriteOnColourId, juce::Colours::white },
        { favouriteOffColourId, juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x40)) },
        { favouriteHoverColourId, juce::Colours::white },
        { textFieldBackgroundColourId, zinc800 },
        { textFieldFocusedOutlineColourId, zinc400 },
        { textFieldPlaceholderColourId, zinc400 },
        { textFieldHighlightColourId, zinc50.withAlpha (static_cast<juce::uint8> (0x80)) },
        { textFieldHighlightedTextColourId, zinc50 },
        { textFieldTextColourId, zinc50 },
        { textFieldCaretColourId, zinc50 },
    };
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

juce::Colour CorvaneLookAndFeel::findColourFromParent (const juce::Component& component, int colourId)
{
    // Starting at the parent also skips colours set on the component itself with setColour; to
    // override one for a single widget, set it on its parent.
    if (const auto* parent = component.getParentComponent())
        return parent->findColour (colourId, true);
    return component.findColour (colourId, true);
}
} // namespace corvane

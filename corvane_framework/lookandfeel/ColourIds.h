/*
 * Numbers the colours that widgets look up through JUCE's setColour and findColour. The ids fall
 * into blocks that start 0x100 apart, one each for general items, knobs and sliders, buttons and
 * labels, presets, and text fields. Within a block each name without a value is one more than the
 * name before it.
 */
#pragma once

namespace corvane
{
/** Colour ids of the framework's widgets, answered by CorvaneLookAndFeel (grey) and the plug-in's
    look-and-feel (red). The block starts well clear of JUCE's own ids. */
enum ColourIds : int
{
    logoColourId = 0x7c00100,
    resizeCornerColourId,
    tooltipBackgroundColourId,
    tooltipTextColourId,

    knobBodyColourId = 0x7c00200,
    knobInnerColourId,
    knobArcColourId,
    sliderTrackColourId,
    sliderValueColourId,
    sliderLabelColourId,

    toggleButtonColourId = 0x7c00300,
    toggleButtonTextColourId,
    helpButtonOnColourId,
    helpButtonHoverColourId,
    helpIconColourId,
    segmentSelectedColourId,
    segmentHoverColourId,
    segmentOutlineColourId,
    segmentTextColourId,
    parameterLabelBackgroundColourId,
    parameterLabelHoverColourId,
    parameterLabelOutlineColourId,
    parameterLabelTextColourId,

    // Counting on from here, favouriteOnColourId is 0x7c00410. An id inserted in the middle shifts
    // the later ones of its block, but the next block stays put while this one has at most 256
    // entries.
    presetComboBackgroundColourId = 0x7c00400,
    presetComboTextColourId,
    presetComboMenuIconColourId,
    presetIconColourId,
    presetWindowBackgroundColourId,
    presetWindowDividerColourId,
    presetWindowTitleColourId,
    presetScrollbarThumbColourId,
    categoryRowSelectedColourId,
    categoryRowHoverColourId,
    categoryTextSelectedColourId,
    categoryTextHoverColourId,
    categoryTextColourId,
    presetRowHighlightColourId,
    presetTextSelectedColourId,
    presetTextColourId,
    favouriteOnColourId,
    favouriteOffColourId,
    favouriteHoverColourId,

    textFieldBackgroundColourId = 0x7c00500,
    textFieldFocusedOutlineColourId,
    textFieldPlaceholderColourId,
    textFieldHighlightColourId,
    textFieldHighlightedTextColourId,
    textFieldTextColourId,
    textFieldCaretColourId
};
} // namespace corvane

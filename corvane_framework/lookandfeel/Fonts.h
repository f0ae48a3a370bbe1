#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
// The framework's five shared fonts, each made once per process from its embedded file and sized
// where it is used (Font::withPointHeight). Read them on the message thread.

/** Captions, value labels, buttons, read-outs, menu items. */
extern const juce::Font GeneralSansSemiBold;
/** Tooltip bodies and the preset list. */
extern const juce::Font GeneralSansRegular;
/** Preset selector and dialogs. */
extern const juce::Font OpenSansBold;
/** Loaded with the others for widgets that want a neutral face. */
extern const juce::Font SwitzerRegular;
extern const juce::Font SwitzerBold;

/** The font used for captions and controls: GeneralSansSemiBold at pointHeight with kerning 0.04. */
juce::Font captionFont (float pointHeight);
} // namespace corvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** One of the framework's shared fonts, made once per process from its embedded file on first use
    (JUCE's own statics are not ready during static initialisation) and released at JUCE's shutdown. */
class SharedFont
{
public:
    constexpr explicit SharedFont (int fontIndex) noexcept : index (fontIndex) {}

    /** The font at JUCE's default height. Message thread. */
    const juce::Font& get() const;
    juce::Font withPointHeight (float pointHeight) const { return get().withPointHeight (pointHeight); }

private:
    int index;
};

/** Captions, value labels, buttons, read-outs, menu items. */
inline constexpr SharedFont GeneralSansSemiBold { 0 };
/** Tooltip bodies and the preset list. */
inline constexpr SharedFont GeneralSansRegular { 1 };
/** Preset selector and dialogs. */
inline constexpr SharedFont OpenSansBold { 2 };
/** Loaded with the others; no widget draws with them yet. */
inline constexpr SharedFont SwitzerRegular { 3 };
inline constexpr SharedFont SwitzerBold { 4 };

/** The font of captions and controls: GeneralSansSemiBold at pointHeight with extra kerning 0.04. */
juce::Font captionFont (float pointHeight);
} // namespace corvane

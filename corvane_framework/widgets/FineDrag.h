#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** The ten-times finer slider drag held by Ctrl or Command, which may be pressed or released in the
    middle of a drag. */
struct FineDrag
{
    static constexpr int normalExtentPx = 250;
    static constexpr int fineExtentPx = 2500;

    static bool isWanted (const juce::ModifierKeys& mods) noexcept { return mods.isCtrlDown() || mods.isCommandDown(); }
    static int extentFor (bool fine) noexcept { return fine ? fineExtentPx : normalExtentPx; }

    /** When the modifier state of e differs from fine: ends the slider's drag and restarts it from
        the current value at the other scale (the host sees one gesture end and a new one begin). */
    static void follow (juce::Slider& slider, const juce::MouseEvent& e, bool& fine);
};
} // namespace corvane

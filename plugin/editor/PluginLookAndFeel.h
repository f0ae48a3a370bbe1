#pragma once

#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"

/** The plug-in's look-and-feel: every framework colour id in the red palette, and the popup-menu
    drawing, optionally mirrored (text right-aligned, sub-menu arrows on the left). */
class PluginLookAndFeel : public corvane::CorvaneLookAndFeel
{
public:
    PluginLookAndFeel();

    /** Lays popup-menu items out right to left. */
    void setMirroredMenus (bool shouldMirror) noexcept { mirroredMenus = shouldMirror; }
    /** When use is set, every component gets cursor (the settings menu's pointing hand). */
    void setOverrideCursor (const juce::MouseCursor& cursor, bool use);

    juce::MouseCursor getMouseCursorFor (juce::Component& component) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    int getMenuWindowFlags() override { return 0; }
    int getPopupMenuBorderSize() override { return 0; }

private:
    bool mirroredMenus = false;
    juce::MouseCursor overrideCursor;
    bool useOverrideCursor = false;
};

#pragma once

#include "PresetManager.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
class PresetWindow;

/** The header's preset selector: the current preset's name in upper case, previous and next
    arrows, and a menu icon. The arrows step through the whole catalogue (wrapping); a press
    anywhere else opens or closes the browser, and shows the outside-click catcher exactly while
    the browser is open. The 10-unit gap between the arrows does nothing.

    The editor constructs it with the processor's preset manager, the browser and the catcher (a
    WindowCloser; only its visibility is set here) and places it at (219, 8, 293, 32). It only
    keeps the references, so it may be constructed before them. While the settings differ from
    the current preset (PresetManager::isModified, looked at ten times a second) the name carries
    a modified mark, " *". Message thread. */
class PresetCombo : public juce::Component,
                    public juce::SettableTooltipClient,
                    public PresetManager::PresetManagerListener,
                    private juce::Timer
{
public:
    PresetCombo (PresetManager& manager, PresetWindow& browser, juce::Component& closer);
    ~PresetCombo() override;

    /** Keeps a copy of the preset and repaints. */
    void presetChanged (const PresetManager::Preset& preset) override;
    void presetListChanged() override {}

    /** The preset whose name is shown. */
    const PresetManager::Preset& getShownPreset() const noexcept { return shownPreset; }
    /** The shown preset's name in upper case. */
    juce::String getShownText() const { return shownPreset.name.toString().toUpperCase(); }
    /** Whether the name is drawn with the modified mark. */
    bool showsModifiedMark() const noexcept { return modifiedMarkShown; }
    static constexpr const char* modifiedMark = " *";
    juce::Rectangle<float> getNextArea() const noexcept { return nextArea; }
    juce::Rectangle<float> getPreviousArea() const noexcept { return previousArea; }
    /** The name field's width; the menu strip starts at the right edge of the next column. */
    float getNameFieldWidth() const noexcept { return nameFieldWidth; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    void timerCallback() override;

    PresetManager::Preset shownPreset;
    bool modifiedMarkShown = false;
    PresetManager& manager;
    PresetWindow& browser;
    juce::Component& closer;
    juce::Font font;
    std::unique_ptr<juce::Drawable> menuIcon, nextIcon, previousIcon;
    juce::Rectangle<float> nextArea, previousArea, menuStrip;
    float nameFieldWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCombo)
};
} // namespace corvane

#pragma once

#include "corvane_framework/presets/PresetCombo.h"
#include "corvane_framework/presets/PresetWindow.h"
#include "corvane_framework/presets/SaveScreen.h"
#include "corvane_framework/widgets/WindowCloser.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/PluginLookAndFeel.h"
#include "support/TemporaryFolder.h"
#include "WindowInput.h"

/** The preset controls as the editor places them, on a 600 x 600 window of the (virtual) display,
    with a processor whose presets live in a temporary folder:
        Factory: the six factory presets;  User: Alpha, Beta, Gamma;  Mastering: Loud.
    $XDG_DATA_HOME points at the same folder for the harness's life, so deleted presets go to a
    temporary trash. Input goes through the window's peer (WindowInput). */
class PresetUiHarness
{
public:
    PresetUiHarness();
    /** Writes the harness's preset tree below base; the folders to give a processor. */
    static corvane::PresetFolders makePresetTree (const juce::File& base);
    ~PresetUiHarness();

    corvane::PresetManager& manager() { return processor->getPresetManager(); }
    juce::File presetFile (const juce::String& category, const juce::String& name) const;
    juce::File trashFolder() const { return base.getChildFile ("data/Trash"); }
    const juce::File& getBase() const noexcept { return base.get(); }

    void click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        input.click (target, local, buttons);
    }
    void doubleClick (juce::Component& target, juce::Point<float> local) { input.doubleClick (target, local); }
    void press (juce::Component& target, juce::Point<float> local) { input.press (target, local); }
    void releaseAt (juce::Component& target, juce::Point<float> local) { input.releaseAt (target, local); }
    void moveTo (juce::Component& target, juce::Point<float> local) { input.moveTo (target, local); }
    void key (const juce::KeyPress& k) { input.key (k); }
    void type (const juce::String& text) { input.type (text); }

    /** An alert window on the desktop, if any. */
    static juce::AlertWindow* findAlert();
    /** Runs the message loop until condition holds or timeoutMs passes; returns the condition. */
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000);
    /** Runs the message loop until everything queued so far (and what that queues) is delivered. */
    static void settle();

    /** The centre of a browser row (preset or category list) in that list's coordinates. */
    static juce::Point<float> rowCentre (juce::ListBox& list, int row);
    /** The centre of a preset row's star, in the row list's coordinates. */
    juce::Point<float> starCentre (int row);
    /** The names in the preset column, in order. */
    juce::StringArray shownPresets();
    /** The selected category's name, empty for none. */
    juce::String selectedCategory();
    /** The selected preset's name, empty for none. */
    juce::String selectedPreset();
    /** Shows a category by clicking its row. */
    void showCategory (const juce::String& category);

    juce::Component& getPanel() noexcept { return panel; }

private:
    plumora::test::TemporaryFolder base;
    juce::String savedDataHome;

public:
    std::unique_ptr<CorvaneAudioProcessor> processor;
    PluginLookAndFeel lookAndFeel;

private:
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFFDC2626)); }
    } panel;
    WindowInput input { panel };

public:
    corvane::WindowCloser closer;          // the outside-click catcher; a press on it closes the browser
    corvane::DeletePresetDialog deleteDialog;
    corvane::PresetCombo combo;            // registered with the manager first, as in the editor
    corvane::PresetWindow browser;
    corvane::SaveScreen saveScreen;
};

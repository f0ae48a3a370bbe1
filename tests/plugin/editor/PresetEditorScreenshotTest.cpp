// The real editor with the preset browser open and with the save screen open, reached through the
// editor's own controls, written as PNG artefacts.
#include <gtest/gtest.h>
#include "PresetUiHarness.h"
#include "plugin/PluginEditor.h"
#include "support/MouseGesture.h"
#include "support/Snapshot.h"

using plumora::test::MouseGesture;
using plumora::test::Snapshot;

// Follows one route: load a preset, click the selector, capture the browser, click its save area,
// capture the save screen. A failed ASSERT ends the test at once, because the later steps need the
// screen that the earlier ones opened.
TEST (PresetEditorScreenshot, BrowserOpenAndSaveScreenOpen)
{
    plumora::test::TemporaryFolder base;
    CorvaneAudioProcessor processor (PresetUiHarness::makePresetTree (base.get()));
    processor.prepareToPlay (44100.0, 64);
    // Declared after the processor, so the editor is destroyed first and does not outlive the
    // processor that created it.
    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
    auto& editor = *static_cast<CorvaneAudioProcessorEditor*> (window.get());
    auto& content = editor.getContent();
    auto* selector = dynamic_cast<corvane::PresetCombo*> (content.findChildWithID ("presetSelector"));
    ASSERT_NE (selector, nullptr);
    auto& browser = content.getPresetBrowser();
    auto& saveScreen = content.getSaveScreen();

    // The later checks depend on this preset: its category gives the selected User row, and its
    // name is what the save screen's field must show.
    processor.getPresetManager().loadPreset ({ base.getChildFile ("data/Corvane Audio/presets/Plumora/User/Beta.crv"), "User" });
    PresetUiHarness::settle();
    MouseGesture (*selector).clickSeries ({ 100.0f, 16.0f }, 1);
    ASSERT_TRUE (browser.isVisible());
    PresetUiHarness::settle();
    // At scale 1.0 image pixels match editor coordinates, so the points and areas sampled below
    // are editor positions.
    const auto open = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (Snapshot::write (open, "editor_preset_browser_open"));
    // The browser's background over the graph, the selected "User" row, the panel red beside it.
    EXPECT_GT (Snapshot::countNear (open, juce::Colour (0xFF450A0A), 4, { 300, 300, 200, 150 }), 20000);
    EXPECT_LE (Snapshot::distance (open.getPixelAt (170, 140), juce::Colour (0xFF7F1D1D)), 8) << "the User row is not selected";
    EXPECT_LE (Snapshot::distance (open.getPixelAt (10, 300), juce::Colour (0xFFDC2626)), 8);

    MouseGesture (browser).clickSeries (browser.getSaveArea().getCentre(), 1);
    ASSERT_FALSE (browser.isVisible());
    ASSERT_TRUE (saveScreen.isVisible());
    EXPECT_EQ (saveScreen.getNameField().getText(), "Beta");
    PresetUiHarness::settle();
    const auto saving = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (Snapshot::write (saving, "editor_save_screen_open"));
    // The area holds 380 x 40 = 15200 pixels, so about a fifth of it must have the panel colour.
    EXPECT_GT (Snapshot::countNear (saving, juce::Colour (0xFF450A0A), 4, { 110, 190, 380, 40 }), 3000) << "no panel";
    EXPECT_LE (Snapshot::distance (saving.getPixelAt (300, 330), juce::Colour (0xFF991B1B)), 40) << "no field background";
}

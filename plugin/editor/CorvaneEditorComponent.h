#pragma once

#include "corvane_framework/platform/ForegroundWindow.h"
#include "corvane_framework/presets/DeletePresetDialog.h"
#include "corvane_framework/presets/PresetCombo.h"
#include "corvane_framework/presets/PresetWindow.h"
#include "corvane_framework/presets/SaveScreen.h"
#include "corvane_framework/widgets/HelpToggleButton.h"
#include "corvane_framework/widgets/HorizontalSlider.h"
#include "corvane_framework/widgets/LogoComponent.h"
#include "corvane_framework/widgets/ParameterLabel.h"
#include "corvane_framework/widgets/RotarySlider.h"
#include "corvane_framework/widgets/SegmentedChoice.h"
#include "corvane_framework/widgets/SliderAttachedLabel.h"
#include "corvane_framework/widgets/StaticLabel.h"
#include "corvane_framework/widgets/TextToggleButton.h"
#include "corvane_framework/widgets/TooltipWindowComponent.h"
#include "corvane_framework/widgets/WindowCloser.h"
#include "plugin/editor/BypassComponent.h"
#include "plugin/editor/GainReductionHistory.h"
#include "plugin/editor/GraphComponent.h"
#include "plugin/editor/MeterPanel.h"
#include "plugin/editor/PluginLookAndFeel.h"

class CorvaneAudioProcessor;

/** The whole user interface at its design size of 600 x 600 units: creates every control, binds it
    to its parameter, places it, gives it its tooltip and paints the panel behind. The window scales
    it with a transform, so it never lays out again. Every child carries a component ID naming its
    role ("push", "bypass", "graph"...). Message thread. */
class CorvaneEditorComponent : public juce::Component, private juce::MultiTimer
{
public:
    explicit CorvaneEditorComponent (CorvaneAudioProcessor& processor);
    ~CorvaneEditorComponent() override;

    static constexpr int designWidth = 600, designHeight = 600;
    static constexpr int readoutTimerId = 3, readoutTimerMs = 33;
    /** The meter column right of the graph, in design units. */
    static constexpr int meterWidth = 108;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Opens the settings menu under the gear; it stays open while rows are clicked. */
    void openSettingsMenu();
    bool isSettingsMenuOpen() const noexcept { return settingsMenuOpen; }

    /** The input read-out text for a linear peak level: one decimal and " dB", or "-Inf dB" at or
        below -80 dB. */
    static juce::String levelText (float linearLevel);

    corvane::TooltipWindowComponent& getTooltipWindow() noexcept { return tooltipWindow; }
    GraphComponent& getGraph() noexcept { return graph; }
    MeterPanel& getMeterPanel() noexcept { return meterPanel; }
    GainReductionHistory& getGainReductionHistory() noexcept { return gainReduction; }
    corvane::PresetWindow& getPresetBrowser() noexcept { return presetBrowser; }
    corvane::SaveScreen& getSaveScreen() noexcept { return saveScreen; }

private:
    void timerCallback (int timerId) override;

    CorvaneAudioProcessor& processor;
    corvane::ParameterManager& registry;
    // Menus stay open on a click whatever focus events JUCE has missed, the host's or the
    // Standalone's own menus too.
    corvane::ForegroundWindow foregroundWindow;

    // The catcher and the delete dialog first: the selector and the browser keep references to them.
    corvane::WindowCloser windowCloser;
    corvane::DeletePresetDialog deleteDialog;
    corvane::PresetWindow presetBrowser;
    corvane::PresetCombo presetSelector;
    corvane::SaveScreen saveScreen;

    corvane::HelpToggleButton tooltipSwitch;
    corvane::TooltipWindowComponent tooltipWindow;
    juce::DrawableButton settingsButton { "settings", juce::DrawableButton::ImageFitted };
    BypassComponent bypassVeil;
    corvane::LogoComponent logo;
    GraphComponent graph;
    GainReductionHistory gainReduction;
    MeterPanel meterPanel;

    corvane::RotarySlider pushKnob, harmonicsKnob, dimensionKnob;
    corvane::SliderAttachedLabel pushValue, harmonicsValue, dimensionValue;
    corvane::HorizontalSlider focusSlider;
    corvane::StaticLabel focusLeftCaption, focusRightCaption;
    corvane::HorizontalSlider inSlider, outSlider;
    corvane::SliderAttachedLabel inValue, outValue;
    corvane::SegmentedChoice harmonicsType;
    corvane::ParameterLabel inputLevel, outputMax;
    corvane::StaticLabel inputLevelCaption, outputMaxCaption;
    corvane::TextToggleButton bypassButton, autoMatchButton;

    // Shared with the open menu's close callback: the menu window may outlive this component by a
    // message-loop turn and must not be left with a dead look-and-feel.
    std::shared_ptr<PluginLookAndFeel> menuLookAndFeel = std::make_shared<PluginLookAndFeel>();
    bool settingsMenuOpen = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvaneEditorComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneEditorComponent)
};

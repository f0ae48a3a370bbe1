#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/editor/PluginLookAndFeel.h"

/** A processor prepared for playback and a 600 x 600 stand-in for the editor's content: it carries
    the plug-in's look-and-feel and paints the red panel, and tests place controls in it at their
    editor bounds. Controls must be destroyed before the harness. */
class EditorHarness
{
public:
    EditorHarness();
    ~EditorHarness();

    /** Adds control to the panel, visible, at bounds. */
    void place (juce::Component& control, juce::Rectangle<int> bounds);
    /** The panel as drawn under the control's bounds, with the control and its children. */
    juce::Image snapshot (juce::Component& control);
    /** The host index of a parameter, as a host listener reports it. */
    int hostIndex (const juce::String& id);
    /** Velocity dragging off and no modifier key may switch it on, as the editor sets up its sliders. */
    static void applyEditorDragSetup (juce::Slider& slider);

    /** The panel's own red, which neither look-and-feel holds. */
    static const juce::Colour panelColour;

    CorvaneAudioProcessor processor;
    corvane::ParameterManager& registry;
    PluginLookAndFeel lookAndFeel;

private:
    struct Panel : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (panelColour); }
    } panel;
};

#pragma once

#include "plugin/PluginProcessor.h"
#include "plugin/editor/PluginLookAndFeel.h"

/** A processor prepared for playback and a 600 x 600 stand-in for the editor's content: it carries
    the plug-in's look-and-feel and paints the red panel, and tests place controls in it at their
    editor bounds. Controls must be destroyed before the harness. */
class EditorHarness
{
public:
    /** The panel is a window at screenPosition of the virtual display. */
    explicit EditorHarness (juce::Point<int> screenPosition = {});
    ~EditorHarness();

    /** Adds control to the panel, visible, at bounds. */
    void place (juce::Component& control, juce::Rectangle<int> bounds);
    /** The panel as drawn under the control's bounds, with the control and its children. */
    juce::Image snapshot (juce::Component& control);
    /** Moves the real pointer over target at a local position and lets JUCE dispatch it, so hover
        states are the ones a user sees. The X pointer is shared by every test program on the
        display: a harness that points sits at hoverScreenPosition, beside the others' windows. */
    void pointAt (juce::Component& target, juce::Point<float> local);
    /** The host index of a parameter, as a host listener reports it. */
    int hostIndex (const juce::String& id);
    /** Velocity dragging off and no modifier key may switch it on, as the editor sets up its sliders. */
    static void applyEditorDragSetup (juce::Slider& slider);

    static constexpr juce::Point<int> hoverScreenPosition { 640, 400 };
    /** Parks the pointer outside every harness window. */
    static void parkPointer();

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

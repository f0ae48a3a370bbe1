#pragma once

#include "plugin/editor/CorvaneEditorComponent.h"
#include "plugin/editor/PluginLookAndFeel.h"
#include "corvane_framework/widgets/ResizeCorner.h"
#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneAudioProcessor;

/** The plug-in window: the content at its 600 x 600 design size, scaled by one transform to the
    window's size. Square, 450 to 900 pixels, resizable by the host and by its own corner; the
    scale is kept in the state ("scale_fac_id") so a reopened window comes back at that size.
    Message thread. */
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr float minimumScale = 0.75f, maximumScale = 1.5f;
    static constexpr int designWidth = CorvaneEditorComponent::designWidth, designHeight = CorvaneEditorComponent::designHeight;

    explicit CorvaneAudioProcessorEditor (CorvaneAudioProcessor& processor);
    ~CorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The host index of the parameter of the control under the mouse (its own ID or, lacking one,
        its parent's), or -1. */
    int getControlParameterIndex (juce::Component& component) override;

    CorvaneEditorComponent& getContent() noexcept { return content; }
    corvane::ResizeCorner& getResizeCorner() noexcept { return *resizeCorner; }

private:
    CorvaneAudioProcessor& processor;
    CorvaneEditorComponent content;
    PluginLookAndFeel lookAndFeel;
    std::unique_ptr<corvane::ResizeCorner> resizeCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};

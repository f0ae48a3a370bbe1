/*
 * Hosts the fixed-size content in a resizable square window. The constructor restores the stored
 * scale, and resized turns each new height back into a scale, stores it in the processor and
 * applies it as a transform. The look-and-feel is installed for this window and as the global
 * default, and the destructor has to undo both.
 */
#include "PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include <CorvaneData.h>

namespace
{
int scaled (float scale) { return juce::roundToInt (static_cast<float> (CorvaneAudioProcessorEditor::designWidth) * scale); }
} // namespace

CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), content (p)
{
    setLookAndFeel (&lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    const auto scale = static_cast<float> (processor.getWindowScale());
    setResizable (true, false);

    resizeCorner = std::make_unique<corvane::ResizeCorner> (this, getConstrainer());
    resizeCorner->setDrawable (juce::Drawable::createFromImageData (CorvaneData::resize_icon_svg, CorvaneData::resize_icon_svgSize));
    addAndMakeVisible (*resizeCorner);

    // The stored scale is clamped before use: 1.0 gives 600 pixels, while 2.0 is cut to 1.5 and
    // gives 900.
    const int size = scaled (juce::jlimit (minimumScale, maximumScale, scale));
    // Calls resized at once, so the resize corner has to exist by now to be placed.
    setSize (size, size);

    auto* limits = getConstrainer();
    limits->setSizeLimits (scaled (minimumScale), scaled (minimumScale), scaled (maximumScale), scaled (maximumScale));
    limits->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor()
{
    // Another instance's window may have installed its own default since.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The member look-and-feel is destroyed before the Component base, so the window must let go
    // of it here.
    setLookAndFeel (nullptr);
}

void CorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void CorvaneAudioProcessorEditor::resized()
{
    // Height alone sets the scale, as the aspect ratio is fixed: 750 pixels give 1.25.
    const float scale = juce::jlimit (minimumScale, maximumScale, static_cast<float> (getHeight()) / static_cast<float> (designHeight));
    processor.setWindowScale (static_cast<double> (scale));
    // The bounds stay at the design size, so the content's own layout never depends on the window.
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale (scale));
    if (resizeCorner != nullptr)
    {
        const int c = juce::roundToInt (static_cast<float> (getWidth()) * 0.04f);
        resizeCorner->setBounds (getWidth() - c, getHeight() - c, c, c);
    }
}

int CorvaneAudioProcessorEditor::getControlParameterIndex (juce::Component& component)
{
    const auto& key = corvane::ParameterManager::COMPONENT_PARAM_ID;
    auto id = component.getProperties()[key].toString();
    // Covers a control's inner child, such as a slider's text box, but looks only one level up.
    if (id.isEmpty())
        if (auto* parent = component.getParentComponent())
            id = parent->getProperties()[key].toString();
    if (id.isEmpty())
        return -1;
    if (auto* parameter = processor.getParameterManager().valueTreeState->getParameter (id))
        return parameter->getParameterIndex();
    return -1;
}

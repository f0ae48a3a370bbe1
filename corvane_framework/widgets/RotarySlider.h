#pragma once

#include "ControlAttachedLabelEmitter.h"
#include "DropshadowComponent.h"
#include "corvane_framework/attachments/SliderAttachment.h"
#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"

namespace corvane
{
/** One of the editor's large knobs: a full clockwise turn from six o'clock, 250 px for the whole
    range (2500 px with Ctrl or Command, switchable mid-drag), a soft shadow and, when enabled, an
    alternate face toggled by the P key. Message thread. */
class RotarySlider : public juce::Slider
{
public:
    /** An empty parameterID gives an unattached knob; an unregistered one throws std::out_of_range. */
    RotarySlider (ParameterManager& registry, const juce::String& parameterID, const juce::String& caption);
    ~RotarySlider() override;

    ControlAttachedLabelEmitter& getEmitter() noexcept { return emitter; }
    /** Lets the knob take the keyboard focus when pressed and switch face with P. */
    void setKeyboardFaceSwitchEnabled (bool enabled);
    bool isAlternateFaceShown() const noexcept { return alternateFace; }
    /** Draws the value arc from twelve o'clock (bipolar parameters). */
    void setBipolarArc (bool bipolar) { bipolarArc = bipolar; repaint(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void valueChanged() override;
    /** A disabled knob (or one inside a disabled parent) is drawn at half opacity. */
    void enablementChanged() override;
    void parentHierarchyChanged() override;

    /** Draws the knob faces; colours come from the knob's parent chain. */
    class RotarySliderLnf : public CorvaneLookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion,
                               float startAngle, float endAngle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    private:
        static void drawPizza (juce::Graphics&, juce::Rectangle<float> disc, float angle);
    };

private:
    ControlAttachedLabelEmitter emitter;
    ParameterManager& registry;
    juce::String parameterID;
    std::unique_ptr<SliderAttachment> attachment;
    RotarySliderLnf lnf;
    bool bipolarArc = false;
    DropshadowComponent shadow;
    bool keyboardFaceSwitch = false;
    bool alternateFace = false;
    bool fineDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySlider)
};
} // namespace corvane

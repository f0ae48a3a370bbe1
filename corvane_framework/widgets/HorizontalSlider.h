#pragma once

#include "ControlAttachedLabelEmitter.h"
#include "corvane_framework/attachments/SliderAttachment.h"
#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"

namespace corvane
{
/** A bar slider (FOCUS, IN, OUT). Besides JUCE's relative drag with the fine switch it offers a
    click-to-jump, absolute horizontal dragging and relative vertical dragging with a 3 px dead zone
    that decides the direction. Message thread. */
class HorizontalSlider : public juce::Slider
{
public:
    /** An empty parameterID gives an unattached slider; an unregistered one throws std::out_of_range. */
    HorizontalSlider (ParameterManager& registry, const juce::String& parameterID, const juce::String& caption);
    ~HorizontalSlider() override;

    ControlAttachedLabelEmitter& getEmitter() noexcept { return emitter; }

    /** Value bar grows from the centre of the track. */
    void setBipolar (bool b) { bipolar = b; repaint(); }
    bool isBipolar() const noexcept { return bipolar; }
    /** A press sets the value under the pointer. */
    void setJumpToClick (bool b) noexcept { jumpToClick = b; }
    /** A horizontal drag follows the pointer instead of moving relatively. */
    void setAbsoluteHorizontalDrag (bool b) noexcept { absoluteHorizontalDrag = b; }
    /** A mostly vertical drag moves the value by the vertical-drag factor per pixel of extent. */
    void setVerticalDragsAllowed (bool b) noexcept { verticalDragsAllowed = b; }
    void setVerticalDragFactor (float factor) noexcept { verticalDragFactor = factor; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void valueChanged() override;
    /** A disabled slider (or one inside a disabled parent) is drawn at half opacity. */
    void enablementChanged() override;
    void parentHierarchyChanged() override;

    /** Draws the bar; colours come from the slider's parent chain. */
    class HorizontalSliderLnf : public CorvaneLookAndFeel
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override { return 8; }
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

private:
    void setValueFromPointerX (float x);
    void setProportion (double proportion);

    ControlAttachedLabelEmitter emitter;
    ParameterManager& registry;
    juce::String parameterID;
    std::unique_ptr<SliderAttachment> attachment;
    HorizontalSliderLnf lnf;
    bool bipolar = false, jumpToClick = false, absoluteHorizontalDrag = false, verticalDragsAllowed = false;
    float verticalDragFactor = 2.5f;
    bool customDrag = false;
    enum class DragMode { undecided, horizontal, vertical } dragMode = DragMode::undecided;
    juce::Point<float> lastPosition;
    double currentProportion = 0.0;
    bool fineDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalSlider)
};
} // namespace corvane

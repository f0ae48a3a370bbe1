/*
 * Turns pointer events into slider values in one of two ways. mouseDown decides per press whether
 * this class moves the value itself or leaves it to JUCE's drag with the fine switch, and
 * mouseDrag follows that choice. Both ways go through the base mouseDown and mouseUp, which open
 * and close the drag. A changed value reaches valueChanged, which hands its text to the emitter,
 * while the nested look-and-feel draws the bar.
 */
#include "HorizontalSlider.h"
#include "FineDrag.h"
#include "ParameterValueText.h"

namespace corvane
{
namespace
{
constexpr float deadZonePx = 3.0f;
}

HorizontalSlider::HorizontalSlider (ParameterManager& r, const juce::String& id, const juce::String& caption)
    : emitter (caption), registry (r), parameterID (id)
{
    if (parameterID.isNotEmpty())
    {
        attachment = std::make_unique<SliderAttachment> (registry, parameterID, *this);
        getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
    }
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderSnapsToMousePosition (false);
    setLookAndFeel (&lnf);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HorizontalSlider::~HorizontalSlider()
{
    attachment.reset();
    // lnf is a member and is destroyed before the Component base, so the base has to drop its
    // pointer to it here.
    setLookAndFeel (nullptr);
}

void HorizontalSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (isEnabled())
        emitter.pointerEntered();
}

void HorizontalSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    emitter.pointerExited();
}

void HorizontalSlider::mouseDown (const juce::MouseEvent& e)
{
    dragMode = DragMode::undecided;
    // Ctrl or Alt at the press, a right button or a disabled slider leaves the drag to JUCE, as
    // does a slider with none of the three options set.
    customDrag = isEnabled() && e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()
              && ! e.mods.isCtrlDown() && ! e.mods.isAltDown()
              && (jumpToClick || absoluteHorizontalDrag || verticalDragsAllowed);
    juce::Slider::mouseDown (e);
    if (! customDrag)
        return;
    lastPosition = e.position;
    if (jumpToClick)
        setValueFromPointerX (e.position.x);
    currentProportion = valueToProportionOfLength (getValue());
}

void HorizontalSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! customDrag)
    {
        FineDrag::follow (*this, e, fineDrag);
        if (isEnabled())
            juce::Slider::mouseDrag (e);
        return;
    }
    if (! isEnabled())
        return;

    if (dragMode == DragMode::undecided)
    {
        // lastPosition is still the press point until the first step, so the pixels spent in the
        // dead zone count towards the value.
        const auto d = e.position - lastPosition;
        if (juce::jmax (std::abs (d.x), std::abs (d.y)) < deadZonePx)
            return;
        // Set once per drag. A move of (2, -5) is vertical when that is allowed, else horizontal,
        // and a tie is horizontal.
        dragMode = (std::abs (d.y) > std::abs (d.x) && verticalDragsAllowed) ? DragMode::vertical : DragMode::horizontal;
    }

    const auto extent = static_cast<double> (getMouseDragSensitivity() < 2 ? 1 : getMouseDragSensitivity());
    if (dragMode == DragMode::horizontal && absoluteHorizontalDrag)
    {
        setValueFromPointerX (e.position.x);
        currentProportion = valueToProportionOfLength (getValue());
    }
    else if (dragMode == DragMode::horizontal)
    {
        setProportion (currentProportion + static_cast<double> (e.position.x - lastPosition.x) / extent);
    }
    else
    {
        const auto fine = FineDrag::isWanted (e.mods) ? 0.1 : 1.0;
        // Up raises the value: 10 px with factor 2.5 and extent 250 add 10 * 2.5 / 250 = 0.1 of
        // the travel, or 0.01 with the fine modifier.
        setProportion (currentProportion + static_cast<double> (lastPosition.y - e.position.y) * fine * static_cast<double> (verticalDragFactor) / extent);
    }
    lastPosition = e.position;
}

void HorizontalSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    customDrag = false;
    dragMode = DragMode::undecided;
}

void HorizontalSlider::setProportion (double proportion)
{
    // The proportion is kept unrounded, so steps smaller than the slider's interval add up over
    // several events. Clamping it means that a drag past the end turns back at once.
    currentProportion = juce::jlimit (0.0, 1.0, proportion);
    setValue (snapValue (proportionOfLengthToValue (currentProportion), juce::Slider::absoluteDrag), juce::sendNotificationSync);
}

void HorizontalSlider::setValueFromPointerX (float x)
{
    // The ends of the track, not of the component, map to 0 and 1: with 8 px margins a 116 px wide
    // slider spans 8 to 108, so x = 58 gives 0.5.
    const auto x0 = static_cast<double> (getPositionOfValue (getMinimum()));
    const auto x1 = static_cast<double> (getPositionOfValue (getMaximum()));
    if (x1 - x0 <= 0.0)
        return;
    const auto p = juce::jlimit (0.0, 1.0, (static_cast<double> (x) - x0) / (x1 - x0));
    setValue (snapValue (proportionOfLengthToValue (p), juce::Slider::absoluteDrag), juce::sendNotificationSync);
}

void HorizontalSlider::valueChanged()
{
    if (parameterID.isNotEmpty())
        emitter.setCurrentText (ParameterValueText::of (registry, parameterID, getValue()));
}

void HorizontalSlider::enablementChanged() { setAlpha (isEnabled() ? 1.0f : 0.5f); }

// isEnabled also asks the parents, so a new parent can change the opacity.
void HorizontalSlider::parentHierarchyChanged() { enablementChanged(); }

//==============================================================================
juce::Slider::SliderLayout HorizontalSlider::HorizontalSliderLnf::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    // 8 px is half the 16 px hover stroke, so its round caps end at the component's edge.
    layout.sliderBounds = slider.getLocalBounds().reduced (8);
    return layout;
}

void HorizontalSlider::HorizontalSliderLnf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                              float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const juce::PathStrokeType roundLine (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto lineAt = [&] (float x0, float x1, float cy, const juce::PathStrokeType& stroke)
    {
        juce::Path p;
        p.startNewSubPath (x0, cy);
        p.lineTo (x1, cy);
        g.strokePath (p, stroke);
    };

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1A)));
        lineAt (8.0f, static_cast<float> (slider.getWidth()) - 8.0f, static_cast<float> (slider.getHeight()) * 0.5f,
                juce::PathStrokeType (16.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto left = static_cast<float> (x), right = static_cast<float> (x + width);
    const auto cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    g.setColour (findColourFromParent (slider, sliderTrackColourId));
    lineAt (left, right, cy, roundLine);

    const auto* bar = dynamic_cast<const HorizontalSlider*> (&slider);
    // On a track from 8 to 108 a bipolar bar starts at 58 and runs either way, to the right for 83
    // and to the left for 33.
    const auto start = (bar != nullptr && bar->isBipolar()) ? left + static_cast<float> (width) * 0.5f : left;
    auto end = juce::jlimit (left, right, sliderPos);
    // At the centre a bipolar bar keeps a dot, so its zero stays visible.
    if (bar != nullptr && bar->isBipolar() && std::abs (end - start) <= 0.01f)
        end = start + 0.01f;
    g.setColour (findColourFromParent (slider, sliderValueColourId));
    lineAt (start, end, cy, roundLine);
}
} // namespace corvane

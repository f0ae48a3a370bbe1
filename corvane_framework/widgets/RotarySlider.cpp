/*
 * Draws a round knob and feeds JUCE's rotary drag with a normal and a fine scale. mouseDown picks
 * the scale, mouseDrag lets FineDrag switch it, and mouseUp restores the normal one. resized gives
 * the shadow its size, so paint can lay the finished image under the knob that the nested
 * look-and-feel draws. A changed value goes as text to the emitter, and a key press can swap the
 * knob for a second face showing the same angle.
 */
#include "RotarySlider.h"
#include "FineDrag.h"
#include "ParameterValueText.h"

namespace corvane
{
RotarySlider::RotarySlider (ParameterManager& r, const juce::String& id, const juce::String& caption)
    : emitter (caption), registry (r), parameterID (id), shadow (60, { 0, 4 })
{
    shadow.setInterceptsMouseClicks (false, false);
    if (parameterID.isNotEmpty())
    {
        attachment = std::make_unique<SliderAttachment> (registry, parameterID, *this);
        getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
    }

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderSnapsToMousePosition (false);

    setLookAndFeel (&lnf);
    // addChildComponent does not make the shadow visible, since paint() draws its image itself,
    // beneath the knob.
    addChildComponent (shadow);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Angles run clockwise from twelve o'clock, so pi to 3 pi is a full turn from six o'clock back
    // to six, with the middle of the travel at the top. The final true stops the drag at the ends.
    setRotaryParameters (juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
    // The knob is kept as a picture until repaint() is called, so a change of look has to call it,
    // as keyPressed does.
    setBufferedToImage (true);
}

RotarySlider::~RotarySlider()
{
    attachment.reset();
    setLookAndFeel (nullptr);
}

void RotarySlider::setKeyboardFaceSwitchEnabled (bool enabled)
{
    keyboardFaceSwitch = enabled;
    setWantsKeyboardFocus (enabled);
}

void RotarySlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (isEnabled())
        emitter.pointerEntered();
}

void RotarySlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    emitter.pointerExited();
}

void RotarySlider::mouseDown (const juce::MouseEvent& e)
{
    // A press with the modifier already held starts at the fine scale, so follow has nothing to
    // switch on the first move.
    fineDrag = FineDrag::isWanted (e.mods);
    setMouseDragSensitivity (FineDrag::extentFor (fineDrag));
    juce::Slider::mouseDown (e);
    // Keys go to the focused component, so the knob has to take the focus before P can reach
    // keyPressed.
    if (keyboardFaceSwitch && isEnabled())
        grabKeyboardFocus();
}

void RotarySlider::mouseDrag (const juce::MouseEvent& e)
{
    FineDrag::follow (*this, e, fineDrag);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void RotarySlider::mouseUp (const juce::MouseEvent& e)
{
    fineDrag = false;
    setMouseDragSensitivity (FineDrag::normalExtentPx);
    juce::Slider::mouseUp (e);
}

bool RotarySlider::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const bool isP = (c == 'p' || c == 'P') || (c == 0 && (key.getKeyCode() == 'P' || key.getKeyCode() == 'p'));
    const auto mods = key.getModifiers();
    if (isP && keyboardFaceSwitch && isEnabled() && ! (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        alternateFace = ! alternateFace;
        repaint();
        return true;
    }
    return juce::Slider::keyPressed (key);
}

void RotarySlider::resized()
{
    shadow.setBounds (getLocalBounds());
    juce::Slider::resized();
}

void RotarySlider::valueChanged()
{
    if (parameterID.isNotEmpty())
        emitter.setCurrentText (ParameterValueText::of (registry, parameterID, getValue()));
}

void RotarySlider::enablementChanged() { setAlpha (isEnabled() ? 1.0f : 0.5f); }

// Moving into or out of a disabled parent changes isEnabled as well, so the opacity is set again.
void RotarySlider::parentHierarchyChanged() { enablementChanged(); }

void RotarySlider::paint (juce::Graphics& g)
{
    if (shadow.getImage().isValid())
        g.drawImage (shadow.getImage(), shadow.getBounds().toFloat());
    juce::Slider::paint (g);
}

//==============================================================================
juce::Slider::SliderLayout RotarySlider::RotarySliderLnf::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

void RotarySlider::RotarySliderLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                                      float startAngle, float endAngle, juce::Slider& slider)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // Leaves at least 15 px on each side, enough for the hover ring, which reaches 7 px out from
    // the disc. Bounds of 90 by 100 give a 60 px disc, and bounds under 30 px give 0 instead of a
    // negative size.
    const auto diameter = static_cast<float> (juce::jmax (juce::jmin (width - 30, height - 30), 0));
    const auto radius = diameter * 0.5f;
    const auto disc = juce::Rectangle<float> (diameter, diameter)
                          .withCentre (juce::Rectangle<int> (x, y, width, height).toFloat().getCentre());
    const auto centre = disc.getCentre();
    // At proportion 0.25 this is pi + 0.25 * 2 pi = 1.5 pi, nine o'clock.
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    const bool active = slider.isMouseOverOrDragging() && slider.isEnabled();

    const auto* knob = dynamic_cast<const RotarySlider*> (&slider);
    if (knob != nullptr && knob->alternateFace)
    {
        drawPizza (g, disc, angle);
        return;
    }

    if (active)
    {
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x12)));
        g.drawEllipse (disc.expanded (3.5f), 7.0f);
    }

    g.setColour (findColourFromParent (slider, knobBodyColourId));
    g.fillEllipse (disc);

    const bool classic = static_cast<int> (slider.getProperties().getWithDefault ("RotarySliderStyle", 1)) == 1;
    const auto inset = (classic ? 0.06f : 0.11f) * diameter;
    const auto inner = disc.reduced (inset);
    g.setColour (findColourFromParent (slider, knobInnerColourId));
    g.fillEllipse (inner);

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1A)));
    g.drawEllipse (inner.reduced (0.025f * diameter), 0.05f * diameter);

    auto arcColour = findColourFromParent (slider, knobArcColourId);
    if (active)
        arcColour = arcColour.brighter (0.3f);
    g.setColour (arcColour);

    // A zero sweep strokes nothing, yet the minimum must still show a dot at the start.
    const auto arcStart = (knob != nullptr && knob->bipolarArc) ? twoPi : startAngle;
    // A bipolar arc starts at 2 pi, the top, and can run backwards: 1.5 pi sweeps the left upper
    // quarter.
    const auto arcEnd = std::abs (angle - arcStart) < 1.0e-3f ? arcStart + 1.0e-3f : angle;
    // The stroke is as wide as the ring and centred in it: a 100 px classic knob has a radius of
    // 47 and a width of 6, covering 44 to 50.
    const auto arcRadius = juce::jmax (radius - inset * 0.5f, 3.0f);
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, arcStart, arcEnd, true);
    g.strokePath (arc, juce::PathStrokeType (inset, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto pointerStart = juce::jmax (radius - (classic ? 0.18f : 0.25f) * diameter, 5.0f);
    const auto pointerLength = classic ? 12.0f : 8.0f;
    juce::Path pointer;
    // Built pointing up from the origin, then turned and moved to the centre. A 100 px classic
    // knob has it between 32 and 20 px from the centre.
    pointer.addRectangle (-0.5f, -pointerStart, 1.0f, pointerLength);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.strokePath (pointer, juce::PathStrokeType (classic ? 4.0f : 0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void RotarySlider::RotarySliderLnf::drawPizza (juce::Graphics& g, juce::Rectangle<float> disc, float angle)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const auto r = disc.getWidth() * 0.5f;
    const auto centre = disc.getCentre();
    const auto colour = [] (juce::uint32 argb) { return juce::Colour (argb); };
    // Angles run clockwise from twelve o'clock, as the slider's do.
    const auto at = [] (juce::Point<float> c, float radius, float a) { return c + juce::Point<float> (radius * std::sin (a), -radius * std::cos (a)); };
    const auto dot = [&g] (juce::Point<float> c, float radius) { g.fillEllipse (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (c)); };
    const juce::uint32 layers[] = { 0xFFE79B39, 0xFFFAC658, 0xFFBE3C25, 0xFFFFCF5B };

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x29)));
    g.fillEllipse (disc.translated (0.0f, 0.05f * r));
    g.setColour (colour (0xFF97481D));
    g.fillEllipse (disc);
    const float layerInsets[] = { 0.045f, 0.095f, 0.17f, 0.225f };
    // Painted from the outside in, so a ring of each layer shows: at r = 100 the first is inset
    // 4.5 px and the second 9.5, leaving 5 px.
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (colour (layers[i]));
        g.fillEllipse (disc.reduced (layerInsets[i] * r));
    }

    g.setColour (colour (0xD9FFE78B));
    for (int i = 0; i < 6; ++i)
        dot (at (centre, (0.2f + 0.09f * static_cast<float> (i)) * r, twoPi * static_cast<float> (i) / 6.0f + 1.1f), (0.07f + 0.01f * static_cast<float> (i % 3)) * r);

    const auto pepperoni = [&] (juce::Point<float> c, float size)
    {
        g.setColour (colour (0xFF8E2A23));
        dot (c, size);
        g.setColour (colour (0xFFCE4330));
        dot (c, size * 0.8f);
        g.setColour (colour (0xD9F6905D));
        dot (c.translated (-0.3f * size, -0.3f * size), size * 0.22f);
    };
    for (int i = 0; i < 7; ++i)
        pepperoni (at (centre, 0.5f * r, twoPi * static_cast<float> (i) / 7.0f + 0.16f), 0.13f * r);

    g.setColour (colour (0xFF4F7734));
    for (int i = 0; i < 9; ++i)
        dot (at (centre, 0.66f * r, twoPi * static_cast<float> (i) / 9.0f + 0.6f), 0.035f * r);

    // The value: one slice lifted out along the angle.
    constexpr float halfWidth = juce::MathConstants<float>::pi / 8.0f;
    // Pushing the tip out by 0.1 r lifts the slice: with its radius of 0.93 r it ends at 1.03 r,
    // just past the crust.
    const auto tip = at (centre, 0.1f * r, angle);
    const auto wedge = [&] (float radius)
    {
        juce::Path p;
        p.addPieSegment (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (tip), angle - halfWidth, angle + halfWidth, 0.0f);
        return p;
    };
    const auto slice = wedge (0.93f * r);
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x42)));
    // Half the stroke lies outside the slice and stays visible as a dark rim once the fill covers
    // the rest.
    g.strokePath (slice, juce::PathStrokeType (0.06f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colour (0xFF97481D));
    g.fillPath (slice);
    const float sliceScales[] = { 0.89f, 0.85f, 0.79f, 0.74f };
    const juce::uint32 sliceLayers[] = { layers[0], layers[1], layers[2], 0xFFFFE78B };
    for (int i = 0; i < 4; ++i)
    {
        g.setColour (colour (sliceLayers[i]));
        // Same tip and angle, smaller radius: the first layer reaches 0.89 * 0.93 = 0.83 r from
        // the tip, so the crust shows along the outer rim.
        g.fillPath (wedge (sliceScales[i] * 0.93f * r));
    }
    pepperoni (at (tip, 0.5f * r, angle), 0.11f * r);
    g.setColour (colour (0xCC97481D));
    g.strokePath (slice, juce::PathStrokeType (juce::jmax (0.035f * r, 1.0f)));
}
} // namespace corvane

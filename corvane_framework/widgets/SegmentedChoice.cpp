/*
 * Draws a row of choice segments and turns presses into parameter changes. No selection is stored:
 * mouseDown writes the chosen index to the registry, and paint reads it back, so a change from
 * elsewhere only needs a repaint. parameterChanged may arrive on another thread and then goes
 * through the async updater. The hovered segment is the one piece of view state kept here, and
 * getSegmentAt serves both hovering and pressing.
 */
#include "SegmentedChoice.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
// An empty ID registers no listener and leaves a control without choices, which paints nothing and
// ignores presses.
SegmentedChoice::SegmentedChoice (ParameterManager& r, const juce::String& id) : registry (r), parameterID (id)
{
    if (parameterID.isNotEmpty())
    {
        registry.getParamData (parameterID); // throws before any listener is added
        registry.valueTreeState->addParameterListener (parameterID, this);
        getProperties().set (ParameterManager::COMPONENT_PARAM_ID, parameterID);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SegmentedChoice::~SegmentedChoice()
{
    if (parameterID.isNotEmpty())
        registry.valueTreeState->removeParameterListener (parameterID, this);
    // Cancelled after the listener is removed, so no late parameter callback can queue another
    // update for a dying component.
    cancelPendingUpdate();
}

void SegmentedChoice::parameterChanged (const juce::String&, float)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        repaint();
    else
        triggerAsyncUpdate();
}

int SegmentedChoice::getNumChoices() const
{
    return parameterID.isEmpty() ? 0 : registry.getParamData (parameterID).choices.size();
}

int SegmentedChoice::getSelectedIndex() const
{
    // Rounds instead of truncating: a stored 1.9999 gives segment 2, where a plain cast would give
    // 1.
    return static_cast<int> (std::nearbyint (registry.getValue (parameterID)));
}

int SegmentedChoice::getSegmentAt (juce::Point<float> position) const
{
    const int n = getNumChoices();
    if (n < 1 || ! getLocalBounds().toFloat().contains (position) || getWidth() <= 0)
        return -1;
    // With 4 choices across 200 px, x = 120 gives 4 * 120 / 200 = 2.4, hence segment 2. The clamp
    // keeps a rounding error near the right edge from yielding index n.
    return juce::jlimit (0, n - 1, static_cast<int> (static_cast<float> (n) * position.x / static_cast<float> (getWidth())));
}

void SegmentedChoice::mouseMove (const juce::MouseEvent& e)
{
    const int segment = getSegmentAt (e.position);
    // Repaints only when the pointer crosses into another segment, not on each pixel of movement.
    if (segment != hoverSegment)
    {
        hoverSegment = segment;
        repaint();
    }
}

void SegmentedChoice::mouseExit (const juce::MouseEvent&)
{
    hoverSegment = -1;
    repaint();
}

void SegmentedChoice::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || parameterID.isEmpty())
        return;
    const int segment = getSegmentAt (e.position);
    // Pressing the segment already selected opens no gesture, so the host sees no empty edit.
    if (segment < 0 || segment == getSelectedIndex())
        return;
    registry.beginChangeGesture (parameterID);
    registry.setValue (parameterID, static_cast<float> (segment));
    registry.endChangeGesture (parameterID);
    repaint();
}

void SegmentedChoice::paint (juce::Graphics& g)
{
    const int n = getNumChoices();
    if (n == 0)
        return;
    const auto m = isEnabled() ? 1.0f : 0.5f;
    const auto colour = [&] (int id) { return findColour (id).withMultipliedAlpha (m); };
    const auto w = juce::jmax (static_cast<float> (getWidth()) - 1.5f, 0.0f);
    const auto h = juce::jmax (static_cast<float> (getHeight()) - 1.5f, 0.0f);
    const auto s = w / static_cast<float> (n);
    // Clamped because the stored value could lie outside the choice list, which would put the
    // highlight beyond the outline.
    const int selected = juce::jlimit (0, n - 1, getSelectedIndex());
    const auto pill = [&g] (juce::Rectangle<float> r) { g.fillRoundedRectangle (r, r.getHeight() * 0.5f); };

    g.setColour (colour (segmentSelectedColourId));
    pill ({ s * static_cast<float> (selected) + 1.25f, 3.5f, juce::jmax (s - 1.0f, 0.0f), juce::jmax (h - 5.5f, 0.0f) });

    if (hoverSegment >= 0 && hoverSegment != selected)
    {
        g.setColour (colour (segmentHoverColourId));
        pill ({ s * static_cast<float> (hoverSegment) + 1.75f, 3.75f, juce::jmax (s - 2.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f) });
    }

    g.setColour (colour (segmentOutlineColourId));
    g.drawRoundedRectangle ({ 0.75f, 0.75f, w, h }, h * 0.5f, 1.1f);

    g.setColour (colour (segmentTextColourId));
    g.setFont (captionFont (11.0f));
    const auto& choices = registry.getParamData (parameterID).choices;
    for (int i = 0; i < n; ++i)
        g.drawFittedText (choices[i].toUpperCase(),
                          juce::Rectangle<int> (juce::roundToInt (s * static_cast<float> (i) + 0.75f), 1, juce::roundToInt (s), juce::roundToInt (h)),
                          juce::Justification::centred, 1);
}
} // namespace corvane

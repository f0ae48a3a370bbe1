#pragma once

#include "corvane_framework/params/ParameterManager.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** A pill with one segment per choice of a Choice parameter; a click on a segment selects it inside
    one change gesture. The selection shown is read from the registry at paint time. Message thread. */
class SegmentedChoice : public juce::Component,
                        private juce::AudioProcessorValueTreeState::Listener,
                        private juce::AsyncUpdater,
                        public juce::SettableTooltipClient
{
public:
    /** An ID the registry does not hold throws std::out_of_range. */
    SegmentedChoice (ParameterManager& registry, const juce::String& parameterID);
    ~SegmentedChoice() override;

    /** The segment under x, or -1 when the point is outside the bounds. */
    int getSegmentAt (juce::Point<float> position) const;
    int getHoverSegment() const noexcept { return hoverSegment; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    /** Any thread: repaints at once on the message thread, else on the next message-loop turn. */
    void parameterChanged (const juce::String&, float) override;
    void handleAsyncUpdate() override { repaint(); }
    int getNumChoices() const;
    int getSelectedIndex() const;

    ParameterManager& registry;
    juce::String parameterID;
    int hoverSegment = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoice)
};
} // namespace corvane

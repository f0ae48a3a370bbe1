#pragma once

#include "corvane_framework/params/ParameterManager.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane
{
/** A pill-shaped read-out that is also a control: dragging up or down changes the parameter (200 px
    for the whole range, 2000 with Ctrl or Command), a double-click resets it to its default 50 ms
    after the release, and a triple-click (or a Shift-double-click) opens a text field whose text
    goes through the parameter's parser. Without an ID it is a passive read-out. Message thread. */
class ParameterLabel : public juce::Label,
                       private juce::AudioProcessorValueTreeState::Listener,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    /** An ID the registry does not hold throws std::out_of_range. */
    ParameterLabel (ParameterManager& registry, const juce::String& parameterID);
    ~ParameterLabel() override;

    /** Shows the text of the parameter's current value, unless a text field is open. */
    void refreshTextFromParameter();

    /** Called after every drag step. */
    std::function<void()> onDrag;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics&) override;

    static constexpr int resetDelayMs = 50;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    void parameterChanged (const juce::String&, float) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { refreshTextFromParameter(); }
    void timerCallback() override;
    /** The host parameter, when the label may act on it now (enabled, attached, no text field open). */
    juce::RangedAudioParameter* getActiveParameter() const;
    void endDrag();

    ParameterManager& registry;
    juce::String parameterID;
    float dragStartY = 0.0f, lastY = 0.0f, dragValue = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLabel)
};
} // namespace corvane

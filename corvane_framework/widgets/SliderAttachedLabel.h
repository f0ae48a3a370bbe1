#pragma once

#include "ControlAttachedLabelEmitter.h"

namespace corvane
{
/** The caption or value text under a knob or beside a bar slider; must be destroyed before the
    emitter it listens to. */
class SliderAttachedLabel : public juce::Component,
                            private ControlAttachedLabelEmitter::Listener
{
public:
    explicit SliderAttachedLabel (ControlAttachedLabelEmitter& emitter);
    ~SliderAttachedLabel() override;

    const juce::String& getText() const noexcept { return text; }
    void setTopAligned (bool shouldBeTopAligned) { topAligned = shouldBeTopAligned; repaint(); }

    void paint (juce::Graphics& g) override;

private:
    void textChanged (const juce::String& newText) override;

    ControlAttachedLabelEmitter& emitter;
    juce::String text;
    float fontHeight = 11.0f;
    bool topAligned = false;
};
} // namespace corvane

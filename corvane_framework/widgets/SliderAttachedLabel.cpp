/*
 * Shows whatever text its emitter currently publishes. The constructor subscribes and then pulls
 * the current text once, since the listener callback covers only later changes; the destructor
 * unsubscribes through the same reference.
 */
#include "SliderAttachedLabel.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
SliderAttachedLabel::SliderAttachedLabel (ControlAttachedLabelEmitter& e) : emitter (e)
{
    emitter.addListener (this);
    textChanged (emitter.getShownText());
}

SliderAttachedLabel::~SliderAttachedLabel()
{
    emitter.removeListener (this);
}

void SliderAttachedLabel::textChanged (const juce::String& newText)
{
    text = newText;
    repaint();
}

void SliderAttachedLabel::paint (juce::Graphics& g)
{
    const auto alpha = isEnabled() ? 0xFF : 0x80;
    // withAlpha replaces the colour's own alpha, here with 255 or 128. The cast selects the 8-bit
    // overload rather than the 0 to 1 float one.
    g.setColour (findColour (sliderLabelColourId, true).withAlpha (static_cast<juce::uint8> (alpha)));
    g.setFont (captionFont (fontHeight));
    g.drawFittedText (text, getLocalBounds(), topAligned ? juce::Justification::centredTop : juce::Justification::centred, 2, 1.0f);
}
} // namespace corvane

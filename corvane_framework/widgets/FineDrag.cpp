/*
 * Restarts the drag because a new sensitivity alone would rescale the distance already covered
 * since the press.
 */
#include "FineDrag.h"

namespace corvane
{
void FineDrag::follow (juce::Slider& slider, const juce::MouseEvent& e, bool& fine)
{
    if (isWanted (e.mods) == fine)
        return;
    slider.juce::Slider::mouseUp (e);
    fine = ! fine;
    slider.setMouseDragSensitivity (extentFor (fine));
    slider.juce::Slider::mouseDown (e);
}
} // namespace corvane

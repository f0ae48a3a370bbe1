/*
 * Hides the click catcher before onClose runs, so the callback already finds it hidden.
 */
#include "WindowCloser.h"

namespace corvane
{
void WindowCloser::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
    if (onClose != nullptr)
        onClose();
}
} // namespace corvane

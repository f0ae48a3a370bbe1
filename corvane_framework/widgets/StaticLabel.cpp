/*
 * Gives a plain juce::Label the shared caption font at size 11.
 */
#include "StaticLabel.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
StaticLabel::StaticLabel()
{
    setFont (captionFont (11.0f));
}
} // namespace corvane

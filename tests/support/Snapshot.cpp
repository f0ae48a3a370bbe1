/*
 * Draws components into images, stores them as PNG files and compares pixels by their largest
 * channel difference.
 */
#include "Snapshot.h"

namespace plumora::test
{
juce::Image Snapshot::of (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool Snapshot::write (const juce::Image& image, const juce::String& name)
{
    const juce::File file = juce::File (PLUMORA_ARTEFACT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // A JUCE file stream appends to an existing file, so an old image must go first or the new
    // data would follow it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Nothing is encoded unless the stream opened.
    return out.openedOk() && png.writeImageToStream (image, out);
}

int Snapshot::distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

int Snapshot::countNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    int n = 0;
    // Clipping avoids reading outside the image; an area wholly outside counts 0.
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}
} // namespace plumora::test

/*
 * Draws the preset selector from a cached copy of the manager's preset and a cached modified flag,
 * and turns presses into calls on the manager or visibility changes of the browser. The cached
 * values are refreshed by presetChanged when the manager announces a preset, and by a timer that
 * polls the modified state between announcements. resized cuts the width into columns, and both
 * paint and mouseDown read those areas, so what is drawn and what reacts to a press stay together.
 */
#include "PresetCombo.h"
#include "PresetWindow.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include <CorvaneData.h>

namespace corvane
{
namespace
{
std::unique_ptr<juce::Drawable> makeIcon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}

juce::Rectangle<float> takeColumn (juce::Rectangle<float>& rest)
{
    // When less than 32 units are left the column takes what there is, so a very narrow component
    // gives empty columns and not negative widths.
    return rest.removeFromRight (juce::jmin (32.0f, rest.getWidth()));
}
} // namespace

PresetCombo::PresetCombo (PresetManager& m, PresetWindow& b, juce::Component& c)
    : manager (m), browser (b), closer (c), font (OpenSansBold.withPointHeight (11.0f)),
      menuIcon (makeIcon (CorvaneData::preset_burger_icon_svg, CorvaneData::preset_burger_icon_svgSize)),
      nextIcon (makeIcon (CorvaneData::preset_next_icon_svg, CorvaneData::preset_next_icon_svgSize)),
      previousIcon (makeIcon (CorvaneData::preset_prev_icon_svg, CorvaneData::preset_prev_icon_svgSize))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    manager.addListener (this);
    // Shows the preset that is current already, without waiting for the next change.
    presetChanged (manager.getCurrentPreset());
    startTimerHz (10);
}

PresetCombo::~PresetCombo()
{
    manager.removeListener (this);
}

void PresetCombo::presetChanged (const PresetManager::Preset& preset)
{
    shownPreset = preset;
    modifiedMarkShown = manager.isModified();
    repaint();
}

void PresetCombo::timerCallback()
{
    const bool modified = manager.isModified();
    // Repaints on a change of the flag alone, so an idle selector costs ten comparisons a second
    // and no drawing.
    if (modified != modifiedMarkShown)
    {
        modifiedMarkShown = modified;
        repaint();
    }
}

void PresetCombo::resized()
{
    auto rest = getLocalBounds().toFloat();
    // Columns come off the right edge in turn. At 293 x 32 the menu strip is x 261 to 293, the
    // next arrow 234 to 256 and the previous arrow 202 to 224 after the inset of 5, and 197 units
    // remain for the name.
    menuStrip = takeColumn (rest);
    nextArea = takeColumn (rest).reduced (5.0f);
    previousArea = takeColumn (rest).reduced (5.0f);
    nameFieldWidth = rest.getWidth();
}

void PresetCombo::paint (juce::Graphics& g)
{
    const auto h = static_cast<float> (getHeight());
    const bool hovered = isMouseOver (true);
    const auto hoverAlpha = static_cast<juce::uint8> (hovered ? 0xCC : 0xFF);

    g.setColour (findColour (presetComboBackgroundColourId, true));
    g.fillRoundedRectangle ({ 0.0f, 0.0f, nameFieldWidth, h }, 5.0f);

    g.setColour (findColour (presetComboTextColourId, true).withAlpha (hoverAlpha));
    g.setFont (font);
    // The text box ends 8 units before the field's right edge; the jmax keeps its width at zero or
    // more when the field is narrower than that.
    g.drawFittedText (getShownText() + (modifiedMarkShown ? modifiedMark : ""), 0, 0,
                      juce::roundToInt (juce::jmax (nameFieldWidth, 8.0f) - 8.0f), getHeight(), juce::Justification::centredRight, 1, 1.0f);

    const auto draw = [&g] (const juce::Drawable* icon, juce::Colour colour, juce::Rectangle<float> area)
    {
        if (icon == nullptr)
            return;
        // replaceColour alters the drawable itself, so a copy is tinted and the white original
        // stays available for the next paint.
        auto tinted = icon->createCopy();
        tinted->replaceColour (juce::Colours::white, colour);
        tinted->drawWithin (g, area, juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::centred, 1.0f);
    };
    draw (menuIcon.get(), findColour (presetComboMenuIconColourId, true).withAlpha (hoverAlpha),
          { menuStrip.getX() + 7.0f, 9.0f, juce::jmax (0.0f, menuStrip.getWidth() - 14.0f), juce::jmax (0.0f, h - 18.0f) });
    const auto iconColour = findColour (presetIconColourId, true);
    draw (nextIcon.get(), iconColour, nextArea.reduced (7.5f));
    draw (previousIcon.get(), iconColour, previousArea.reduced (7.5f));
}

void PresetCombo::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // The gap is as high as the arrows, not as the component: at a height of 32, a press between
    // the arrows at y 2 lies outside it and toggles the browser.
    const juce::Rectangle<float> gap (previousArea.getRight(), previousArea.getY(),
                                      nextArea.getX() - previousArea.getRight(), nextArea.getHeight());
    if (gap.contains (p))
        return;
    if (nextArea.contains (p))
        manager.incrementPreset (true);
    else if (previousArea.contains (p))
        manager.incrementPreset (false);
    else
    {
        browser.setVisible (! browser.isVisible());
        closer.setVisible (browser.isVisible());
    }
}
} // namespace corvane

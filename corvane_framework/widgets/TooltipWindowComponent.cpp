/*
 * Chooses the tip for the component under the pointer, then sizes, places and paints its card.
 * juce::TooltipWindow polls getTipFor and, for non-empty text, asks the look-and-feel for bounds
 * and then for painting. The component that getTipFor remembers links the steps: placement uses it
 * to find an open menu, and a dismissal holds while the pointer stays on it. Measuring and
 * painting share one layout function, so both wrap the body at the same width.
 */
#include "TooltipWindowComponent.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include "corvane_framework/widgets/HelpToggleButton.h"
#include "corvane_framework/widgets/LogoComponent.h"

namespace corvane
{
namespace
{
juce::String tooltipOf (juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();
    return {};
}
} // namespace

TooltipWindowComponent::TooltipWindowComponent (int delayMs) : juce::TooltipWindow (nullptr, delayMs)
{
    // The rounded corners leave pixels unpainted, so what lies behind must be drawn first.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setLookAndFeel (&lnf);
}

TooltipWindowComponent::~TooltipWindowComponent()
{
    // lnf is a member and dies before the base class, so it must be detached here while it still
    // exists.
    hideTip();
    setLookAndFeel (nullptr);
}

void TooltipWindowComponent::dismiss()
{
    hideTip();
    dismissed = true;
}

juce::String TooltipWindowComponent::getTipFor (juce::Component& c)
{
    // False when the component or any of its ancestors is disabled.
    const bool enabled = c.isEnabled();
    // Returning here skips the showTips, dismissed and modal tests below.
    if (enabled && (dynamic_cast<HelpToggleButton*> (&c) != nullptr || dynamic_cast<LogoComponent*> (&c) != nullptr))
        return tooltipOf (c);
    if (! enabled)
        return {};
    if (! showTips || dynamic_cast<juce::TooltipClient*> (&c) == nullptr)
        return {};
    // The weak reference turns null when its component is deleted, so a new one at the same
    // address is not mistaken for it.
    if (lastComponent.get() == &c && dismissed)
        return {};

    // A component blocked by a modal one gets no tip, and leaving before the assignments below
    // keeps a dismissal in force.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (modal != &c && ! modal->isParentOf (&c) && ! modal->canModalEventBeSentToComponent (&c))
            return {};

    lastComponent = &c;
    dismissed = false;
    return tooltipOf (c);
}

juce::String TooltipWindowComponent::titleOf (const juce::String& tip)
{
    const int colon = tip.indexOfIgnoreCase (":");
    return colon < 0 ? tip : tip.substring (0, colon);
}

juce::String TooltipWindowComponent::bodyOf (const juce::String& tip)
{
    // Splits at the first colon only: "MODE : a:b" gives the body " a:b", whose leading space
    // drawTooltip trims.
    const int colon = tip.indexOfIgnoreCase (":");
    return colon < 0 ? juce::String() : tip.substring (colon + 1);
}

juce::TextLayout TooltipWindowComponent::TooltipWindowLnf::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, GeneralSansRegular.withPointHeight (11.0f), colour);
    juce::TextLayout layout;
    layout.createLayout (s, static_cast<float> (cardWidth - 2 * textInset));
    return layout;
}

juce::Rectangle<int> TooltipWindowComponent::TooltipWindowLnf::getTooltipBounds (const juce::String& text, juce::Point<int> position,
                                                                                 juce::Rectangle<int> area)
{
    const auto layout = layoutTooltipText (bodyOf (text), juce::Colours::black);
    const int h = static_cast<int> (layout.getHeight() + static_cast<float> (bodyExtraHeight));

    // A row of an open menu is explained beside the menu, level with the row, never over its rows.
    if (auto* row = window.lastComponent.get(); row != nullptr && window.getParentComponent() != nullptr)
        if (const auto beside = placeBesideMenu (*row, *window.getParentComponent(), { cardWidth, h }, area))
            return *beside;

    // With an area 600 wide and the pointer at x 450, 656 falls outside, so the card moves to 394,
    // flush right.
    const int x = area.contains (position.translated (cardWidth, 0)) ? position.x : area.getRight() - cardWidth;
    const bool fitsVertically = area.getX() <= position.x && position.x < area.getRight() && area.getY() <= position.y + h
                                && area.getBottom() > position.y + h;
    const int y = fitsVertically ? position.y : area.getBottom() - h;
    return { x, y, cardWidth, h };
}

std::optional<juce::Rectangle<int>> TooltipWindowComponent::placeBesideMenu (juce::Component& c, juce::Component& parent,
                                                                             juce::Point<int> size, juce::Rectangle<int> area)
{
    auto* item = c.findParentComponentOfClass<juce::PopupMenu::CustomComponent>();
    if (item == nullptr)
        item = dynamic_cast<juce::PopupMenu::CustomComponent*> (&c);
    // Being inside parent guarantees that the climb below meets it before running out of
    // ancestors.
    if (item == nullptr || ! parent.isParentOf (item))
        return std::nullopt;

    auto* menu = static_cast<juce::Component*> (item);
    while (menu->getParentComponent() != &parent)
        menu = menu->getParentComponent();
    const auto menuBounds = menu->getBounds();
    const auto rowBounds = parent.getLocalArea (item, item->getLocalBounds());

    constexpr int gap = 4;
    // In an area from 0 to 600, a menu spanning 150 to 300 gives -60 on the left, so the card goes
    // to 304.
    int x = menuBounds.getX() - gap - size.x;
    if (x < area.getX())
        x = menuBounds.getRight() + gap;
    if (x + size.x > area.getRight())
        return std::nullopt;
    // The inner jmax keeps the limits ordered when the card is taller than the area; it then
    // starts at the top.
    const int y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y), rowBounds.getY());
    return juce::Rectangle<int> (x, y, size.x, size.y);
}

juce::Colour TooltipWindowComponent::TooltipWindowLnf::colourOf (int colourId) const
{
    return CorvaneLookAndFeel::findColourFromParent (window, colourId);
}

void TooltipWindowComponent::TooltipWindowLnf::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (colourOf (tooltipBackgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    const auto textColour = colourOf (tooltipTextColourId);
    const int inner = juce::jmax (width - 2 * textInset, 0);
    g.setColour (textColour);
    g.setFont (captionFont (11.0f));
    g.drawFittedText (titleOf (text).toUpperCase(), textInset, textInset, inner, 12, juce::Justification::centredLeft, 1);

    // A card 77 high has 36 above the body, 25 for it and 16 below.
    layoutTooltipText (bodyOf (text).trim(), textColour)
        .draw (g, { static_cast<float> (textInset), 36.0f, static_cast<float> (inner), juce::jmax (h - 52.0f, 0.0f) });
}
} // namespace corvane

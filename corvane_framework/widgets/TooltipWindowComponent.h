#pragma once

#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

namespace corvane
{
/** The editor's tooltip card, living inside the editor's content: "TITLE : body" texts drawn as a
    dark card with the title on the first line and the body word-wrapped below. Ordinary controls
    explain themselves only while show-tips is on; the tooltip switch and the logo always do. A press
    (dismiss) hides the tip until the pointer reaches another control. Message thread. */
class TooltipWindowComponent : public juce::TooltipWindow
{
public:
    static constexpr int cardWidth = 206, textInset = 16, bodyExtraHeight = 51;

    /** Not opaque, ignoring mouse clicks; the owner adds it to the component it serves. */
    explicit TooltipWindowComponent (int delayMs);
    ~TooltipWindowComponent() override;

    void setShowTips (bool show) noexcept { showTips = show; }
    bool getShowTips() const noexcept { return showTips; }
    /** Hides the tip shown and keeps the last component's tip away until another one is chosen. */
    void dismiss();
    bool isDismissed() const noexcept { return dismissed; }

    juce::String getTipFor (juce::Component& component) override;

    /** Where a card of size goes for c when c lies in a popup menu open inside parent (the card's
        parent): beside the menu, left of it where it fits, else right of it, level with c's row
        and inside area; nothing when c is not in such a menu or no side has room. Parent's
        coordinates. */
    static std::optional<juce::Rectangle<int>> placeBesideMenu (juce::Component& c, juce::Component& parent, juce::Point<int> size,
                                                               juce::Rectangle<int> area);

    /** The part of a tip before the first ':' (all of it without one) and the part after it. */
    static juce::String titleOf (const juce::String& tip);
    static juce::String bodyOf (const juce::String& tip);

    class TooltipWindowLnf : public CorvaneLookAndFeel
    {
    public:
        explicit TooltipWindowLnf (TooltipWindowComponent& owner) : window (owner) {}
        /** position and parentArea are in the parent's coordinates; the card stays inside parentArea,
            beside an open menu for a control in one (placeBesideMenu). */
        juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> position, juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
        /** The body as drawn: regular font at 11 pt, wrapped by word within the card's text width. */
        static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    private:
        juce::Colour colourOf (int colourId) const;
        TooltipWindowComponent& window;
    };

private:
    TooltipWindowLnf lnf { *this };
    bool showTips = false, dismissed = false;
    juce::WeakReference<juce::Component> lastComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipWindowComponent)
};
} // namespace corvane

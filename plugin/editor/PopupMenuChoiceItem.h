#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A settings-menu choice row: the label, then the current choice between a previous and a next
    chevron. Stepping stops at the ends, or wraps around when wrap is set; the menu stays open.
    Message thread. */
class PopupMenuChoiceItem : public juce::PopupMenu::CustomComponent
{
public:
    /** The initial index is clamped into the choices (0 without choices). */
    PopupMenuChoiceItem (const juce::String& label, const juce::StringArray& choices, int initialIndex,
                         std::function<void (int)> onChange, bool wrap);

    /** Selects index (clamped); a new index repaints and calls the change callback. */
    void setSelectedIndex (int index);
    int getSelectedIndex() const noexcept { return selectedIndex; }

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    class ChevronButton : public juce::Button
    {
    public:
        explicit ChevronButton (bool isNext);
        const bool next;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    ChevronButton& getPreviousButton() noexcept { return previousButton; }
    ChevronButton& getNextButton() noexcept { return nextButton; }
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    juce::Rectangle<int> getValueArea() const noexcept { return valueArea; }

private:
    void step (int direction);
    void updateChevrons();

    juce::String label;
    juce::StringArray choices;
    std::function<void (int)> changeCallback;
    int selectedIndex = 0;
    bool wrap = false;
    ChevronButton previousButton { false }, nextButton { true };
    juce::Rectangle<int> labelArea, valueArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuChoiceItem)
};

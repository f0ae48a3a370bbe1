#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A settings-menu switch row: a click toggles it in place (the menu stays open), shows or hides
    its check mark and calls onChange with the new state. Message thread. */
class PopupMenuToggleItem : public juce::PopupMenu::CustomComponent
{
public:
    PopupMenuToggleItem (const juce::String& label, bool initialState, std::function<void (bool)> onChange);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;
    bool isTicked() const noexcept { return button.ticked; }

    class RowButton : public juce::Button
    {
    public:
        explicit RowButton (const juce::String& label);
        bool ticked = false;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    RowButton& getButton() noexcept { return button; }

private:
    std::function<void (bool)> changeCallback;
    RowButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuToggleItem)
};

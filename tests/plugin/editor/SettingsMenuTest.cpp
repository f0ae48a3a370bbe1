/*
 * Tests the settings popup menu at two levels: rows taken from a freshly built menu that is never
 * shown, and the menu opened inside a real editor window. The fixture's processor supplies the
 * parameter registry from which the menu is built; rowsOf finds the row components by item id, and
 * click posts a button press and delivers it before the next check. A press goes from the row's
 * button to the parameter, and a recorder counts the gestures that reach the host. A menu has to
 * stay alive while its rows are used, because its items hold the components.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/PopupMenuChoiceItem.h"
#include "plugin/editor/PopupMenuToggleItem.h"
#include "plugin/editor/SettingsMenu.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/TemporaryUserFolders.h"

using plumora::test::HostRecorder;

namespace
{
struct SettingsMenuFixture : testing::Test
{
    SettingsMenuFixture() { processor.prepareToPlay (44100.0, 64); }

    /** The custom row components of a freshly built menu, by item id. */
    std::map<int, juce::PopupMenu::CustomComponent*> rowsOf (const juce::PopupMenu& menu)
    {
        // Items without a custom component, such as the separator, are left out. Looking up an id
        // that is missing adds a null entry, as with any std::map.
        std::map<int, juce::PopupMenu::CustomComponent*> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* custom = it.getItem().customComponent.get())
                rows[it.getItem().itemID] = custom;
        return rows;
    }
    int hostIndex (const char* id) { return registry.getParam (id)->getParameterIndex(); }
    void click (juce::Button& b)
    {
        b.triggerClick(); // a posted message
        // The press has no effect until the message is delivered, so checks made straight after
        // click can rely on it.
        ASSERT_TRUE (plumora::test::deliverPostedMessages());
    }

    // Members are built in this order and destroyed in reverse: the temporary folders are in place
    // before the processor starts and outlast it, and the registry reference needs the processor
    // first.
    plumora::test::TemporaryUserFolders folders;
    CorvaneAudioProcessor processor;
    corvane::ParameterManager& registry = processor.getParameterManager();
    PluginLookAndFeel lookAndFeel;
};

using SettingsMenuRows = SettingsMenuFixture;
} // namespace

TEST_F (SettingsMenuRows, RowsWithTheirParametersAndASeparator)
{
    registry.setValue (ParamIDs::stereoLink, 1.0f);
    registry.setValue (ParamIDs::dither, 2.0f);
    const auto menu = SettingsMenu::build (registry, lookAndFeel);
    std::vector<int> ids;
    bool separatorAfterSwitches = false;
    // The flag is set again at each separator, so a further one after more rows would turn it
    // false. This checks the number of separators as well as the place.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().isSeparator)
            separatorAfterSwitches = ids.size() == 3;
        else
            ids.push_back (it.getItem().itemID);
    }
    EXPECT_EQ (ids, (std::vector<int> { 101, 102, 103, 201, 202, 203 }));
    EXPECT_TRUE (separatorAfterSwitches);

    auto rows = rowsOf (menu);
    for (auto& [id, row] : rows)
    {
        EXPECT_FALSE (row->isTriggeredAutomatically()) << "clicking row " << id << " keeps the menu open";
        int w = 0, h = 0;
        row->getIdealSize (w, h);
        EXPECT_EQ (w, 288);
        EXPECT_EQ (h, 30);
    }
    EXPECT_TRUE (dynamic_cast<PopupMenuToggleItem*> (rows[103])->isTicked()) << "Stereo Link reads the parameter";
    EXPECT_EQ (dynamic_cast<PopupMenuChoiceItem*> (rows[201])->getSelectedIndex(), 2);
    auto* quality = dynamic_cast<PopupMenuChoiceItem*> (rows[202]);
    EXPECT_EQ (quality->getNextButton().getTooltip(), "Next Quality");
    EXPECT_EQ (quality->getPreviousButton().getTooltip(), "Previous Quality");

    quality->setSize (288, 30);
    // The parts fill the row between margins of 10 px: 10 + 114 = 124, + 24 = 148, + 106 = 254, +
    // 24 = 278, which leaves 10 of 288. In height, 3 + 24 + 3 makes 30.
    EXPECT_EQ (quality->getLabelArea(), juce::Rectangle<int> (10, 3, 114, 24));
    EXPECT_EQ (quality->getPreviousButton().getBounds(), juce::Rectangle<int> (124, 3, 24, 24));
    EXPECT_EQ (quality->getValueArea(), juce::Rectangle<int> (148, 3, 106, 24));
    EXPECT_EQ (quality->getNextButton().getBounds(), juce::Rectangle<int> (254, 3, 24, 24));
}

TEST_F (SettingsMenuRows, EachClickIsOneHostGesture)
{
    registry.setValue (ParamIDs::stereoLink, 1.0f);
    auto menu = SettingsMenu::build (registry, lookAndFeel);
    auto rows = rowsOf (menu);
    auto& link = *dynamic_cast<PopupMenuToggleItem*> (rows[103]);
    // Created after the parameter is set up, so the counts below hold the clicks alone.
    HostRecorder host (processor);

    click (link.getButton());
    EXPECT_EQ (registry.getValue (ParamIDs::stereoLink), 0.0f);
    EXPECT_FALSE (link.isTicked());
    click (link.getButton());
    EXPECT_EQ (registry.getValue (ParamIDs::stereoLink), 1.0f);
    // Two clicks make two begins and two ends; an equal count shows that no gesture is left open.
    EXPECT_EQ (host.count (HostRecorder::Kind::begin, hostIndex (ParamIDs::stereoLink)), 2);
    EXPECT_EQ (host.count (HostRecorder::Kind::end, hostIndex (ParamIDs::stereoLink)), 2);

    host.clear();
    auto& quality = *dynamic_cast<PopupMenuChoiceItem*> (rows[202]);
    click (quality.getNextButton());
    EXPECT_EQ (host.count (HostRecorder::Kind::begin, hostIndex (ParamIDs::quality)), 1);
    EXPECT_EQ (host.count (HostRecorder::Kind::end, hostIndex (ParamIDs::quality)), 1);
}

// Starts from either choice, so the title and the wrap-around are checked in both directions.
TEST_F (SettingsMenuRows, TruePeakSetsTheHiddenSettingWithoutAHostGesture)
{
    for (const float start : { 0.0f, 1.0f })
    {
        registry.setValue (ParamIDs::truePeak, start);
        auto menu = SettingsMenu::build (registry, lookAndFeel);
        juce::String title;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == SettingsMenu::truePeakId)
                title = it.getItem().text;
        EXPECT_EQ (title, start == 0.0f ? "True Peak: BS.1770" : "True Peak: Precise");

        // The map is a temporary, but the row lives on in the menu's item, so the reference stays
        // good while the menu exists.
        auto& row = *dynamic_cast<PopupMenuChoiceItem*> (rowsOf (menu)[SettingsMenu::truePeakId]);
        HostRecorder host (processor);
        click (row.getNextButton()); // wraps: two choices
        // With the two values 0 and 1, the other choice is 1 - start: 0 becomes 1, and 1 wraps
        // round to 0.
        EXPECT_EQ (registry.getValue (ParamIDs::truePeak), 1.0f - start);
        EXPECT_EQ (row.getSelectedIndex(), static_cast<int> (1.0f - start));
        EXPECT_TRUE (host.events().empty()) << "the host hears nothing of a hidden setting";
    }
}

TEST_F (SettingsMenuRows, DitherStopsAtItsEndsAndQualityWraps)
{
    registry.setValue (ParamIDs::dither, 0.0f);
    registry.setValue (ParamIDs::quality, 3.0f);
    auto menu = SettingsMenu::build (registry, lookAndFeel);
    auto rows = rowsOf (menu);
    auto& dither = *dynamic_cast<PopupMenuChoiceItem*> (rows[201]);
    auto& quality = *dynamic_cast<PopupMenuChoiceItem*> (rows[202]);
    const auto& ditherChoices = registry.getParamData (ParamIDs::dither).choices;

    EXPECT_FALSE (dither.getPreviousButton().isEnabled()) << "at None";
    // One click more than there are steps: 0, 1, 2, and the third finds the button disabled and
    // changes nothing.
    for (int i = 0; i < 3; ++i)
        click (dither.getNextButton());
    EXPECT_EQ (dither.getSelectedIndex(), 2);
    EXPECT_EQ (ditherChoices[dither.getSelectedIndex()], "Dither 24 bits");
    EXPECT_EQ (registry.getValue (ParamIDs::dither), 2.0f);
    EXPECT_FALSE (dither.getNextButton().isEnabled());
    EXPECT_TRUE (dither.getPreviousButton().isEnabled());

    // Starts from the last choice, 3, so one step forward wraps to 0 and one step back returns to
    // 3. Both buttons therefore stay enabled at the ends.
    click (quality.getNextButton());
    EXPECT_EQ (registry.getValue (ParamIDs::quality), 0.0f) << "Pristine -> Draft";
    click (quality.getPreviousButton());
    EXPECT_EQ (registry.getValue (ParamIDs::quality), 3.0f) << "Draft -> Pristine";
    EXPECT_TRUE (quality.getNextButton().isEnabled());
    EXPECT_TRUE (quality.getPreviousButton().isEnabled());

    int changes = 0;
    // With no choices, the start index 5 falls back to 0 and both buttons are disabled even though
    // wrapping is on. The callback must not run either.
    PopupMenuChoiceItem empty ("Empty", {}, 5, [&changes] (int) { ++changes; }, true);
    EXPECT_EQ (empty.getSelectedIndex(), 0);
    EXPECT_FALSE (empty.getNextButton().isEnabled());
    EXPECT_FALSE (empty.getPreviousButton().isEnabled());
    empty.setSelectedIndex (1);
    EXPECT_EQ (changes, 0) << "a row without choices does nothing";
}

TEST_F (SettingsMenuRows, MenuStaysOpenWhileClickingAndTheDiscShowsMeanwhile)
{
    // The editor is a local, so it is deleted before the fixture's processor, which JUCE requires.
    std::unique_ptr<CorvaneAudioProcessorEditor> editor (static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    // Gives the editor a window of its own; without one it could not take the keyboard focus that
    // the menu needs.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto& content = editor->getContent();
    const juce::Colour disc { 0xFF991B1B };
    const juce::Point<int> beside { 559, 24 }; // inside the disc, left of the gear
    // A large distance here proves the disc is absent beforehand, so the close match while the
    // menu is open means something.
    EXPECT_GT (plumora::test::Snapshot::distance (content.createComponentSnapshot (content.getLocalBounds()).getPixelAt (beside.x, beside.y), disc), 16);

    // A popup menu closes when none of the program's windows has the focus, as in a host.
    content.grabKeyboardFocus();
    plumora::test::pumpMessagesUntil ([&] { return content.hasKeyboardFocus (true); });
    ASSERT_TRUE (content.hasKeyboardFocus (true));
    content.openSettingsMenu();
    plumora::test::pumpMessages (100);
    EXPECT_TRUE (content.isSettingsMenuOpen());
    EXPECT_LE (plumora::test::Snapshot::distance (content.createComponentSnapshot (content.getLocalBounds(), false).getPixelAt (beside.x, beside.y), disc), 4);

    // Clicking a row of the open menu leaves it open.
    PopupMenuToggleItem* linkRow = nullptr;
    // Goes through the component tree by calling itself, as the open menu's rows lie at an unknown
    // depth. Finding the row below the content also shows that the menu has no separate window.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* row = dynamic_cast<PopupMenuToggleItem*> (&c); row != nullptr && row->getButton().getButtonText() == "Stereo Link")
            linkRow = row;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (content);
    ASSERT_NE (linkRow, nullptr) << "the menu lives inside the content";
    const float before = registry.getValue (ParamIDs::stereoLink);
    click (linkRow->getButton());
    EXPECT_NE (registry.getValue (ParamIDs::stereoLink), before);
    EXPECT_TRUE (content.isSettingsMenuOpen());
    plumora::test::pumpMessages (50);
    plumora::test::Snapshot::write (editor->createComponentSnapshot (editor->getLocalBounds()), "editor_settings_menu");

    // Returns true just when a menu was active, so it both closes the menu and confirms that the
    // click had left it open.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu was still open";
    // The menu reports its closing through a later message, so the flag and the disc are checked
    // after waiting.
    plumora::test::pumpMessagesUntil ([&] { return ! content.isSettingsMenuOpen(); });
    EXPECT_FALSE (content.isSettingsMenuOpen());
    EXPECT_GT (plumora::test::Snapshot::distance (content.createComponentSnapshot (content.getLocalBounds()).getPixelAt (beside.x, beside.y), disc), 16);
    editor->removeFromDesktop();
}

// The preset selector, the browser and the delete dialog driven through the window's peer, with a
// preset folder and a trash in a temporary place.
#include <gtest/gtest.h>
#include "PresetUiHarness.h"
#include "support/MouseGesture.h"
#include "support/Snapshot.h"

using corvane::PresetManager;
using plumora::test::Snapshot;

namespace
{
// Asks the manager and not a widget, so tests can tell a loaded preset from one that is merely
// selected in the list.
juce::String currentName (PresetUiHarness& h) { return h.manager().getCurrentPreset().name.toString(); }
juce::String currentCategory (PresetUiHarness& h) { return h.manager().getCurrentPreset().category.toString(); }

// Compares the category too, because a name alone does not say which folder the preset came from.
bool isCurrent (PresetUiHarness& h, const juce::String& category, const juce::String& name)
{
    return currentCategory (h) == category && currentName (h) == name;
}

// Expects the browser to be closed, since a click on the selector's name field toggles it. A
// failed ASSERT in this helper returns from the helper only; the calling test carries on, marked
// as failed.
void openBrowserOn (PresetUiHarness& h, const juce::String& category)
{
    h.click (h.combo, { 100.0f, 16.0f });
    ASSERT_TRUE (h.browser.isVisible());
    h.showCategory (category);
    ASSERT_EQ (h.selectedCategory(), category);
}

/** Clicks the row of a preset in the preset column. */
void clickPreset (PresetUiHarness& h, const juce::String& name, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
{
    auto& list = h.browser.getPresetList();
    // The position in the shown names serves as the list row; a name that is not shown gives -1
    // and stops before the click.
    const int row = h.shownPresets().indexOf (name);
    ASSERT_GE (row, 0) << name << " is not shown";
    h.click (list, PresetUiHarness::rowCentre (list, row), buttons);
}

// Aims at the star inside the row, which has its own action, in contrast to clickPreset, which
// aims at the row's centre.
void clickStar (PresetUiHarness& h, const juce::String& name)
{
    const int row = h.shownPresets().indexOf (name);
    ASSERT_GE (row, 0) << name << " is not shown";
    h.click (h.browser.getPresetList(), h.starCentre (row));
}

bool alertShows (juce::AlertWindow& alert, const juce::String& text)
{
    // Looks for the message in the alert's label children. A partial match is enough, so a label
    // may hold more than the expected text.
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().contains (text))
            return true;
    return false;
}
} // namespace

TEST (PresetSelector, OpensAndClosesTheBrowserAndTheCloserAndItsGapDoesNothing)
{
    PresetUiHarness h;
    // In the window the open browser covers the selector, so the selector's own toggling is driven
    // by calling its handlers; the real dispatch follows below.
    plumora::test::MouseGesture onCombo (h.combo);
    struct Step { const char* what; juce::Point<float> at; bool browserOpen; };
    // The steps build on each other: each one starts from the open or closed state its predecessor
    // left, so their order matters.
    const Step steps[] = {
        { "name field opens", { 100.0f, 16.0f }, true },
        { "menu icon closes", { 277.0f, 16.0f }, false },
        { "gap between the arrows does nothing", { 229.0f, 16.0f }, false },
        { "menu icon opens", { 277.0f, 16.0f }, true },
        { "gap does nothing while open", { 227.0f, 10.0f }, true },
        { "margin of the name field closes", { 3.0f, 2.0f }, false },
    };
    // Remembered so that the toggling steps can be shown to leave the current preset alone.
    const auto before = h.manager().getCurrentPreset().file;
    for (const auto& s : steps)
    {
        onCombo.clickSeries (s.at, 1);
        h.settle();
        EXPECT_EQ (h.browser.isVisible(), s.browserOpen) << s.what;
        // The closer must appear and vanish together with the browser.
        EXPECT_EQ (h.closer.isVisible(), s.browserOpen) << s.what;
    }
    EXPECT_EQ (h.manager().getCurrentPreset().file, before) << "a click on the selector's gap or name loaded a preset";

    h.click (h.combo, { 100.0f, 16.0f });
    ASSERT_TRUE (h.browser.isVisible() && h.closer.isVisible());
    // The close icon is clicked through the browser, as the open browser covers the selector.
    h.click (h.browser, h.browser.getCloseArea().getCentre());
    EXPECT_FALSE (h.browser.isVisible());
    EXPECT_FALSE (h.closer.isVisible());
}

TEST (PresetSelector, ArrowsStepThroughTheCatalogueWrappingAndShowTheNameInUpperCase)
{
    PresetUiHarness h;
    // The wrap steps below rely on starting at the first entry of the catalogue.
    ASSERT_TRUE (isCurrent (h, "Factory", "Default Preset"));
    // Centres of the two arrow areas: the previous arrow covers x 202 to 224 and y 5 to 27, giving
    // (213, 16); the next one starts at 234, giving (245, 16).
    const juce::Point<float> previous { 213.0f, 16.0f }, next { 245.0f, 16.0f };
    struct Step { const char* what; juce::Point<float> at; const char* category; const char* name; const char* shown; };
    const Step steps[] = {
        { "back from the first wraps to the last", previous, "Mastering", "Loud", "LOUD" },
        { "forward from the last wraps to the first", next, "Factory", "Default Preset", "DEFAULT PRESET" },
        { "forward", next, "Factory", "Broadcast Safe", "BROADCAST SAFE" },
        { "back", previous, "Factory", "Default Preset", "DEFAULT PRESET" },
    };
    for (const auto& s : steps)
    {
        // The load may finish only after the click has returned, hence the wait before the shown
        // text is compared.
        h.click (h.combo, s.at);
        EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, s.category, s.name); }))
            << s.what << ": current is " << currentCategory (h) << "/" << currentName (h);
        // Upper case is a matter of display: the manager's name, checked just above, keeps its
        // mixed case.
        EXPECT_EQ (h.combo.getShownText(), s.shown) << s.what;
        EXPECT_FALSE (h.browser.isVisible()) << s.what;
    }
}

TEST (PresetBrowser, LeftClickLoadsRightClickOnlySelectsDoubleClickAlsoCloses)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");

    clickPreset (h, "Beta");
    // The selection is there as soon as the click returns, whereas the load is waited for.
    EXPECT_EQ (h.selectedPreset(), "Beta");
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Beta"); })) << "the left click did not load Beta";
    EXPECT_TRUE (h.browser.isVisible());

    clickPreset (h, "Gamma", juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (h.selectedPreset(), "Gamma");
    // Gives a load that was wrongly posted time to run; without this the check below could pass
    // too early.
    h.settle();
    EXPECT_TRUE (isCurrent (h, "User", "Beta")) << "a right click loaded " << currentName (h);

    auto& list = h.browser.getPresetList();
    // Alpha differs from the current Beta, so the test sees that a double click loads as well as
    // closes.
    h.doubleClick (list, PresetUiHarness::rowCentre (list, h.shownPresets().indexOf ("Alpha")));
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Alpha"); }));
    EXPECT_FALSE (h.browser.isVisible());
    EXPECT_FALSE (h.closer.isVisible());
}

TEST (PresetBrowser, TheStarTogglesTheFavouriteWithoutSelectingOrLoading)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    // Favourites are looked up by file, not by the name in the row.
    const auto gamma = h.presetFile ("User", "Gamma");
    auto& favourites = h.browser.getFavourites();

    clickStar (h, "Gamma");
    h.settle();
    EXPECT_TRUE (favourites.isFavourite (gamma));
    // An empty name means that no row is selected.
    EXPECT_EQ (h.selectedPreset(), "") << "the star selected its row";
    EXPECT_TRUE (isCurrent (h, "Factory", "Default Preset")) << "the star loaded " << currentName (h);

    // Pressed on the star, released outside it: nothing.
    auto& list = h.browser.getPresetList();
    const int row = h.shownPresets().indexOf ("Gamma");
    // Press and release are sent separately here. The release lands in the same row but at x 40,
    // away from the star, so it must not count as a click on it.
    h.press (list, h.starCentre (row));
    h.releaseAt (list, PresetUiHarness::rowCentre (list, row).withX (40.0f));
    h.settle();
    EXPECT_TRUE (favourites.isFavourite (gamma)) << "a release outside the star toggled it";
    EXPECT_TRUE (isCurrent (h, "Factory", "Default Preset"));

    clickStar (h, "Gamma");
    EXPECT_FALSE (favourites.isFavourite (gamma));
    // A second PresetFavourites on the same file has no share in the browser's memory, so its
    // answer shows what was written to disk.
    EXPECT_FALSE (corvane::PresetFavourites (h.processor->getFavouritesFile()).isFavourite (gamma)) << "the change was not saved";
}

TEST (PresetBrowser, InFavouritesUnstarringDropsTheRowAndKeepsTheCurrentSelected)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickStar (h, "Alpha");
    clickStar (h, "Gamma");
    // Loads Gamma, so that one of the two favourites is the current preset before the category
    // changes.
    clickPreset (h, "Gamma");
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Gamma"); }));

    h.showCategory ("Favorites");
    EXPECT_EQ (h.shownPresets(), juce::StringArray ({ "Alpha", "Gamma" }));
    EXPECT_EQ (h.selectedPreset(), "Gamma");

    // Removes the row above the selected one, so the selection must follow Gamma from row 1 to row
    // 0 rather than keep its row number.
    clickStar (h, "Alpha");
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return h.shownPresets() == juce::StringArray ({ "Gamma" }); }))
        << "shown: " << h.shownPresets().joinIntoString (", ");
    EXPECT_EQ (h.selectedPreset(), "Gamma");
    // Dropping a row must not send the user back to the preset's own category.
    EXPECT_EQ (h.selectedCategory(), "Favorites");
}

TEST (PresetBrowser, TheCategoryColumnFollowsTheCurrentPresetButStaysOnFavourites)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickStar (h, "Alpha");

    // Stepping back from the first preset wraps to the last one, which lies in another category,
    // so the column has to move away from User.
    h.click (h.browser, h.browser.getPreviousArea().getCentre()); // back from Default Preset: Mastering/Loud
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "Mastering", "Loud"); }));
    EXPECT_EQ (h.selectedCategory(), "Mastering");
    EXPECT_EQ (h.selectedPreset(), "Loud");

    ASSERT_TRUE (h.browser.isVisible());
    h.showCategory ("Favorites");
    h.click (h.browser, h.browser.getNextArea().getCentre()); // the browser's own arrow: Factory/Default Preset
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "Factory", "Default Preset"); }));
    h.settle();
    // The new current preset belongs to Factory, but a chosen Favorites view is kept. Default
    // Preset has no star, so no row can be selected in it.
    EXPECT_EQ (h.selectedCategory(), "Favorites");
    EXPECT_EQ (h.shownPresets(), juce::StringArray ({ "Alpha" }));
    EXPECT_EQ (h.selectedPreset(), "");
}

TEST (PresetBrowser, DeletingTheCurrentPresetTrashesItAndKeepsTheCategory)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    // Starred first, so the test can see that deleting a preset also removes its favourite mark.
    clickStar (h, "Beta");
    clickPreset (h, "Beta");
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Beta"); }));
    // Kept for the checks after the deletion, which need the original path.
    const auto beta = h.presetFile ("User", "Beta");

    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    ASSERT_TRUE (h.deleteDialog.isVisible());
    EXPECT_EQ (h.deleteDialog.getQuestion(), "Delete Beta? This can't be undone.");
    // The request is pending as long as the dialog waits for an answer.
    EXPECT_TRUE (h.browser.isDeletePending());
    h.click (h.deleteDialog.getDeleteButton(), { 20.0f, 20.0f });

    // With the current preset gone, the manager is expected to fall back to Default Preset.
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return currentName (h) == "Default Preset"; }));
    h.settle();
    EXPECT_FALSE (beta.exists());
    // The trash keeps the file itself under files and a matching .trashinfo record, with the
    // original path and deletion time, under info.
    const auto trashed = h.trashFolder().getChildFile ("files/Beta.crv");
    EXPECT_TRUE (trashed.existsAsFile()) << "not in the trash";
    const auto record = h.trashFolder().getChildFile ("info/Beta.crv.trashinfo").loadFileAsString();
    EXPECT_TRUE (record.startsWith ("[Trash Info]\nPath=")) << record;
    EXPECT_TRUE (record.contains ("\nDeletionDate=")) << record;
    // The record stores the path with URL escapes, so it is cut out of its line and decoded before
    // it is compared with the real one.
    EXPECT_EQ (juce::URL::removeEscapeChars (record.fromFirstOccurrenceOf ("Path=", false, false).upToFirstOccurrenceOf ("\n", false, false)),
               beta.getFullPathName());

    // Default Preset belongs to Factory, yet the column must stay on the category in which the
    // user was deleting.
    EXPECT_EQ (h.selectedCategory(), "User");
    EXPECT_EQ (h.selectedPreset(), "") << "a preset is selected after deleting the current one";
    EXPECT_EQ (h.shownPresets(), juce::StringArray ({ "Alpha", "Gamma" }));
    // Alpha, Beta and Gamma were there before, so two must remain in the manager as well as in the
    // list.
    EXPECT_EQ (h.manager().getPresetsInCategory ("User").size(), 2);
    EXPECT_FALSE (h.browser.getFavourites().isFavourite (beta));
    EXPECT_FALSE (h.browser.isDeletePending());
    EXPECT_TRUE (h.browser.isVisible()) << "the browser stays open behind the dialog";
}

TEST (PresetBrowser, DeletingAnotherPresetOnlyRemovesItsRow)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickPreset (h, "Alpha");
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Alpha"); }));
    // A right click selects Gamma without loading it, so the selected and the current preset
    // differ. The deletion has to act on the selected one.
    clickPreset (h, "Gamma", juce::ModifierKeys::rightButtonModifier);

    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    ASSERT_TRUE (h.deleteDialog.isVisible());
    h.click (h.deleteDialog.getDeleteButton(), { 20.0f, 20.0f });
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return h.shownPresets() == juce::StringArray ({ "Alpha", "Beta" }); }))
        << "shown: " << h.shownPresets().joinIntoString (", ");
    h.settle();
    // Alpha was current and was not deleted, so no fallback to Default Preset may happen.
    EXPECT_TRUE (isCurrent (h, "User", "Alpha"));
    EXPECT_EQ (h.selectedCategory(), "User");
    EXPECT_TRUE (h.trashFolder().getChildFile ("files/Gamma.crv").existsAsFile());
}

TEST (PresetBrowser, ReturnOnTheDeleteDialogCancelsSpaceOnDeleteDeletes)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickPreset (h, "Gamma", juce::ModifierKeys::rightButtonModifier);
    const auto gamma = h.presetFile ("User", "Gamma");

    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    ASSERT_TRUE (h.deleteDialog.isVisible());
    h.click (h.browser, h.browser.getDeleteArea().getCentre()); // a second request while one is open: ignored
    // Key presses go to the focused component. Without the focus, Return would never reach the
    // dialog and the check would say nothing about cancelling.
    ASSERT_TRUE (h.deleteDialog.hasKeyboardFocus (false)) << "the dialog did not take the keyboard focus";
    h.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return ! h.deleteDialog.isVisible(); }));
    h.settle();
    EXPECT_TRUE (gamma.existsAsFile()) << "Return deleted the preset";
    // If cancelling left the request pending, the next click on the delete icon would be ignored
    // and the second half could not start.
    EXPECT_FALSE (h.browser.isDeletePending());

    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    ASSERT_TRUE (h.deleteDialog.isVisible());
    // Moves the focus from the dialog to its DELETE button, so Space triggers that button; Return
    // on the dialog itself cancelled.
    h.deleteDialog.getDeleteButton().grabKeyboardFocus();
    h.key (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return ! gamma.exists(); })) << "Space on DELETE did not delete";
}

TEST (PresetBrowser, TheDeleteIconIsDimmedAndInertOutsideUserPresets)
{
    PresetUiHarness h;
    // The undimmed icon colour, looked up through the parents, serves as the reference for the
    // alpha in each case.
    const auto full = h.browser.findColour (corvane::presetIconColourId, true);
    struct Case { const char* category; const char* preset; bool deletable; };
    const Case cases[] = { { "Factory", "Loud Master", false }, { "Mastering", "Loud", false }, { "User", "Alpha", true } };
    openBrowserOn (h, "User");
    for (const auto& c : cases)
    {
        h.showCategory (c.category);
        // Selecting with the right button avoids loading a preset, so only the selection decides
        // whether the icon is active.
        clickPreset (h, c.preset, juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (h.selectedPreset(), c.preset);
        const float alpha = h.browser.getDeleteIconColour().getFloatAlpha();
        // A preset that cannot be deleted shows the icon at a quarter of its normal alpha.
        EXPECT_NEAR (alpha, full.getFloatAlpha() * (c.deletable ? 1.0f : 0.25f), 0.01f) << c.category;

        h.click (h.browser, h.browser.getDeleteArea().getCentre());
        EXPECT_EQ (h.deleteDialog.isVisible(), c.deletable) << c.category;
        // Cancels the dialog that the deletable case opens, so the preset's file is still there
        // for the last check.
        if (h.deleteDialog.isVisible())
            h.click (h.deleteDialog.getCancelButton(), { 20.0f, 20.0f });
        h.settle();
        EXPECT_TRUE (h.presetFile (c.category, c.preset).existsAsFile()) << c.category;
    }
}

TEST (PresetBrowser, ATrashThatCannotBeWrittenShowsTheAlertAndKeepsThePreset)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickStar (h, "Alpha");
    clickPreset (h, "Alpha", juce::ModifierKeys::rightButtonModifier);
    const auto alpha = h.presetFile ("User", "Alpha");

    // A read-only data folder, and a file where the trash folder would go (root ignores the mode).
    const auto data = h.trashFolder().getParentDirectory();
    // Must come before the folder is made read-only, as the blocking file could not be created
    // afterwards.
    h.trashFolder().replaceWithText ("not a folder");
    data.setReadOnly (true);
    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    h.click (h.deleteDialog.getDeleteButton(), { 20.0f, 20.0f });

    // The move fails only after the click, so the alert is waited for.
    EXPECT_TRUE (PresetUiHarness::waitFor ([] { return PresetUiHarness::findAlert() != nullptr; })) << "no alert";
    // The check above does not end the test, so a missing alert skips these lines and the folder
    // is still made writable again below.
    if (auto* alert = PresetUiHarness::findAlert())
    {
        EXPECT_EQ (alert->getName(), "Delete preset");
        EXPECT_TRUE (alertShows (*alert, "Unable to move this preset to the Trash."));
        EXPECT_EQ (alert->getNumButtons(), 1);
    }
    // Lifts the write protection, so that the temporary folder can be changed and cleared again.
    data.setReadOnly (false);
    h.settle();
    // A failed move must leave everything as it was: the file, its row, the manager's three user
    // presets and the star.
    EXPECT_TRUE (alpha.existsAsFile());
    EXPECT_TRUE (h.shownPresets().contains ("Alpha"));
    EXPECT_EQ (h.manager().getPresetsInCategory ("User").size(), 3);
    EXPECT_TRUE (h.browser.getFavourites().isFavourite (alpha));
    EXPECT_FALSE (h.browser.isDeletePending());
}

TEST (PresetBrowser, GeometryAt370By480)
{
    PresetUiHarness h;
    auto& presets = h.browser.getPresetList();
    auto& categories = h.browser.getCategoryList();
    // The columns fill the browser exactly: 137 + 233 is 370 wide, and 44 + 436 is 480 high.
    EXPECT_EQ (categories.getBounds(), juce::Rectangle<int> (0, 44, 137, 436));
    EXPECT_EQ (presets.getBounds(), juce::Rectangle<int> (137, 44, 233, 436));
    for (auto* list : { &presets, &categories })
    {
        EXPECT_EQ (list->getRowHeight(), 33);
        // Integer division: 436 / 33 is 13.2, so 13 whole rows fit and part of another shows.
        EXPECT_EQ (list->getHeight() / list->getRowHeight(), 13);
    }
    struct Area { const char* what; juce::Rectangle<float> seen; float x; };
    // The five icon areas are 32 wide and join without gaps from x 210; the close area ends at 338
    // + 32 = 370, the right edge.
    for (const auto& a : { Area { "close", h.browser.getCloseArea(), 338 }, Area { "delete", h.browser.getDeleteArea(), 306 },
                           Area { "save", h.browser.getSaveArea(), 274 }, Area { "next", h.browser.getNextArea(), 242 },
                           Area { "previous", h.browser.getPreviousArea(), 210 } })
        EXPECT_EQ (a.seen, juce::Rectangle<float> (a.x, 0, 32, 32)) << a.what;

    EXPECT_EQ (h.combo.getPreviousArea(), juce::Rectangle<float> (202, 5, 22, 22));
    // Leaves a gap of 10 units after the previous arrow, which ends at 224; the clicks on the gap
    // in the selector test land there.
    EXPECT_EQ (h.combo.getNextArea(), juce::Rectangle<float> (234, 5, 22, 22));
    EXPECT_EQ (h.combo.getNameFieldWidth(), 197.0f);
}

TEST (PresetBrowser, SnapshotsOfTheOpenBrowserAndTheDeleteDialog)
{
    PresetUiHarness h;
    openBrowserOn (h, "User");
    clickStar (h, "Gamma");
    clickPreset (h, "Beta");
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return isCurrent (h, "User", "Beta"); }));
    h.settle();
    auto image = Snapshot::of (h.getPanel());
    EXPECT_TRUE (Snapshot::write (image, "preset_browser_open"));

    // Selected row in the highlight colour, the browser's own background beside the lists.
    const auto red900 = juce::Colour (0xFF7F1D1D), red950 = juce::Colour (0xFF450A0A);
    // Shifts the row from list to panel coordinates: the browser sits at (150, 8) in the panel and
    // the preset list at (137, 44) in the browser.
    const auto row = h.browser.getPresetList().getRowPosition (h.shownPresets().indexOf ("Beta"), false)
                         .translated (150 + 137, 8 + 44);
    // The margins keep the row's edges and the star out of the count as far as possible. The limit
    // is four pixel rows' worth, so text over the highlight does no harm.
    EXPECT_GT (Snapshot::countNear (image, red900, 4, row.reduced (16, 6)), row.reduced (16, 6).getWidth() * 4) << "the selected row is not highlighted";
    // The area holds 100 x 60 = 6000 pixels, so more than five sixths must be background.
    EXPECT_GT (Snapshot::countNear (image, red950, 4, { 160, 400, 100, 60 }), 5000) << "the browser background is missing";

    h.click (h.browser, h.browser.getDeleteArea().getCentre());
    h.settle();
    EXPECT_TRUE (Snapshot::write (Snapshot::of (h.getPanel()), "preset_delete_dialog_open"));
    h.click (h.deleteDialog.getCancelButton(), { 20.0f, 20.0f });
}

TEST (PresetBrowser, ADeferredLoadWhoseWindowOrFileIsGoneDoesNothing)
{
    struct Case { const char* what; bool deleteWindow, deleteFile; };
    for (const auto& c : { Case { "window closed before the load", true, false }, Case { "file gone before the load", false, true } })
    {
        PresetUiHarness h;
        // A window of the test's own, since it has to be destroyed in the middle of the test while
        // the harness lives on.
        auto window = std::make_unique<corvane::PresetWindow> (h.manager(), h.processor->getFavouritesFile(), h.closer, h.deleteDialog);
        window->setBounds (0, 0, 370, 480);
        window->getCategoryList().selectRow (window->getCategoryModel().getShownCategories().indexOf ("User"));
        auto& list = window->getPresetList();
        // The list creates components just for rows in view, so the bounds and the category must
        // be set first.
        auto* row = list.getComponentForRowNumber (window->getPresetModel().findRow (h.presetFile ("User", "Beta")));
        ASSERT_NE (row, nullptr) << c.what;

        plumora::test::MouseGesture (*row).clickSeries ({ 30.0f, 10.0f }, 1); // posts the load
        if (c.deleteWindow)
            window.reset();
        // The load posted by the click has not run yet, because no messages have been dispatched
        // since; the file vanishes in between.
        if (c.deleteFile)
            h.presetFile ("User", "Beta").deleteFile();
        // Now the posted load runs, and it has to notice that its window or file is gone.
        h.settle();
        EXPECT_TRUE (isCurrent (h, "Factory", "Default Preset")) << c.what << ": loaded " << currentName (h);
    }
}

TEST (PresetBrowser, ALongColumnScrollsToItsSelectionWithASlimThumb)
{
    PresetUiHarness h;
    for (int i = 0; i < 27; ++i) // 30 user presets: more than the 13 rows a column shows
        h.presetFile ("User", "Alpha").copyFileTo (h.presetFile ("User", "Extra " + juce::String (i).paddedLeft ('0', 2)));
    // The copies were made behind the manager's back, so it must scan the folder again before the
    // browser can show them.
    h.manager().rescanAndUpdate();
    h.settle();
    openBrowserOn (h, "User");
    auto& list = h.browser.getPresetList();
    ASSERT_EQ (h.shownPresets().size(), 30);

    struct Case { int row; double position; };
    // The expected position is the row divided by the last row: row 14 of 0 to 29 gives 14 / 29,
    // or about pixel 267 of the 554.
    for (const auto& c : { Case { 29, 1.0 }, Case { 14, 14.0 / 29.0 }, Case { 0, 0.0 } })
    {
        // The second argument tells the list not to scroll by itself, so the new position comes
        // from the resized call that follows.
        list.selectRow (c.row, true);
        h.browser.resized();
        // The view moves in whole pixels of its 30 x 33 - 436 = 554-pixel range.
        EXPECT_NEAR (list.getVerticalPosition(), c.position, 1.0 / 554.0) << "row " << c.row;
    }

    // The thumb: 4 units wide, 10 shorter than JUCE's, in the thumb colour; lighter under the pointer.
    auto& lnf = dynamic_cast<juce::LookAndFeel&> (list.getVerticalScrollBar().getLookAndFeel());
    const juce::Colour thumb (0xFF7F1D1D);
    // Moves each channel a fifth of the way to white: 0x7F (127) becomes 152 and 0x1D (29) becomes
    // 74.
    const auto lightened = juce::Colour ((juce::uint8) (0x7F + 0.2f * (255 - 0x7F)), (juce::uint8) (0x1D + 0.2f * (255 - 0x1D)),
                                         (juce::uint8) (0x1D + 0.2f * (255 - 0x1D)));
    for (const bool over : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics g (image);
        // The bar is 8 wide from x 2, and its thumb is given as 20 to 70. The probes below sit
        // inside the slim thumb, to the right of it, near its shortened end and above it.
        lnf.drawScrollbar (g, list.getVerticalScrollBar(), 2, 0, 8, 100, true, 20, 50, over, false);
        // A distance of up to 2 leaves room for rounding in the colour arithmetic.
        EXPECT_LE (Snapshot::distance (image.getPixelAt (4, 40), over ? lightened : thumb), 2) << "over " << over;
        EXPECT_EQ (image.getPixelAt (7, 40).getAlpha(), 0) << "wider than 4 units";
        EXPECT_EQ (image.getPixelAt (4, 65).getAlpha(), 0) << "not 10 units shorter";
        EXPECT_EQ (image.getPixelAt (4, 10).getAlpha(), 0) << "a track is drawn";
    }
}

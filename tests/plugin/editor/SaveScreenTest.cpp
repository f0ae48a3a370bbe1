// The save screen driven through the window's peer: opened from the browser's save icon, saving
// typed names into "User", cancelling, and its geometry.
#include <gtest/gtest.h>
#include "PresetUiHarness.h"
#include "plugin/ParamIDs.h"
#include "support/Snapshot.h"

using plumora::test::Snapshot;

namespace
{
/** Opens the save screen through the browser's save icon. */
void openSaveScreen (PresetUiHarness& h)
{
    // The browser has to be opened first, because its save icon is the way in that this helper
    // exercises.
    h.click (h.combo, { 100.0f, 16.0f });
    h.click (h.browser, h.browser.getSaveArea().getCentre());
    // A failed assertion in a helper leaves just the helper; the calling test carries on and fails
    // at its own checks.
    ASSERT_FALSE (h.browser.isVisible());
    ASSERT_FALSE (h.closer.isVisible()) << "the catcher goes with the browser";
    ASSERT_TRUE (h.saveScreen.isVisible());
}

/** Replaces the field's text by typing, as a user does: click, select all, type. */
void typeName (PresetUiHarness& h, const juce::String& name)
{
    auto& field = h.saveScreen.getNameField();
    h.click (field, { 20.0f, 10.0f });
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    // Select all plus delete empties the field first, so an empty name can be "typed" too: the
    // text is then already gone.
    h.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    h.key (juce::KeyPress (juce::KeyPress::deleteKey));
    h.type (name);
    ASSERT_EQ (field.getText(), name);
}

juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    // Searches subfolders as well, so a file saved in an unexpected place below the folder still
    // counts.
    return folder.findChildFiles (juce::File::findFiles, true, "*.crv");
}
} // namespace

// The name is offered selected and focused, so the first key typed replaces it.
TEST (SaveScreen, OpensWithTheCurrentPresetsName)
{
    PresetUiHarness h;
    openSaveScreen (h);
    EXPECT_EQ (h.saveScreen.getNameField().getText(), "Default Preset");
    EXPECT_TRUE (h.saveScreen.getNameField().hasKeyboardFocus (false)) << "typing goes to the field at once";
    EXPECT_EQ (h.saveScreen.getNameField().getHighlightedText(), "Default Preset") << "and replaces the offered name";

    // The invalid preset has no file: the field keeps what it holds.
    h.saveScreen.getNameField().setText ("Kept");
    h.saveScreen.show (corvane::PresetManager::Preset());
    EXPECT_EQ (h.saveScreen.getNameField().getText(), "Kept");
}

// Follows a save from the key press to the new file, the current preset and the text shown in the
// combo.
TEST (SaveScreen, ReturnSavesTheTypedNameIntoUserAndMakesItCurrent)
{
    PresetUiHarness h;
    h.processor->getParameterManager().setValue (ParamIDs::push, 37.0f);
    openSaveScreen (h);
    typeName (h, "Delta");
    h.key (juce::KeyPress (juce::KeyPress::returnKey)); // the field tells of Return asynchronously

    const auto delta = h.presetFile ("User", "Delta");
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return delta.existsAsFile(); }));
    EXPECT_FALSE (h.saveScreen.isVisible());
    // Waits instead of checking at once, since the file can exist before the manager has made it
    // current.
    EXPECT_TRUE (PresetUiHarness::waitFor ([&] { return h.manager().getCurrentPreset().file == delta; }));
    EXPECT_EQ (h.combo.getShownText(), "DELTA");
    EXPECT_EQ (h.saveScreen.getNameField().getText(), "Delta") << "a save keeps the text";
}

// Compares the bytes before and after the save and then loads the file again, so both the
// overwriting and the saved content are covered.
TEST (SaveScreen, AnExistingNameIsOverwrittenWithoutAsking)
{
    PresetUiHarness h;
    auto& registry = h.processor->getParameterManager();
    const auto alpha = h.presetFile ("User", "Alpha");
    juce::MemoryBlock before, after;
    alpha.loadFileAsData (before);
    registry.setValue (ParamIDs::push, 81.0f);
    openSaveScreen (h);
    typeName (h, "Alpha");
    h.click (h.saveScreen.getSaveButton(), { 30.0f, 20.0f });
    h.settle();

    EXPECT_FALSE (h.saveScreen.isVisible());
    // Three presets lie in the folder of "Alpha" beforehand; a fourth would mean a new name was
    // made up.
    EXPECT_EQ (presetFilesBelow (alpha.getParentDirectory()).size(), 3) << "a second file was made instead of overwriting";
    alpha.loadFileAsData (after);
    EXPECT_NE (after, before);
    // Moves PUSH away from 81 so that the value checked below can come from nothing but the loaded
    // file.
    registry.setValue (ParamIDs::push, 5.0f);
    h.manager().loadPreset ({ alpha, "User" });
    EXPECT_NEAR (registry.getValue (ParamIDs::push), 81.0f, 0.01f) << "the overwritten preset does not hold the saved PUSH";
}

// Tries Return and the button in turn. The screen has to stay open, and the number of files below
// the base folder must not change.
TEST (SaveScreen, AnEmptyNameDoesNothing)
{
    PresetUiHarness h;
    openSaveScreen (h);
    typeName (h, "");
    const auto files = presetFilesBelow (h.getBase()).size();
    h.key (juce::KeyPress (juce::KeyPress::returnKey));
    h.click (h.saveScreen.getSaveButton(), { 30.0f, 20.0f });
    h.settle();
    EXPECT_TRUE (h.saveScreen.isVisible());
    EXPECT_EQ (presetFilesBelow (h.getBase()).size(), files);
}

TEST (SaveScreen, EscapeAndAPressOutsideThePanelCancelAndClearTheField)
{
    // Pairs one user action with whether it closes the screen. Closing also has to empty the
    // field; a press that does not close keeps the text.
    struct Case { const char* what; std::function<void (PresetUiHarness&)> act; bool closes; };
    const Case cases[] = {
        { "Escape in the field", [] (PresetUiHarness& h) { h.key (juce::KeyPress (juce::KeyPress::escapeKey)); }, true },
        { "Escape on the screen", [] (PresetUiHarness& h) { h.saveScreen.grabKeyboardFocus(); h.key (juce::KeyPress (juce::KeyPress::escapeKey)); }, true },
        { "press on the dimmed area", [] (PresetUiHarness& h) { h.click (h.saveScreen, { 40.0f, 560.0f }); }, true },
        { "CANCEL", [] (PresetUiHarness& h) { h.click (h.saveScreen.getCancelButton(), { 30.0f, 20.0f }); }, true },
        { "press on the panel between its children", [] (PresetUiHarness& h) { h.click (h.saveScreen, { 120.0f, 200.0f }); }, false },
    };
    for (const auto& c : cases)
    {
        // A fresh harness for each case, so a screen closed or a field cleared by one action
        // cannot affect the next.
        PresetUiHarness h;
        openSaveScreen (h);
        typeName (h, "Unsaved");
        const auto files = presetFilesBelow (h.getBase()).size();
        c.act (h);
        h.settle();
        EXPECT_EQ (h.saveScreen.isVisible(), ! c.closes) << c.what;
        EXPECT_EQ (h.saveScreen.getNameField().getText(), c.closes ? "" : "Unsaved") << c.what;
        EXPECT_EQ (presetFilesBelow (h.getBase()).size(), files) << c.what;
    }
}

TEST (SaveScreen, NamesWithPathsStayInsideUser)
{
    PresetUiHarness h;
    // "x" is never saved; its path just serves to find the "User" folder.
    const auto user = h.presetFile ("User", "x").getParentDirectory();
    for (const auto* name : { "../../Escaped", "a/b", "..", "/tmp/Abs" })
    {
        // Files below the base minus those below "User" gives the number outside. Saves from
        // earlier names raise both counts alike, so the difference stays the same as long as
        // nothing escapes.
        const auto outside = presetFilesBelow (h.getBase()).size() - presetFilesBelow (user).size();
        openSaveScreen (h);
        typeName (h, name);
        h.key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return ! h.saveScreen.isVisible(); })) << name;
        h.settle();
        EXPECT_EQ (presetFilesBelow (h.getBase()).size() - presetFilesBelow (user).size(), outside) << name << " was saved outside User";
        EXPECT_TRUE (h.manager().getCurrentPreset().file.isAChildOf (user)) << name << " saved as " << h.manager().getCurrentPreset().file.getFullPathName();
    }
}

// Focus hides the placeholder even when the field is empty, so the focus has to be moved to the
// screen before it may appear.
TEST (SaveScreen, ThePlaceholderShowsOnlyWhileEmptyAndUnfocused)
{
    PresetUiHarness h;
    openSaveScreen (h);
    auto& field = h.saveScreen.getNameField();
    EXPECT_EQ (field.getPlaceholder(), "PRESET NAME");
    EXPECT_FALSE (field.showsPlaceholder()) << "shown over a name";
    h.key (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return ! h.saveScreen.isVisible(); }));
    openSaveScreen (h); // the current preset's name comes back
    typeName (h, "");
    EXPECT_FALSE (field.showsPlaceholder()) << "shown while the field has the focus";
    h.saveScreen.grabKeyboardFocus();
    EXPECT_TRUE (field.showsPlaceholder());
}

TEST (SaveScreen, PanelGeometryAt600By600)
{
    PresetUiHarness h;
    // The panel is centred: (600 - 400) / 2 = 100 and (600 - 240.625) / 2 = 179.6875. Child bounds
    // add this origin to the scaled design, so the field's left edge is 100 + 38 * 0.78125 =
    // 129.69, rounded to 130.
    EXPECT_EQ (h.saveScreen.getPanelArea(), juce::Rectangle<float> (100.0f, 179.6875f, 400.0f, 240.625f));
    // Design (38, 168, 438, 38) and so on, scaled by 0.78125 and rounded.
    EXPECT_EQ (h.saveScreen.getNameField().getBounds(), juce::Rectangle<int> (130, 311, 342, 30));
    EXPECT_EQ (h.saveScreen.getCancelButton().getBounds(), juce::Rectangle<int> (130, 353, 166, 42));
    EXPECT_EQ (h.saveScreen.getSaveButton().getBounds(), juce::Rectangle<int> (308, 353, 164, 42));
    // The delete dialog's button shares this place, so a change to one layout has to be made in
    // the other.
    EXPECT_EQ (h.deleteDialog.getDeleteButton().getBounds(), h.saveScreen.getSaveButton().getBounds());
    EXPECT_EQ (h.saveScreen.getNameField().getLeftIndent(), 11);

    h.saveScreen.setBounds (0, 0, 0, 0); // an empty screen has a zero panel and paints nothing
    EXPECT_EQ (h.saveScreen.getPanelArea().getWidth(), 0.0f);
}

TEST (SaveScreen, Snapshot)
{
    PresetUiHarness h;
    openSaveScreen (h);
    typeName (h, "My Master");
    // Takes the focus off the field, so the picture shows it in its unfocused state.
    h.saveScreen.grabKeyboardFocus();
    h.settle();
    const auto image = Snapshot::of (h.getPanel());
    EXPECT_TRUE (Snapshot::write (image, "preset_save_screen_open"));
    // The panel's red-950 fill and the dimmed window around it.
    EXPECT_GT (Snapshot::countNear (image, juce::Colour (0xFF450A0A), 4, { 110, 190, 380, 40 }), 3000);
    const auto dimmed = juce::Colour (0xFFDC2626).overlaidWith (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xB8)));
    // The area starts at y 450, below the panel's end at about 420. It holds 60000 pixels, of
    // which more than 50000 have to be the dimmed colour.
    EXPECT_GT (Snapshot::countNear (image, dimmed, 4, { 0, 450, 600, 100 }), 50000);
}

/*
 * Builds a working preset setup for tests and reads back what it shows. A folder tree is copied
 * first, a processor is built on it, and the combo and browser, which share its preset manager,
 * are placed with the other screens on one desktop window. Tests send clicks and keys to that
 * window, call settle or waitFor so that queued work runs, and then ask the browser's lists and
 * models what is shown or selected.
 */
#include "PresetUiHarness.h"
#include "support/MessagePump.h"
#include <cstdlib>

namespace
{
const juce::File factoryFolder { PLUMORA_FACTORY_PRESETS };

} // namespace

corvane::PresetFolders PresetUiHarness::makePresetTree (const juce::File& base)
{
    const auto folders = corvane::PresetFolders::below (base, "Plumora");
    const auto root = folders.presetRoot;
    // The directory has to exist before the copy, since copyFileTo does not create parent folders.
    root.getChildFile ("Factory").createDirectory();
    for (const auto& f : factoryFolder.findChildFiles (juce::File::findFiles, false, "*.crv"))
        f.copyFileTo (root.getChildFile ("Factory").getChildFile (f.getFileName()));
    const std::pair<const char*, const char*> copies[] = {
        { "User/Alpha.crv", "Warm Glue.crv" }, { "User/Beta.crv", "Loud Master.crv" },
        { "User/Gamma.crv", "Wide and Open.crv" }, { "Mastering/Loud.crv", "Broadcast Safe.crv" } };
    for (const auto& [target, source] : copies)
    {
        root.getChildFile (target).getParentDirectory().createDirectory();
        factoryFolder.getChildFile (source).copyFileTo (root.getChildFile (target));
    }
    return folders;
}

// Members are built in declaration order, so the preset tree is on disk before the processor
// starts, and the old XDG_DATA_HOME is saved before the body replaces it. The combo is handed the
// browser before that is constructed, so its constructor may keep the reference but not use the
// object.
PresetUiHarness::PresetUiHarness()
    : savedDataHome (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})),
      processor (std::make_unique<CorvaneAudioProcessor> (makePresetTree (base.get()))),
      combo (processor->getPresetManager(), browser, closer),
      browser (processor->getPresetManager(), processor->getFavouritesFile(), closer, deleteDialog),
      saveScreen (*processor)
{
    ::setenv ("XDG_DATA_HOME", base.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds (0, 0, 600, 600);
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);

    // Bounds and z-order as the editor sets them.
    panel.addAndMakeVisible (combo);
    combo.setBounds (219, 8, 293, 32);
    // Later children lie in front. The browser is above the closer, so a press inside it does not
    // count as an outside click, and the two full-size screens are above both. addChildComponent
    // leaves all four hidden for now.
    for (auto* whole : { static_cast<juce::Component*> (&closer), static_cast<juce::Component*> (&browser), static_cast<juce::Component*> (&deleteDialog),
                         static_cast<juce::Component*> (&saveScreen) })
        panel.addChildComponent (*whole);
    closer.setBounds (panel.getLocalBounds());
    browser.setBounds (150, 8, 370, 480);
    deleteDialog.setBounds (panel.getLocalBounds());
    saveScreen.setBounds (panel.getLocalBounds());
    closer.onClose = [this] { browser.setVisible (false); };
    browser.onSaveRequest = [this] { saveScreen.show (manager().getCurrentPreset()); };

    // The real pointer is left alone (other programs on the display may be hovering with it); the
    // pointing harnesses keep it right of x = 640, clear of this window.
    settle();
}

PresetUiHarness::~PresetUiHarness()
{
    // Dismisses alerts that a test left open. Taking each off the desktop keeps findAlert from
    // returning it again, which lets the loop end, and settle runs what exitModalState has queued.
    while (auto* alert = findAlert())
    {
        alert->exitModalState (0);
        alert->removeFromDesktop();
        settle();
    }
    panel.removeFromDesktop();
    panel.setLookAndFeel (nullptr);
    ::setenv ("XDG_DATA_HOME", savedDataHome.toRawUTF8(), 1);
}

juce::AlertWindow* PresetUiHarness::findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

juce::File PresetUiHarness::presetFile (const juce::String& category, const juce::String& name) const
{
    return base.getChildFile ("data/Corvane Audio/presets/Plumora").getChildFile (category).getChildFile (name + ".crv");
}

bool PresetUiHarness::waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    return plumora::test::pumpMessagesUntil (condition, timeoutMs);
}

// Four rounds cover a chain of four: a task queued before the call runs in round 1, a task it
// posts in round 2, and so on to round 4.
void PresetUiHarness::settle()
{
    // The queue is delivered in order: once a marker posted now has run, everything posted before
    // it has too. Tasks post further tasks (a load posts the catalogue refresh), hence a few rounds.
    for (int round = 0; round < 4; ++round)
    {
        // Shared, because the callback may still be queued if waitFor times out; the flag then
        // outlives this round.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        waitFor ([delivered] { return *delivered; });
    }
}

juce::Point<float> PresetUiHarness::rowCentre (juce::ListBox& list, int row)
{
    const auto area = list.getRowPosition (row, true);
    return area.getCentre().toFloat();
}

juce::Point<float> PresetUiHarness::starCentre (int row)
{
    auto& list = browser.getPresetList();
    // A row that has no such component gives the point (0, 0).
    auto* comp = dynamic_cast<corvane::PresetWindow::PresetModel::PresetListComp*> (list.getComponentForRowNumber (row));
    if (comp == nullptr)
        return {};
    return list.getLocalPoint (comp, comp->getStarArea().getCentre());
}

juce::StringArray PresetUiHarness::shownPresets()
{
    juce::StringArray names;
    for (const auto& p : browser.getPresetModel().getPresets())
        names.add (p.name.toString());
    return names;
}

juce::String PresetUiHarness::selectedCategory()
{
    const int row = browser.getCategoryList().getSelectedRow();
    return browser.getCategoryModel().getShownCategories()[row];
}

juce::String PresetUiHarness::selectedPreset()
{
    const int row = browser.getPresetList().getSelectedRow();
    const auto& presets = browser.getPresetModel().getPresets();
    // getReference needs a valid index, so the -1 that stands for no selection has to be caught
    // first.
    return juce::isPositiveAndBelow (row, presets.size()) ? presets.getReference (row).name.toString() : juce::String();
}

void PresetUiHarness::showCategory (const juce::String& category)
{
    auto& list = browser.getCategoryList();
    // Goes through a click in the window, so the list reacts as it does for a user. The category
    // must be among the shown ones, because its index picks the row.
    click (list, rowCentre (list, browser.getCategoryModel().getShownCategories().indexOf (category)));
}

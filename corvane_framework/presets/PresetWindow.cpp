/*
 * Runs the preset browser: a category column beside a preset column, under a title row whose
 * buttons are painted rectangles tested for hits in the mouse handlers. The manager reports
 * changes through presetChanged and presetListChanged, which bring the two list models up to date
 * and, for a new current preset, restore the selection. The preset model gets its category before
 * presetList.updateContent, and a preset row is selected only after that. Deletion runs through
 * the dialog's callbacks, with deletePending blocking a second request and
 * keepCategoryOnNextChange holding the column still while the manager moves to another preset.
 */
#include "PresetWindow.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include "corvane_framework/platform/Trash.h"
#include <CorvaneData.h>

namespace corvane
{
namespace
{
// Returns null when the data cannot be read as an image; paint then leaves that icon out.
std::unique_ptr<juce::Drawable> makeIcon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}

// Ignores case, so two spellings of one path match on file systems that do not tell them apart.
bool samePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

/** The row of list under a point of the window, or -1 outside the list or below its last row. */
int rowAt (const juce::ListBox& list, const juce::Component& window, juce::Point<float> windowPoint)
{
    const auto local = list.getLocalPoint (&window, windowPoint).toInt();
    // Needed because a scrolled ListBox would map a point above its top edge to a row that is
    // scrolled out of view.
    if (! list.getLocalBounds().contains (local))
        return -1;
    return list.getRowContainingPosition (local.x, local.y);
}
} // namespace

PresetWindow::PresetWindow (PresetManager& m, const juce::File& favouritesFile, juce::Component& c, DeletePresetDialog& d)
    : manager (m), closer (c), deleteDialog (d), font (OpenSansBold.withPointHeight (11.0f)),
      closeIcon (makeIcon (CorvaneData::preset_close_icon_svg, CorvaneData::preset_close_icon_svgSize)),
      saveIcon (makeIcon (CorvaneData::preset_save_icon_svg, CorvaneData::preset_save_icon_svgSize)),
      nextIcon (makeIcon (CorvaneData::preset_next_icon_svg, CorvaneData::preset_next_icon_svgSize)),
      previousIcon (makeIcon (CorvaneData::preset_prev_icon_svg, CorvaneData::preset_prev_icon_svgSize)),
      favourites (favouritesFile),
      presetModel (m, favourites),
      categoryModel (m, presetList, presetModel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The update is asynchronous, so the list is rebuilt after the callback that changed the
    // favourites has returned, and several changes in a row lead to one rebuild.
    presetModel.onFavouritesChanged = [this] { triggerAsyncUpdate(); };
    presetModel.onSelectionChanged = [this] { repaint(); };

    presetList.setModel (&presetModel);
    categoryList.setModel (&categoryModel);
    for (auto* list : { &presetList, &categoryList })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha (static_cast<juce::uint8> (0)));
        addAndMakeVisible (*list);
        // With true, events on the rows inside the lists reach this window too, which is why the
        // mouse handlers first convert positions to window coordinates.
        list->addMouseListener (this, true);
    }
    presetList.getVerticalScrollBar().setLookAndFeel (&scrollbarLnf);

    manager.addListener (this);
    presetChanged (manager.getCurrentPreset());
    presetListChanged();
    // Selects the category and the row again now that presetListChanged has refreshed both lists.
    presetChanged (manager.getCurrentPreset());
}

PresetWindow::~PresetWindow()
{
    // An update still queued must not run on a destroyed window, and the manager, held by
    // reference, must not keep a pointer to it.
    cancelPendingUpdate();
    manager.removeListener (this);
    for (auto* list : { &presetList, &categoryList })
        list->removeMouseListener (this);
    // The scroll bar must let go of scrollbarLnf before that member is destroyed.
    presetList.getVerticalScrollBar().setLookAndFeel (nullptr);
}

//==============================================================================
void PresetWindow::presetChanged (const PresetManager::Preset& p)
{
    // The column is re-read first: the manager tells of a new current preset before it tells of
    // the catalogue change that may have brought its category.
    const auto& shown = categoryModel.getShownCategories();
    const int s = categoryList.getSelectedRow();
    // The selection is kept as a copied name, not a row, because the re-read below can shift rows:
    // if a category appears above selected row 3, the same name is then found at row 4.
    const auto selectedCategory = juce::isPositiveAndBelow (s, shown.size()) ? shown[s] : juce::String();
    categoryModel.presetListChanged();
    const auto& categories = categoryModel.getShownCategories();
    if (categories.isEmpty())
        return;

    const bool hasSelection = categories.contains (selectedCategory);
    const auto showCategory = [this, &categories] (const juce::String& c)
    {
        // The list must learn its new row count before selectRow, which ignores rows beyond the
        // count it knows. The true argument stops it from scrolling. The category is also set
        // directly, since selecting a row that is already selected does not notify the list's
        // model.
        categoryList.updateContent();
        categoryList.selectRow (categories.indexOf (c), true);
        presetModel.setCategory (c);
        presetList.updateContent();
    };

    // This flag works once: deleteConfirmed sets it when the current preset is being deleted, so
    // the user stays in the category being viewed. If that category has gone too, the normal
    // choice below applies.
    if (keepCategoryOnNextChange)
    {
        keepCategoryOnNextChange = false;
        if (hasSelection)
        {
            showCategory (selectedCategory);
            presetList.deselectAllRows();
            categoryList.repaint();
            repaint();
            return;
        }
    }

    juce::String c;
    // A preset without a file keeps the selected category, and Favourites stays open whichever
    // preset is loaded. Otherwise the preset's own category is looked up without regard to case,
    // with the first row as the fallback.
    if (p.file.getFullPathName().isEmpty() && hasSelection)
        c = selectedCategory;
    else if (selectedCategory == FavouritesCat.toString())
        c = selectedCategory;
    else
    {
        c = categories[0];
        for (const auto& category : categories)
            if (category.equalsIgnoreCase (p.category.toString()))
            {
                c = category;
                break;
            }
    }

    showCategory (c);
    // The preset can be absent from the shown category, for example when Favourites is open and
    // the preset is not a favourite; then no row stays selected.
    const int row = presetModel.findRow (p.file);
    if (row >= 0)
        presetList.selectRow (row, true);
    else
    {
        presetList.deselectAllRows();
        categoryList.repaint();
    }
    repaint();
}

void PresetWindow::presetListChanged()
{
    presetModel.setCategory (presetModel.getCategory());
    categoryList.updateContent();
    presetList.updateContent();
    categoryList.repaint();
    presetList.repaint();
    repaint();
}

void PresetWindow::handleAsyncUpdate()
{
    presetModel.setCategory (presetModel.getCategory());
    presetList.updateContent();
    // Selection is stored by row number, so it is looked up again by file after the rows may have
    // moved.
    selectCurrentPresetRow();
    presetList.repaint();
    repaint();
}

void PresetWindow::selectCurrentPresetRow()
{
    const int row = presetModel.findRow (manager.getCurrentPreset().file);
    if (row >= 0)
        presetList.selectRow (row, true);
    else
        presetList.deselectAllRows();
}

void PresetWindow::visibilityChanged()
{
    // The catcher lives exactly as long as the open browser, however the browser is closed.
    closer.setVisible (isVisible());
    if (! isVisible())
        return;
    // Favourites are read again at each opening, before the model builds its rows from them.
    favourites.reload();
    presetModel.setCategory (presetModel.getCategory());
    presetList.updateContent();
    presetList.repaint();
}

//==============================================================================
std::optional<PresetManager::Preset> PresetWindow::getSelectedUserPreset() const
{
    const auto& category = presetModel.getCategory();
    // Favourites can also hold presets that are not the user's, so the category alone is not
    // enough and isUserPreset decides below. With no selection the row is -1, which the range
    // check rejects.
    if (category != PresetManager::UserCat && category != FavouritesCat)
        return std::nullopt;
    const int row = presetList.getSelectedRow();
    const auto& presets = presetModel.getPresets();
    if (! juce::isPositiveAndBelow (row, presets.size()) || ! manager.isUserPreset (presets.getReference (row)))
        return std::nullopt;
    return presets.getReference (row);
}

void PresetWindow::confirmDeleteSelectedPreset()
{
    const auto selected = getSelectedUserPreset();
    if (deletePending || ! selected.has_value())
        return;

    // A copy, because the selection may change while the dialog is open; the preset deleted is the
    // one the dialog named.
    const auto q = *selected;
    deletePending = true;
    // The callbacks stay in the dialog, which this window does not own, so they check that the
    // window still exists.
    juce::Component::SafePointer<PresetWindow> weakWindow (this);
    deleteDialog.onConfirm = [weakWindow, q]
    {
        if (weakWindow != nullptr)
            weakWindow->deleteConfirmed (q);
    };
    deleteDialog.onCancel = [weakWindow]
    {
        if (weakWindow != nullptr)
            weakWindow->deletePending = false;
    };
    deleteDialog.setPresetName (q.name.toString());
    deleteDialog.setVisible (true);
    deleteDialog.toFront (false);
    // JUCE expects a component to be on screen when it takes the keyboard focus.
    if (deleteDialog.isShowing())
        deleteDialog.grabKeyboardFocus();
}

void PresetWindow::deleteConfirmed (const PresetManager::Preset& q)
{
    // Cleared before any return, so that a refused or failed deletion does not block the next one.
    deletePending = false;
    keepCategoryOnNextChange = false;
    // A file that is already gone counts as deleted; one that exists must still be a user preset.
    const bool exists = q.file.exists();
    if (exists && ! manager.isUserPreset (q))
        return;

    // Must be set before rescanAndUpdate, which moves a vanished current preset to its match and
    // so leads to presetChanged.
    keepCategoryOnNextChange = samePath (q.file, manager.getCurrentPreset().file);
    if (exists && ! Trash::forCurrentUser().moveToTrash (q.file))
    {
        // The current preset has not changed, so a flag left set would wrongly hold the category
        // at some later change.
        keepCategoryOnNextChange = false;
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Delete preset",
                                                "Unable to move this preset to the Trash.", "OK", this);
        return;
    }

    manager.rescanAndUpdate();
    favourites.remove (q.file);
    // Without this, the selection would pass to whichever preset moves up into the deleted one's
    // row.
    presetList.deselectAllRows();
    presetListChanged();
    repaint();
}

//==============================================================================
void PresetWindow::resized()
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const float titleHeight = juce::jmin (h, 32.0f);
    auto titleRow = juce::Rectangle<float> (0.0f, 0.0f, w, titleHeight);
    // Cut from the right edge inwards: at width 400, close covers 368 to 400, delete 336 to 368,
    // and previous ends up at 240 to 272. In a narrow window the later areas shrink, down to zero
    // width.
    for (auto* area : { &closeArea, &deleteArea, &saveArea, &nextArea, &previousArea })
        *area = titleRow.removeFromRight (juce::jmin (32.0f, titleRow.getWidth()));

    const int t = static_cast<int> (titleHeight);
    const int categoryWidth = juce::jmin (juce::roundToInt (w * categoryWidthShare), getWidth());
    const int listHeight = juce::jmax (getHeight() - t - 12, 0);
    categoryList.setBounds (0, t + 12, categoryWidth, listHeight);
    presetList.setBounds (categoryWidth, t + 12, getWidth() - categoryWidth, listHeight);
    // At height 300 the lists get 300 - 32 - 12 = 256 pixels, shared among rowsPerList rows. The
    // minimum of 1 covers a window too low to leave any list height.
    for (auto* list : { &categoryList, &presetList })
        list->setRowHeight (juce::jmax (1, listHeight / rowsPerList));

    const int r = presetList.getLastRowSelected();
    const int n = presetModel.getNumRows();
    // Scrolls in proportion to the selected row: row 5 of 11 gives 5 / 10 = 0.5, the middle.
    // Requiring two rows avoids dividing by zero.
    if (presetList.isRowSelected (r) && n >= 2)
        presetList.setVerticalPosition (juce::jmin (1.0, r / static_cast<double> (n - 1)));
    else
        presetList.setVerticalPosition (0.0);
}

juce::Colour PresetWindow::getDeleteIconColour() const
{
    const auto colour = findColour (presetIconColourId, true);
    // A faded icon shows that a click would do nothing, as confirmDeleteSelectedPreset makes the
    // same check.
    if (! getSelectedUserPreset().has_value())
        return colour.withMultipliedAlpha (0.25f);
    return colour.withMultipliedAlpha (deleteHover ? 0.8f : 1.0f);
}

void PresetWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float titleHeight = closeArea.getHeight();
    g.setColour (findColour (presetWindowBackgroundColourId, true));
    g.fillRoundedRectangle (bounds, 5.0f);

    g.setColour (findColour (presetWindowDividerColourId, true));
    g.fillRect (0.0f, titleHeight, bounds.getWidth(), 1.0f);
    g.fillRect (static_cast<float> (categoryList.getRight()), titleHeight, 1.0f, bounds.getHeight() - titleHeight);

    g.setColour (findColour (presetWindowTitleColourId, true));
    g.setFont (font);
    g.drawFittedText ("PRESETS", 12, 0, getWidth() - 12, static_cast<int> (titleHeight), juce::Justification::centredLeft, 1);

    const auto iconColour = findColour (presetIconColourId, true);
    const auto draw = [&g, iconColour] (const juce::Drawable* icon, juce::Rectangle<float> area, bool hovered, float inset)
    {
        if (icon == nullptr)
            return;
        // Works on a copy because replaceColour changes the drawable: once its white was replaced,
        // a later paint would find no white left to tint.
        auto tinted = icon->createCopy();
        tinted->replaceColour (juce::Colours::white, iconColour.withMultipliedAlpha (hovered ? 0.8f : 1.0f));
        tinted->drawWithin (g, area.reduced (inset), juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::centred, 1.0f);
    };
    draw (closeIcon.get(), closeArea, closeHover, 9.0f);
    draw (saveIcon.get(), saveArea, saveHover, 8.0f);
    draw (nextIcon.get(), nextArea, nextHover, 12.5f);
    draw (previousIcon.get(), previousArea, previousHover, 12.5f);

    // The delete icon is drawn in code on a 28-unit design square.
    juce::Path bin;
    bin.startNewSubPath (2, 6);
    bin.lineTo (26, 6);
    bin.startNewSubPath (10, 2);
    bin.lineTo (18, 2);
    bin.addRoundedRectangle (5.0f, 10.0f, 18.0f, 18.0f, 2.0f);
    bin.startNewSubPath (11, 14);
    bin.lineTo (11, 23);
    bin.startNewSubPath (17, 14);
    bin.lineTo (17, 23);
    // For a 32-pixel area, 32 - 8 - 4.4 leaves 19.6, so s is 0.7. The transform scales first and
    // then moves design point (14, 14) to the centre, which is raised by 2 pixels.
    const auto inner = deleteArea.reduced (4.0f).reduced (2.2f);
    const float s = juce::jmin (inner.getWidth(), inner.getHeight()) / 28.0f;
    const auto centre = deleteArea.getCentre().translated (0.0f, -2.0f);
    bin.applyTransform (juce::AffineTransform::scale (s).translated (centre.x - 14.0f * s, centre.y - 14.0f * s));
    g.setColour (getDeleteIconColour());
    g.strokePath (bin, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Set at each paint, so the thumbs follow a changed look-and-feel colour.
    const auto thumb = findColour (presetScrollbarThumbColourId, true);
    for (auto* list : { &presetList, &categoryList })
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
}

//==============================================================================
bool PresetWindow::setHover (bool& flag, bool value)
{
    const bool changed = flag != value;
    flag = value;
    return changed;
}

void PresetWindow::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).position;
    bool changed = setHover (closeHover, closeArea.contains (p));
    // setHover stands before the || so that it always runs; the other way round, an earlier change
    // would skip it and leave this flag stale.
    changed = setHover (deleteHover, deleteArea.contains (p)) || changed;
    changed = setHover (saveHover, saveArea.contains (p)) || changed;
    changed = setHover (nextHover, nextArea.contains (p)) || changed;
    changed = setHover (previousHover, previousArea.contains (p)) || changed;
    if (changed)
        repaint();

    categoryModel.hoverRow = rowAt (categoryList, *this, p);
    categoryList.repaint();
    presetList.repaint();
}

void PresetWindow::mouseExit (const juce::MouseEvent&)
{
    // Leaving a list or one of its rows also arrives here; the next mouseMove works out the hover
    // state again.
    categoryModel.hoverRow = -1;
    deleteHover = false;
    categoryList.repaint();
    repaint();
}

void PresetWindow::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).position;
    if (closeArea.contains (p))
    {
        setVisible (false);
        return;
    }
    if (deleteArea.contains (p))
    {
        confirmDeleteSelectedPreset();
        return;
    }
    if (saveArea.contains (p))
    {
        // Hiding first means visibilityChanged has already hidden the closer component when the
        // save callback runs.
        setVisible (false);
        if (onSaveRequest)
            onSaveRequest();
        return;
    }
    if (nextArea.contains (p) || previousArea.contains (p))
    {
        manager.incrementPreset (nextArea.contains (p));
        return;
    }

    const int presetRow = rowAt (presetList, *this, p);
    // A row with no component gives null, which dynamic_cast passes on, so the click is then
    // treated as an ordinary one.
    if (presetRow >= 0)
        if (auto* row = dynamic_cast<PresetModel::PresetListComp*> (presetList.getComponentForRowNumber (presetRow)))
            if (row->getStarArea().contains (row->getLocalPoint (this, p)))
                return; // the star does not select

    const int categoryRow = rowAt (categoryList, *this, p);
    if (categoryRow >= 0)
    {
        categoryList.selectRow (categoryRow, true);
        categoryList.repaint();
        repaint();
        return;
    }

    if (presetRow >= 0)
    {
        presetList.selectRow (presetRow, true);
        presetList.repaint();
        // A double click arrives as two presses: the first selects the row, the second closes the
        // browser.
        if (e.getNumberOfClicks() >= 2)
            setVisible (false);
    }
    repaint();
}
} // namespace corvane

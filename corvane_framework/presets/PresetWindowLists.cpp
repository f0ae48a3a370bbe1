// The browser's two columns, their rows and the preset column's scrollbar.
#include "PresetWindow.h"
#include "corvane_framework/lookandfeel/ColourIds.h"
#include "corvane_framework/lookandfeel/Fonts.h"

namespace corvane
{
namespace
{
// Compares path text only and never touches the disk. Two empty Files count as equal, since both
// paths are empty.
bool samePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

// Shared by the highlight and the star so that they line up. A 220 by 28 row gives a box at (12,
// 2) of 196 by 24.
juce::Rectangle<float> innerBox (const juce::Component& row)
{
    return { 12.0f, 2.0f, static_cast<float> (row.getWidth()) - 24.0f, static_cast<float> (row.getHeight()) - 4.0f };
}
} // namespace

//==============================================================================
PresetWindow::PresetModel::PresetModel (PresetManager& m, Favourites& f)
    : category (m.getCurrentPreset().category), manager (m), favourites (f)
{
    // The category comes from the parameter m because the member manager is declared after it and
    // is not yet bound at that point. This call then fills the rows for that category.
    setCategory (category);
    manager.addListener (this);
    presetChanged (manager.getCurrentPreset());
}

PresetWindow::PresetModel::~PresetModel()
{
    manager.removeListener (this);
}

void PresetWindow::PresetModel::setCategory (const juce::Identifier& newCategory)
{
    // newCategory may refer to this very member, as when presetListChanged passes it to refill the
    // rows; the self-assignment leaves it unchanged.
    category = newCategory;
    // The rows are a snapshot, and the ListBox is not told about the change: callers must follow
    // with updateContent, as CategoryModel::selectedRowsChanged does.
    presets = category == FavouritesCat ? favourites.getFavouritePresets (manager) : manager.getPresetsInCategory (category);
}

int PresetWindow::PresetModel::findRow (const juce::File& file) const
{
    for (int row = 0; row < presets.size(); ++row)
        if (samePath (presets.getReference (row).file, file))
            return row;
    return -1;
}

juce::Component* PresetWindow::PresetModel::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    // A ListBox also asks about rows past the end, for example after the list has shrunk. It hands
    // over ownership of the existing component, so that must be deleted here before returning
    // null.
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        delete existing;
        return nullptr;
    }
    // Reusing the component keeps it alive through a refresh that comes during a press, so a star
    // press still gets its mouseUp.
    if (auto* comp = dynamic_cast<PresetListComp*> (existing))
    {
        comp->setPreset (presets.getReference (row), isSelected);
        return comp;
    }
    delete existing;
    // The list takes ownership of the new row. The callback is copied now, so assigning
    // onFavouritesChanged later does not reach rows that already exist.
    return new PresetListComp (presets.getReference (row), manager, favourites, onFavouritesChanged, isSelected);
}

void PresetWindow::PresetModel::selectedRowsChanged (int)
{
    // Deselection arrives here too. The row index is dropped, so the handler has to ask the list
    // what is selected.
    if (onSelectionChanged)
        onSelectionChanged();
}

//==============================================================================
PresetWindow::PresetModel::PresetListComp::PresetListComp (const PresetManager::Preset& p, PresetManager& m, Favourites& f,
                                                           std::function<void()> onChanged, bool isSelectedRow)
    : preset (p), manager (m), favourites (f), onFavouritesChanged (std::move (onChanged)), selected (isSelectedRow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PresetWindow::PresetModel::PresetListComp::setPreset (const PresetManager::Preset& p, bool isSelectedRow)
{
    preset = p;
    // The row may now show another preset, so hover waits for the next mouseMove. starPressed is
    // left alone, so a refresh between press and release does not cancel the toggle.
    starHover = false;
    selected = isSelectedRow;
    repaint();
}

juce::Rectangle<float> PresetWindow::PresetModel::PresetListComp::getStarArea() const
{
    // removeFromRight returns the strip it cuts off. In a 220 wide row the inner box spans 12 to
    // 208 and the star area 178 to 208.
    auto inner = innerBox (*this);
    return inner.removeFromRight (juce::jmin (inner.getWidth(), 30.0f));
}

void PresetWindow::PresetModel::PresetListComp::paint (juce::Graphics& g)
{
    const auto inner = innerBox (*this);
    if (selected || isMouseOver (true))
    {
        g.setColour (findColour (presetRowHighlightColourId, true));
        g.fillRoundedRectangle (inner, 8.0f);
    }

    g.setColour (findColour (selected ? presetTextSelectedColourId : presetTextColourId, true));
    g.setFont (GeneralSansRegular.withPointHeight (11.0f));
    // The text stops 2 units short of the star area: in a 220 wide row it runs from 24 to 176 and
    // the star starts at 178. jmax keeps the width from going negative in narrow rows.
    g.drawFittedText (preset.name.toString(), 24, 2, juce::jmax (getWidth() - 68, 0), getHeight() - 4,
                      juce::Justification::centredLeft, 1);

    const auto star = getStarArea();
    const float innerHeight = inner.getHeight();
    // The star grows with the row up to a radius of 7.5: an inner height of 20 gives 6.4 and 2.88,
    // while 24 would give 7.68 and is capped.
    const float outer = juce::jmin (0.32f * innerHeight, 7.5f), innerRadius = 0.45f * outer;
    const juce::Point<float> centre (star.getCentreX(), 2.0f + innerHeight * 0.5f);
    juce::Path shape;
    // Ten vertices 36 degrees apart, clockwise from the top, alternate between the outer and inner
    // radius and so make five points. The cosine is subtracted because y grows downwards.
    for (int i = 0; i < 10; ++i)
    {
        const float angle = juce::degreesToRadians (36.0f * static_cast<float> (i));
        const float r = i % 2 == 0 ? outer : innerRadius;
        const juce::Point<float> vertex (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle));
        if (i == 0)
            shape.startNewSubPath (vertex);
        else
            shape.lineTo (vertex);
    }
    shape.closeSubPath();

    // The state is looked up on each paint, so a repaint is enough to show a toggle.
    auto colourId = favourites.isFavourite (preset.file) ? favouriteOnColourId : favouriteOffColourId;
    if (starHover)
    {
        // The cast selects the 0 to 255 overload of withAlpha: 0x1A is 26, about 10 % opacity.
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (0x1A)));
        g.fillEllipse (star.getX() + 3.0f, 4.0f, star.getWidth() - 6.0f, innerHeight - 4.0f);
        colourId = favouriteHoverColourId;
    }
    g.setColour (findColour (colourId, true));
    g.fillPath (shape);
}

void PresetWindow::PresetModel::PresetListComp::mouseMove (const juce::MouseEvent& e)
{
    const bool over = getStarArea().contains (e.position);
    // Moves arrive continuously, so the row repaints only when the pointer crosses the star's
    // edge.
    if (over != starHover)
    {
        starHover = over;
        repaint();
    }
}

void PresetWindow::PresetModel::PresetListComp::mouseExit (const juce::MouseEvent&)
{
    starHover = false;
    repaint();
}

void PresetWindow::PresetModel::PresetListComp::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press with another button or beside the star cannot leave an earlier
    // star press armed.
    starPressed = false;
    if (! e.mods.isLeftButtonDown())
        return;
    if (getStarArea().contains (e.position))
    {
        starPressed = true;
        return;
    }

    // Loaded later, so this press (and the browser's handling of it) is over before the state and
    // the lists change; the browser may be gone by then, and the file too.
    if (auto* window = findParentComponentOfClass<PresetWindow>())
    {
        // The preset is captured by value because this row may be reused or deleted before the
        // call runs. The window is checked before m is used, and a preset without a file is
        // skipped.
        juce::Component::SafePointer<PresetWindow> weakWindow (window);
        juce::MessageManager::callAsync ([weakWindow, p = preset, &m = manager]
        {
            if (weakWindow == nullptr || p.file.getFullPathName().isEmpty() || ! p.file.existsAsFile())
                return;
            m.loadPreset (p);
        });
    }
}

void PresetWindow::PresetModel::PresetListComp::mouseUp (const juce::MouseEvent& e)
{
    // Read before the flag is cleared. Releasing outside the star abandons the toggle.
    const bool toggle = starPressed && getStarArea().contains (e.position);
    starPressed = false;
    if (! toggle)
        return;
    favourites.toggle (preset.file);
    repaint();
    // Comes last: a handler that rebuilt the list at once could delete this row inside its own
    // mouseUp, which is why the refresh has to be deferred.
    if (onFavouritesChanged)
        onFavouritesChanged();
}

//==============================================================================
PresetWindow::CategoryModel::CategoryModel (PresetManager& m, juce::ListBox& list, PresetModel& model)
    : manager (m), presetList (list), presetModel (model), categories (getCategories())
{
    // The initialiser can call getCategories() because manager is declared, and therefore bound,
    // before categories.
    manager.addListener (this);
    presetChanged (manager.getCurrentPreset());
}

PresetWindow::CategoryModel::~CategoryModel()
{
    manager.removeListener (this);
}

juce::StringArray PresetWindow::CategoryModel::getCategories() const
{
    return PresetFavourites::makeBrowserCategories (manager.getCategories());
}

void PresetWindow::CategoryModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A hoverRow of -1 matches no row.
    const bool hovered = row == hoverRow;
    const juce::Rectangle<float> box (12.0f, 2.0f, static_cast<float> (width) - 24.0f, static_cast<float> (height) - 4.0f);
    if (selected || hovered)
    {
        // The model is not a component, so colours are looked up through the preset list and its
        // parents. Selection takes precedence over hover.
        g.setColour (presetList.findColour (selected ? categoryRowSelectedColourId : categoryRowHoverColourId, true));
        g.fillRoundedRectangle (box, 5.0f);
    }
    g.setColour (presetList.findColour (selected ? categoryTextSelectedColourId : hovered ? categoryTextHoverColourId : categoryTextColourId, true));
    g.setFont (GeneralSansRegular.withPointHeight (11.0f));
    // The text ends at the box's right edge, 12 units from the row's. An index past the end yields
    // an empty string.
    g.drawFittedText (categories[row], 24, 2, width - 36, height - 4, juce::Justification::centredLeft, 1);
}

void PresetWindow::CategoryModel::selectedRowsChanged (int row)
{
    // Deselecting passes -1 and stops here, so the preset column keeps the category it had.
    if (! juce::isPositiveAndBelow (row, categories.size()))
        return;
    presetModel.setCategory (categories[row]);
    // Must come between setCategory and selectRow, because the list checks a row against the count
    // it last fetched.
    presetList.updateContent();
    const int current = presetModel.findRow (manager.getCurrentPreset().file);
    // Only marks the current preset; loading happens in the row's mouseDown. The true argument
    // prevents scrolling. Without a match the selection is cleared, so an index from the previous
    // category does not linger.
    if (current >= 0)
        presetList.selectRow (current, true);
    else
        presetList.deselectAllRows();
}

//==============================================================================
void PresetWindow::ScrollbarLnf::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int, int, bool isScrollbarVertical,
                                                int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    auto colour = window->findColour (presetScrollbarThumbColourId, true);
    if (isMouseOver)
    {
        // Moves a channel a fifth of the way to white: 100 becomes 131 and 255 stays. Alpha is
        // kept.
        const auto lighten = [] (juce::uint8 c) { return static_cast<juce::uint8> (c + 0.2f * static_cast<float> (255 - c)); };
        colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()), colour.getAlpha());
    }
    g.setColour (colour);
    // The vertical thumb is drawn 10 units shorter than its real size, so 60 shows as 50 and
    // anything under 10 as nothing. A radius of 2 on a width of 4 rounds the ends fully.
    if (isScrollbarVertical)
        g.fillRoundedRectangle (static_cast<float> (x), static_cast<float> (thumbStart), 4.0f, static_cast<float> (juce::jmax (0, thumbSize - 10)), 2.0f);
    else
        g.fillRoundedRectangle (static_cast<float> (thumbStart), static_cast<float> (y), static_cast<float> (thumbSize), 4.0f, 2.0f);
}
} // namespace corvane

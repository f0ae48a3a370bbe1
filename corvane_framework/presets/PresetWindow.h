#pragma once

#include "DeletePresetDialog.h"
#include "PresetFavourites.h"
#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"
#include <optional>

namespace corvane
{
/** The drop-down preset browser: a title row (PRESETS, previous, next, save, delete, close), a
    category column ("Favorites" first, then the catalogue's categories) and a preset column with
    a favourite star on every row. A left click on a preset selects it and loads it (deferred, so
    the mouse handlers finish before the state changes), another button only selects it, a double
    click also closes the browser. The delete icon asks the delete dialog, then moves the selected
    user preset to the Trash; the save icon closes the browser and calls onSaveRequest.

    The editor constructs it with the processor's preset manager and favourites file, the
    outside-click catcher (a WindowCloser; only its visibility is set here) and the delete dialog,
    places it at (150, 8, 370, 480), hidden, and sets onSaveRequest to open the save screen.
    Everything runs on the message thread; while hidden it keeps following the manager. */
class PresetWindow : public juce::Component,
                     public PresetManager::PresetManagerListener,
                     private juce::AsyncUpdater
{
public:
    using Favourites = PresetFavourites;
    /** The pseudo-category of favourites: "Favorites". */
    static inline const juce::Identifier& FavouritesCat = PresetFavourites::FavouritesCat;

    static constexpr int rowsPerList = 13;
    static constexpr float categoryWidthShare = 0.37f;

    //==========================================================================
    /** The preset column: the presets of the category shown (or the favourites). */
    class PresetModel : public juce::ListBoxModel, public PresetManager::PresetManagerListener
    {
    public:
        PresetModel (PresetManager& manager, Favourites& favourites);
        ~PresetModel() override;

        /** Shows a category's presets, or the favourites for "Favorites". */
        void setCategory (const juce::Identifier& category);
        const juce::Identifier& getCategory() const noexcept { return category; }
        const juce::Array<PresetManager::Preset>& getPresets() const noexcept { return presets; }
        /** The first row whose file is the given one (paths compared ignoring case), or -1. */
        int findRow (const juce::File& file) const;

        /** Set by the window: a star was toggled; refresh later. */
        std::function<void()> onFavouritesChanged;
        /** Set by the window: the selection changed. */
        std::function<void()> onSelectionChanged;

        int getNumRows() override { return presets.size(); }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
        void selectedRowsChanged (int) override;
        void presetChanged (const PresetManager::Preset&) override {}
        void presetListChanged() override { setCategory (category); }

        /** One preset row: highlight, name and star. Pressing and releasing on the star toggles
            the favourite; a left press elsewhere loads the preset later, if the row is still in
            a browser and the file still exists. */
        class PresetListComp : public juce::Component
        {
        public:
            PresetListComp (const PresetManager::Preset& preset, PresetManager& manager, Favourites& favourites,
                            std::function<void()> onFavouritesChanged, bool isSelected);

            void setPreset (const PresetManager::Preset& p, bool selected);
            const PresetManager::Preset& getPreset() const noexcept { return preset; }
            /** The rightmost 30 units of the inner box (12, 2, w - 24, h - 4). */
            juce::Rectangle<float> getStarArea() const;
            bool isSelected() const noexcept { return selected; }
            bool isStarHovered() const noexcept { return starHover; }

            void paint (juce::Graphics&) override;
            void mouseMove (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            void resized() override { repaint(); }

        private:
            PresetManager::Preset preset;
            PresetManager& manager;
            Favourites& favourites;
            std::function<void()> onFavouritesChanged;
            bool starHover = false, starPressed = false, selected = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListComp)
        };

    private:
        juce::Identifier category;
        PresetManager& manager;
        Favourites& favourites;
        juce::Array<PresetManager::Preset> presets;
    };

    //==========================================================================
    /** The category column; selecting a row shows its presets in the preset column. */
    class CategoryModel : public juce::ListBoxModel, public PresetManager::PresetManagerListener
    {
    public:
        CategoryModel (PresetManager& manager, juce::ListBox& presetList, PresetModel& presetModel);
        ~CategoryModel() override;

        /** "Favorites", then the manager's categories in catalogue order. */
        juce::StringArray getCategories() const;
        const juce::StringArray& getShownCategories() const noexcept { return categories; }
        int hoverRow = -1;

        int getNumRows() override { return categories.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (int row) override;
        juce::MouseCursor getMouseCursorForRow (int) override { return juce::MouseCursor::PointingHandCursor; }
        void presetChanged (const PresetManager::Preset&) override {}
        void presetListChanged() override { categories = getCategories(); }

    private:
        PresetManager& manager;
        juce::ListBox& presetList;
        PresetModel& presetModel;
        juce::StringArray categories;
    };

    //==========================================================================
    /** The preset column's scrollbar: a slim rounded thumb in the window's thumb colour, no track. */
    class ScrollbarLnf : public CorvaneLookAndFeel
    {
    public:
        explicit ScrollbarLnf (PresetWindow& owner) : window (&owner) {}
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    private:
        PresetWindow* window;
    };

    //==========================================================================
    PresetWindow (PresetManager& manager, const juce::File& favouritesFile, juce::Component& closer, DeletePresetDialog& deleteDialog);
    ~PresetWindow() override;

    /** Set by the editor: show the save screen. */
    std::function<void()> onSaveRequest;

    /** Follows the new current preset in both columns (stays on "Favorites" while it is shown). */
    void presetChanged (const PresetManager::Preset& preset) override;
    /** Refreshes both columns. */
    void presetListChanged() override;

    /** The selected preset when it may be deleted: the column shows "User" or "Favorites" and the
        manager accepts it as a user preset. */
    std::optional<PresetManager::Preset> getSelectedUserPreset() const;
    /** Opens the delete dialog for the selected user preset (nothing while one is open). */
    void confirmDeleteSelectedPreset();

    juce::ListBox& getPresetList() noexcept { return presetList; }
    juce::ListBox& getCategoryList() noexcept { return categoryList; }
    PresetModel& getPresetModel() noexcept { return presetModel; }
    CategoryModel& getCategoryModel() noexcept { return categoryModel; }
    Favourites& getFavourites() noexcept { return favourites; }
    bool isDeletePending() const noexcept { return deletePending; }

    /** Title-row icon areas, set by resized. */
    juce::Rectangle<float> getCloseArea() const noexcept { return closeArea; }
    juce::Rectangle<float> getDeleteArea() const noexcept { return deleteArea; }
    juce::Rectangle<float> getSaveArea() const noexcept { return saveArea; }
    juce::Rectangle<float> getNextArea() const noexcept { return nextArea; }
    juce::Rectangle<float> getPreviousArea() const noexcept { return previousArea; }
    /** The delete icon's colour now: dimmed to 25 % while nothing may be deleted. */
    juce::Colour getDeleteIconColour() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void handleAsyncUpdate() override;
    void selectCurrentPresetRow();
    void deleteConfirmed (const PresetManager::Preset& preset);
    bool setHover (bool& flag, bool value);

    PresetManager& manager;
    juce::Component& closer;
    DeletePresetDialog& deleteDialog;
    juce::Font font;
    std::unique_ptr<juce::Drawable> closeIcon, saveIcon, nextIcon, previousIcon;
    juce::Rectangle<float> closeArea, deleteArea, saveArea, nextArea, previousArea;
    bool closeHover = false, deleteHover = false, saveHover = false, nextHover = false, previousHover = false;
    bool deletePending = false, keepCategoryOnNextChange = false;

    Favourites favourites;
    ScrollbarLnf scrollbarLnf { *this };
    PresetModel presetModel;
    juce::ListBox presetList { "Preset Box" };
    CategoryModel categoryModel;
    juce::ListBox categoryList { "Category Box" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetWindow)
};
} // namespace corvane

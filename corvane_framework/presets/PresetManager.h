#pragma once

#include "corvane_framework/params/ParameterManager.h"
#include <map>
#include <memory>

namespace corvane
{
/** Owns the preset folder: knows which preset is current, saves the current state as a preset
    file, loads one by merging it into the live state (excluded and locked parameters keep their
    values), and keeps an ordered catalogue of the preset files below the root. Message thread,
    except the catalogue queries, which any thread may make. */
class PresetManager : private juce::ValueTree::Listener
{
public:
    static const juce::Identifier UserCat;              // "User"
    static const juce::Identifier FacDefaults;          // "Factory"
    static const juce::Identifier Invalid;              // "Default Preset"
    static const juce::Identifier CurrentPresetTreeId;  // "Curr_Preset"
    static const juce::Identifier CurrentPresetFileId;  // "Curr_File"
    static const juce::Identifier CurrentPresetCatId;   // "Curr_Cat"

    /** Larger files are not presets (one is a few kilobytes) and are never read. */
    static constexpr juce::int64 maxPresetFileBytes = 1 << 20;
    /** Longest preset name, in UTF-8 bytes, that a typed name is cut to (file names allow 255). */
    static constexpr int maxNameBytes = 200;

    /** A preset: its file, its name (the file name without extension, "Default Preset" for no
        file) and its category. */
    struct Preset
    {
        Preset();
        Preset (const juce::File& file, const juce::Identifier& category);

        juce::File file;
        juce::Identifier name;
        juce::Identifier category;
    };

    /** Categories: "Factory" first, then "User", then the others by code point. */
    struct CustomComparator
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const { return before (a.toString(), b.toString()); }
        static bool before (const juce::String& a, const juce::String& b);
    };

    /** One category and its presets, "Default Preset" first, then by code point. */
    struct Category
    {
        struct CustomPresetComparator
        {
            bool operator() (const juce::Identifier& a, const juce::Identifier& b) const;
        };

        juce::Identifier name;
        std::map<juce::Identifier, Preset, CustomPresetComparator> presets;
    };

    class PresetManagerListener
    {
    public:
        virtual ~PresetManagerListener() = default;
        /** The current preset changed, or was set again (message thread). */
        virtual void presetChanged (const Preset& preset) = 0;
        /** The catalogue changed (message thread). */
        virtual void presetListChanged() = 0;
    };

    /** Creates root/"User" when missing and fills the catalogue. */
    PresetManager (juce::AudioProcessor& processor, ParameterManager& registry, const juce::File& rootDirectory, const juce::String& extension);
    ~PresetManager() override;

    /** When set, receives the merged preset bytes in place of the registry state's replaceState. */
    std::function<void (const void* data, int sizeInBytes)> stateLoader;

    /** Message thread; a listener may remove itself or others while being called. */
    void addListener (PresetManagerListener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (PresetManagerListener* listener) { listeners.removeFirstMatchingValue (listener); }

    //== Files: message thread. Called from another thread, loadPreset is posted to the message thread ==
    /** Merges the preset file into the live state and makes it current; returns whether it was
        applied now. A missing file only refreshes the catalogue; a file that is not a preset of this
        state (empty, corrupt, another root type, too large) changes nothing. */
    bool loadPreset (const Preset& preset);
    /** Writes the current state (without excluded parameters and lock flags) to f through a
        temporary file renamed over the old one, and makes f current; returns whether it was written.
        On failure an existing f is left as it was. */
    bool savePreset (const juce::File& f);
    /** The file in root/"User" for a typed name: made a legal file name that stays in that folder,
        then unique against files and folders named like it; an empty File when nothing legal is left. */
    juce::File getUserPresetFile (const juce::String& typedName) const;
    /** Records f and category as the current preset in the state tree and notifies. */
    void setCurrentPreset (const juce::File& f, const juce::String& category);

    /** The current preset; "Default Preset" with no file until one is loaded or saved. */
    const Preset& getCurrentPreset() const noexcept { return currentPreset; }
    const juce::File& getRootDirectory() const noexcept { return rootDirectory; }
    const juce::String& getExtension() const noexcept { return extension; }

    //== Catalogue ==
    /** The category of a file: its top-level folder below the root, "User" for files in the root. */
    juce::Identifier getCatFromLocation (const juce::File& f) const;
    /** Adds files found below the root; returns whether a category or preset was added. */
    bool search();
    /** search, then drops presets whose files are gone and empty categories other than "User";
        posts presetListChanged and, when the current preset vanished, moves it to its match. */
    void rescanAndUpdate();
    /** The catalogue's preset of p's name in p's category, else in the first category having one,
        else the invalid preset. */
    Preset findMatchingPreset (const Preset& p) const;
    /** Category names in catalogue order. */
    juce::StringArray getCategories() const;
    /** The category's presets in order; empty for an unknown category. */
    juce::Array<Preset> getPresetsInCategory (const juce::Identifier& category) const;
    /** True for an existing file of the "User" category lying in root/"User" or in the root. */
    bool isUserPreset (const Preset& p) const;
    /** Loads the next (or previous) preset of the whole catalogue, wrapping around. */
    void incrementPreset (bool forward);

    /** Makes a typed name a legal file name that cannot leave its folder: no path separators,
        control characters or leading dots, at most maxNameBytes; may come back empty. */
    static juce::String makeLegalPresetName (const juce::String& typedName);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    /** Makes the preset named by the state's "Curr_Preset" record current (message thread). */
    void followRestoredPreset();

    bool applyPresetFile (const juce::File& file);
    juce::ValueTree mergeIntoLiveState (juce::ValueTree presetTree);
    static bool writePresetFile (const juce::File& f, const juce::MemoryBlock& bytes);
    juce::ValueTree& liveState() const { return registry.valueTreeState->state; }
    bool isRoot (const juce::File& folder) const;
    /** Runs fn on the message thread later, unless this manager is gone by then. */
    void postToMessageThread (std::function<void (PresetManager&)> fn);
    juce::StringArray getIdsInIdOrder() const;
    /** Calls fn for every listener still registered when its turn comes. */
    void callListeners (const std::function<void (PresetManagerListener&)>& fn);
    void notifyPresetChanged();

    juce::AudioProcessor& processor;
    ParameterManager& registry;
    juce::Array<PresetManagerListener*> listeners;
    juce::ReadWriteLock catalogueLock;
    std::map<juce::Identifier, Category, CustomComparator> catalogue;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    Preset currentPreset;
    bool loadingPreset = false;
    bool keepGivenPreset = false;
    juce::File rootDirectory;
    juce::String extension;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace corvane

/*
 * Keeps a catalogue of preset files by category and name, and applies, saves and steps through
 * them. Which preset is current is recorded in a child of the live parameter state, so it travels
 * with a session: setCurrentPreset writes that record, the tree listener reads it back, looks the
 * preset up in the catalogue and tells the listeners. The state lock guards the live tree and the
 * catalogue lock the map. Work that belongs on the message thread is posted there and dropped if
 * the manager is gone by then.
 */
#include "PresetManager.h"
#include "corvane_framework/params/ValueTreeStreamValidator.h"

namespace corvane
{
const juce::Identifier PresetManager::UserCat { "User" };
const juce::Identifier PresetManager::FacDefaults { "Factory" };
const juce::Identifier PresetManager::Invalid { "Default Preset" };
const juce::Identifier PresetManager::CurrentPresetTreeId { "Curr_Preset" };
const juce::Identifier PresetManager::CurrentPresetFileId { "Curr_File" };
const juce::Identifier PresetManager::CurrentPresetCatId { "Curr_Cat" };

namespace
{
bool isOnMessageThread()
{
    // Without a message manager there is no thread to post to, so the caller counts as being on
    // the right one and the work runs directly.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

/** Identifiers cannot be empty: a nameless folder (the file system root) counts as "User". */
juce::Identifier categoryNamed (const juce::String& name)
{
    return name.isEmpty() ? PresetManager::UserCat : juce::Identifier (name);
}

juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    return block;
}

void removeLockFlags (juce::ValueTree& tree)
{
    // Runs backwards because removing a child shifts the later ones down; a forward loop would
    // skip the child after each removed one.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (ParameterManager::lockedParamTreeType))
            tree.removeChild (i, nullptr);
}

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}
} // namespace

//==============================================================================
PresetManager::Preset::Preset() : name (Invalid), category (Invalid) {}

PresetManager::Preset::Preset (const juce::File& f, const juce::Identifier& c)
    : file (f), category (c)
{
    const auto fileName = f.getFileNameWithoutExtension();
    // An Identifier must not be empty, so a preset without a usable file name gets the name
    // Invalid.
    name = f == juce::File() || fileName.isEmpty() ? Invalid : juce::Identifier (fileName);
}

bool PresetManager::CustomComparator::before (const juce::String& a, const juce::String& b)
{
    // Factory ranks 0, User 1 and everything else 2, with a case-sensitive comparison among the
    // rest: "Zoo", "User", "Ambient", "Factory" sort as "Factory", "User", "Ambient", "Zoo".
    const auto rank = [] (const juce::String& c) { return c == FacDefaults.toString() ? 0 : (c == UserCat.toString() ? 1 : 2); };
    const int ra = rank (a), rb = rank (b);
    if (ra != rb)
        return ra < rb;
    return a.compare (b) < 0;
}

bool PresetManager::Category::CustomPresetComparator::operator() (const juce::Identifier& a, const juce::Identifier& b) const
{
    // The placeholder name sorts before every real one. When both names are the placeholder the
    // test falls through to compare, which gives false, as a strict ordering needs for equal keys.
    if ((a == Invalid) != (b == Invalid))
        return a == Invalid;
    return a.toString().compare (b.toString()) < 0;
}

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessor& p, ParameterManager& r, const juce::File& root, const juce::String& ext)
    : processor (p), registry (r), rootDirectory (root), extension (ext)
{
    liveState().addListener (this);
    // Made before the first search, so the user category has a folder behind it from the start.
    rootDirectory.getChildFile (UserCat.toString()).createDirectory();
    search();
}

PresetManager::~PresetManager()
{
    // Expires the weak pointers held by messages still in the queue, so those do nothing when they
    // run.
    aliveToken.reset();
    liveState().removeListener (this);
}

void PresetManager::postToMessageThread (std::function<void (PresetManager&)> fn)
{
    std::weak_ptr<int> alive = aliveToken;
    juce::MessageManager::callAsync ([this, alive, fn = std::move (fn)]
    {
        // Tested when the message runs, not when it is posted. The test and the call are not one
        // atomic step, so they rely on the manager not being destroyed on another thread between
        // them.
        if (alive.lock() != nullptr)
            fn (*this);
    });
}

juce::StringArray PresetManager::getIdsInIdOrder() const
{
    auto ids = registry.getRegistrationOrder();
    std::sort (ids.begin(), ids.end());
    return ids;
}

void PresetManager::callListeners (const std::function<void (PresetManagerListener&)>& fn)
{
    // Iterates over a copy because a listener may add or remove listeners from its callback. The
    // contains test then skips one that an earlier callback removed and perhaps deleted; one added
    // meanwhile waits for the next call.
    const auto snapshot = listeners;
    for (auto* l : snapshot)
        if (listeners.contains (l))
            fn (*l);
}

void PresetManager::notifyPresetChanged()
{
    const auto current = currentPreset; // a listener may change the current preset
    callListeners ([&current] (PresetManagerListener& l) { l.presetChanged (current); });
}

bool PresetManager::isRoot (const juce::File& folder) const { return samePath (folder, rootDirectory); }

//==============================================================================
bool PresetManager::loadPreset (const Preset& preset)
{
    if (! isOnMessageThread())
    {
        // The false returned here means "not loaded yet": the queued call may still succeed, and
        // its result is not reported.
        postToMessageThread ([preset] (PresetManager& m) { m.loadPreset (preset); });
        return false;
    }

    if (! preset.file.existsAsFile())
    {
        // The catalogue is out of date when a listed file has gone, so it is brought in line with
        // the disk.
        rescanAndUpdate();
        return false;
    }

    // A file that is not a preset of this state is neither applied nor made current: showing it as
    // loaded would claim settings that were never applied.
    if (! applyPresetFile (preset.file))
        return false;

    // Must follow the application, which replaces the state together with its record of the
    // current preset; set earlier, the choice would be overwritten.
    setCurrentPreset (preset.file, preset.category.toString());
    return true;
}

bool PresetManager::applyPresetFile (const juce::File& file)
{
    const auto size = file.getSize();
    if (size <= 0 || size > maxPresetFileBytes)
        return false;

    juce::MemoryBlock bytes;
    // The size is tested again on the bytes read, since the file can grow after the first test.
    // The structure is checked before anything is parsed into a tree.
    if (! file.loadFileAsData (bytes) || bytes.isEmpty() || static_cast<juce::int64> (bytes.getSize()) > maxPresetFileBytes
        || ! ValueTreeStreamValidator::isWellFormed (bytes.getData(), bytes.getSize()))
        return false;

    // The registry's reading refuses what a state restore refuses: a value that is not a finite number.
    const auto presetTree = registry.readState (bytes.getData(), bytes.getSize());
    if (! presetTree.isValid())
        return false;

    const juce::ScopedLock sl (registry.getStateLock()); // no host restore between the merge and its application
    // Replacing the state redirects the live tree, which would make valueTreeRedirected follow the
    // record that came with the file. The flag holds that back, because loadPreset sets the record
    // itself afterwards.
    const juce::ScopedValueSetter<bool> loading (loadingPreset, true);
    const auto merged = toBytes (mergeIntoLiveState (presetTree));
    if (stateLoader)
        stateLoader (merged.getData(), static_cast<int> (merged.getSize()));
    else
        registry.loadState (merged.getData(), merged.getSize());
    return true;
}

juce::ValueTree PresetManager::mergeIntoLiveState (juce::ValueTree presetTree)
{
    const auto live = registry.copyState(); // with every hidden value and lock flag

    for (const auto& id : getIdsInIdOrder())
    {
        const auto& data = registry.getParamData (id);
        // The preset's value is used only if the parameter may come from presets, is not locked
        // and is present in the file. Say the file holds gain and mix, mix is locked, and width
        // exists only in the live state: gain comes from the preset, mix and width keep their
        // current values.
        if (! data.excludeFromPreset && ! registry.isLocked (id) && ParameterManager::getParamTree (presetTree, data).isValid())
            continue;

        // Keeps the current value: the state replacement would otherwise reset a missing one to its default.
        ParameterManager::removeParamTrees (presetTree, id);
        const auto current = ParameterManager::getParamTree (live, data);
        if (current.isValid())
            presetTree.appendChild (current.createCopy(), nullptr);
    }

    // Locks belong to the session and not to a preset, so flags found in the file are dropped
    // before the live ones are copied in.
    removeLockFlags (presetTree);
    for (const auto& child : live)
        if (child.hasType (ParameterManager::lockedParamTreeType))
            presetTree.appendChild (child.createCopy(), nullptr);
    return presetTree;
}

//==============================================================================
bool PresetManager::savePreset (const juce::File& f)
{
    if (f == juce::File() || f.isDirectory())
        return false;

    const auto category = getCatFromLocation (f).toString();
    {
        // The state names f as current before it is captured, so the file names itself.
        const juce::ScopedValueSetter<bool> keep (keepGivenPreset, true);
        // Writing the record calls valueTreePropertyChanged at once. A new file is not in the
        // catalogue yet, so without keepGivenPreset the lookup could turn the current preset into
        // another one of that name or the default.
        setCurrentPreset (f, category);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto tree = ValueTreeStreamValidator::isWellFormed (state.getData(), state.getSize())
                    ? juce::ValueTree::readFromData (state.getData(), state.getSize())
                    : juce::ValueTree();

    bool written = false;
    // A processor state that is malformed or of another type is not written; it takes the same
    // path as a failed write.
    if (tree.isValid() && tree.getType() == registry.getStateType())
    {
        for (const auto& id : getIdsInIdOrder())
            if (registry.getParamData (id).excludeFromPreset)
                ParameterManager::removeParamTrees (tree, id);
        removeLockFlags (tree);
        written = writePresetFile (f, toBytes (tree));
    }

    if (! written)
    {
        // Current falls back to what exists now: the old file of that name, if any.
        setCurrentPreset (f, category);
        return false;
    }

    // The rescan lists the new file and posts the list change first, so listeners hear of the new
    // entry before they are told that it is current.
    rescanAndUpdate();
    postToMessageThread ([] (PresetManager& m) { m.notifyPresetChanged(); });
    return true;
}

bool PresetManager::writePresetFile (const juce::File& f, const juce::MemoryBlock& bytes)
{
    if (! f.getParentDirectory().createDirectory())
        return false;

    // Written beside the target under a name the catalogue never lists, then renamed over it: the
    // rename replaces the old file in one step, so a failed or interrupted save leaves it intact.
    const auto temp = f.getSiblingFile ("." + f.getFileName() + ".saving");
    // FileOutputStream appends to an existing file, so a remnant of an interrupted save would end
    // up in front of the new bytes.
    temp.deleteFile();

    bool ok = false;
    {
        juce::FileOutputStream out (temp, 16384);
        ok = out.openedOk() && out.write (bytes.getData(), bytes.getSize());
        out.flush(); // also syncs the file to disk
        ok = ok && out.getStatus().wasOk();
    }

    // The stream does not report a short write (a full disk), so the file is read back.
    juce::MemoryBlock written;
    // The stream's scope has ended by now, so the file is closed before it is read and renamed.
    ok = ok && temp.loadFileAsData (written) && written == bytes;
    ok = ok && temp.replaceFileIn (f);
    if (! ok)
        temp.deleteFile();
    return ok;
}

juce::String PresetManager::makeLegalPresetName (const juce::String& typedName)
{
    juce::String printable;
    for (auto p = typedName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isControlCharacter (c))
            printable += juce::String::charToString (c);
    }

    auto name = juce::File::createLegalFileName (printable).trim();
    // A leading dot would make the file hidden. Dots and the spaces behind them are stripped in
    // turn, so ". .Pad" becomes "Pad". The result can be empty, which getUserPresetFile answers
    // with an empty File.
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();
    // The limit counts bytes but whole characters are dropped, so a multi-byte character is never
    // cut in half. The trim at the end removes a space that the cut may have exposed.
    while (name.getNumBytesAsUTF8() > static_cast<size_t> (maxNameBytes))
        name = name.dropLastCharacters (1);
    return name.trimEnd();
}

juce::File PresetManager::getUserPresetFile (const juce::String& typedName) const
{
    const auto name = makeLegalPresetName (typedName);
    const auto userFolder = rootDirectory.getChildFile (UserCat.toString());
    if (name.isEmpty() || ! userFolder.createDirectory())
        return {};

    // The extension is appended, not substituted: "Mix v1.2" must not become "Mix v1.crv".
    const auto unique = userFolder.getNonexistentChildFile (name, {}, false);
    return userFolder.getChildFile (unique.getFileName() + extension);
}

void PresetManager::setCurrentPreset (const juce::File& f, const juce::String& category)
{
    const juce::ScopedLock sl (registry.getStateLock());
    auto& state = liveState();
    auto record = state.getChildWithName (CurrentPresetTreeId);
    if (! record.isValid())
    {
        record = juce::ValueTree (CurrentPresetTreeId);
        // Attached before its properties are set, so that the listener on the live tree hears of
        // them.
        state.appendChild (record, nullptr);
    }

    for (int i = record.getNumProperties(); --i >= 0;)
    {
        const auto property = record.getPropertyName (i);
        // Drops whatever else a restored record carries, leaving the file and category.
        if (property != CurrentPresetFileId && property != CurrentPresetCatId)
            record.removeProperty (property, nullptr);
    }
    record.setProperty (CurrentPresetFileId, f.getFullPathName(), nullptr);
    record.setProperty (CurrentPresetCatId, category, nullptr);

    // Unchanged properties send nothing; the manager must react to the same preset set again.
    record.sendPropertyChangeMessage (CurrentPresetFileId);
    record.sendPropertyChangeMessage (CurrentPresetCatId);
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (! tree.hasType (CurrentPresetTreeId))
        return;
    juce::String category, path;
    {
        const juce::ScopedLock sl (registry.getStateLock());
        // A record just created gets its path before its category, so the first message finds it
        // incomplete and is ignored; the next one finds both.
        if (! tree.hasProperty (CurrentPresetFileId) || ! tree.hasProperty (CurrentPresetCatId))
            return;
        category = tree[CurrentPresetCatId].toString();
        path = tree[CurrentPresetFileId].toString();
    }
    if (category.isEmpty())
        return;

    if (path.isEmpty())
    {
        currentPreset = {};
    }
    else
    {
        // A path from a session or a preset is only a name to look up; a relative one is taken from the root.
        const Preset remembered (path.startsWithChar ('/') ? juce::File (path) : rootDirectory.getChildFile (path), juce::Identifier (category));
        // Normally the catalogue decides, so a remembered path from another machine resolves to
        // the local preset of the same category and name. During a save the given file is taken as
        // it is.
        currentPreset = keepGivenPreset ? remembered : findMatchingPreset (remembered);
    }

    rescanAndUpdate();
    notifyPresetChanged();
}

void PresetManager::valueTreeRedirected (juce::ValueTree&)
{
    // A host restores the state on a thread of its own; the preset shown follows on the message
    // thread, where the catalogue and the listeners live.
    if (! isOnMessageThread())
    {
        postToMessageThread ([] (PresetManager& m) { m.followRestoredPreset(); });
        return;
    }
    if (! loadingPreset)
        followRestoredPreset();
}

void PresetManager::followRestoredPreset()
{
    juce::ValueTree record;
    {
        const juce::ScopedLock sl (registry.getStateLock());
        // Only the handle is fetched under the lock; the handler takes the lock again for the
        // values and does the catalogue work outside it.
        record = liveState().getChildWithName (CurrentPresetTreeId);
    }
    if (record.isValid())
        valueTreePropertyChanged (record, CurrentPresetFileId);
}

//==============================================================================
juce::Identifier PresetManager::getCatFromLocation (const juce::File& f) const
{
    const auto parent = f.getParentDirectory();
    if (isRoot (parent.getParentDirectory()))
        return categoryNamed (parent.getFileName());
    if (isRoot (parent))
        return UserCat;

    // Deeper files belong to the top folder below the root: for root/Bass/Deep/Pad.crv the climb
    // passes Deep and stops at Bass. A file outside the root never meets it, so the steps are
    // bounded; a climb that reaches the file system root gives User.
    auto folder = f;
    for (int step = 0; step < 10; ++step)
    {
        folder = folder.getParentDirectory();
        if (isRoot (folder.getParentDirectory()))
            break;
    }
    return categoryNamed (folder.getFileName());
}

bool PresetManager::search()
{
    bool added = false;
    {
        const juce::ScopedWriteLock sl (catalogueLock);
        if (catalogue.try_emplace (UserCat, Category { UserCat, {} }).second)
            added = true;
    }

    for (const auto& entry : juce::RangedDirectoryIterator (rootDirectory, true, "*" + extension, juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto file = entry.getFile();
        if (file.getFileNameWithoutExtension().isEmpty())
            continue; // a bare extension names nothing

        const auto category = getCatFromLocation (file);
        const Preset preset (file, category);
        // Taken for each entry and not for the whole walk, so readers of the catalogue do not wait
        // for the disk.
        const juce::ScopedWriteLock sl (catalogueLock);
        const auto [slot, newCategory] = catalogue.try_emplace (category, Category { category, {} });
        // emplace keeps an entry that exists. Of Bass/Pad.crv and Bass/Deep/Pad.crv, which share
        // category and name, the one found first is listed. Vanished files are not dealt with here
        // but in rescanAndUpdate.
        const bool newPreset = slot->second.presets.emplace (preset.name, preset).second;
        added = added || newCategory || newPreset;
    }
    return added;
}

void PresetManager::rescanAndUpdate()
{
    const bool added = search();
    bool removed = false;
    {
        const juce::ScopedWriteLock sl (catalogueLock);
        for (auto category = catalogue.begin(); category != catalogue.end();)
        {
            auto& presets = category->second.presets;
            for (auto p = presets.begin(); p != presets.end();)
            {
                if (p->second.file.existsAsFile())
                    ++p;
                else
                {
                    p = presets.erase (p);
                    removed = true;
                }
            }

            // The user category stays even when empty, so it is offered before the first preset is
            // saved.
            if (presets.empty() && category->first != UserCat)
            {
                category = catalogue.erase (category);
                removed = true;
            }
            else
                ++category;
        }
    }

    if (added || removed)
        postToMessageThread ([] (PresetManager& m) { m.callListeners ([] (PresetManagerListener& l) { l.presetListChanged(); }); });

    if (removed)
        postToMessageThread ([] (PresetManager& m)
        {
            const auto found = m.findMatchingPreset (m.currentPreset);
            // setCurrentPreset leads to another rescan, so it is called only when the match
            // differs. If Bass/Pad.crv is deleted and the User category has a Pad, that becomes
            // current; with no Pad left, the default does.
            if (! samePath (found.file, m.currentPreset.file) || found.category != m.currentPreset.category)
                m.setCurrentPreset (found.file, found.category.toString());
        });
}

PresetManager::Preset PresetManager::findMatchingPreset (const Preset& p) const
{
    const juce::ScopedReadLock sl (catalogueLock);
    const auto category = catalogue.find (p.category);
    if (category != catalogue.end())
    {
        const auto found = category->second.presets.find (p.name);
        if (found != category->second.presets.end())
            return found->second;
    }

    // The category may have been renamed or be absent here, so the first preset of that name in
    // catalogue order serves. Paths are not compared, and no match gives a default Preset without
    // a file.
    for (const auto& [name, c] : catalogue)
    {
        const auto found = c.presets.find (p.name);
        if (found != c.presets.end())
            return found->second;
    }
    return {};
}

juce::StringArray PresetManager::getCategories() const
{
    const juce::ScopedReadLock sl (catalogueLock);
    juce::StringArray names;
    for (const auto& [name, c] : catalogue)
        names.add (name.toString());
    return names;
}

juce::Array<PresetManager::Preset> PresetManager::getPresetsInCategory (const juce::Identifier& category) const
{
    const juce::ScopedReadLock sl (catalogueLock);
    juce::Array<Preset> presets;
    const auto found = catalogue.find (category);
    if (found != catalogue.end())
        for (const auto& [name, p] : found->second.presets)
            presets.add (p);
    return presets;
}

bool PresetManager::isUserPreset (const Preset& p) const
{
    if (p.category != UserCat || ! p.file.existsAsFile())
        return false;
    // Files directly in the root are filed under User too, so they are accepted beside those in
    // the User folder.
    if (! p.file.isAChildOf (rootDirectory.getChildFile (UserCat.toString())) && ! isRoot (p.file.getParentDirectory()))
        return false;

    const juce::ScopedReadLock sl (catalogueLock);
    const auto user = catalogue.find (UserCat);
    if (user == catalogue.end())
        return false;
    const auto found = user->second.presets.find (p.name);
    // The listed entry must be this very file, not another one that shares its name.
    return found != user->second.presets.end() && samePath (found->second.file, p.file);
}

void PresetManager::incrementPreset (bool forward)
{
    // Collected under the read lock, which is released before loadPreset, since loading can rescan
    // and needs the write lock.
    juce::Array<Preset> all;
    {
        const juce::ScopedReadLock sl (catalogueLock);
        for (const auto& [name, c] : catalogue)
            for (const auto& [presetName, p] : c.presets)
                if (p.file.existsAsFile())
                    all.add (p);
    }
    const int n = all.size();
    if (n == 0)
        return;

    int index = -1;
    for (int i = 0; i < n && index < 0; ++i)
        if (samePath (all[i].file, currentPreset.file) && all[i].category == currentPreset.category)
            index = i;

    // Adding n before the modulo keeps the backward step from going negative: with three presets,
    // back from 0 is (0 + 3 - 1) % 3 = 2, and forward from 2 is 0. If the current preset is not in
    // the list, forward starts at the first and backward at the last.
    const int next = index < 0 ? (forward ? 0 : n - 1) : (forward ? (index + 1) % n : (index + n - 1) % n);
    loadPreset (all[next]);
}
} // namespace corvane

/*
 * Keeps plugin parameter values in step between the host, the saved state tree and the audio
 * thread. Descriptions registered first build the parameter layout, which the value-tree state
 * then takes over, so registration has to be finished by then. A change made off the audio thread
 * notifies listeners and puts its ID into one ring; the audio thread drains that ring at block
 * start, repeats the notification, and moves the ID to its own ring, from which change actions
 * run. The rings carry IDs, not values, so an action reads the current value. Saving and restoring
 * work on value trees under the state lock.
 */
#include "ParameterManager.h"
#include "ValueTreeStreamValidator.h"

namespace corvane
{
const juce::Identifier ParameterManager::COMPONENT_PARAM_ID { "COMPONENT_ATTACHED_PARAM_ID" };
const juce::Identifier ParameterManager::lockedParamTreeType { "locked_param" };

namespace
{
// These are the names JUCE's value-tree state gives its own parameter children, so they must match
// it for host values to be found.
const juce::Identifier paramType { "PARAM" }, paramIdProp { "id" }, paramValueProp { "value" };
// Part of the saved format, like the lock names below: with a renamed identifier, values in states
// saved earlier would no longer be found.
const juce::Identifier hiddenType { "hidden_param" }, hiddenName { "param_name" }, hiddenValue { "param_val" };
const juce::Identifier lockedName { "locked_param_name" }, lockedFlag { "is_locked" };

// With the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (float v) noexcept { return static_cast<int> (std::nearbyint (v)); }

/** JUCE's String::getIntValue reads leading white space, a sign and digits, as the default parser should. */
int parseLeadingInt (const juce::String& text) { return text.getIntValue(); }
} // namespace

//==============================================================================
juce::NormalisableRange<float> ParameterManager::ParamData::generateFrequencyRange (float start, float end, float lowLimit, float highLimit)
{
    // The span in octaves, which makes equal steps of position equal musical intervals. From 100
    // to 1600, r is 4, so position 0.5 maps to 100 * 2^2 = 400, and 400 maps back to log2(4) / 4 =
    // 0.5.
    const float r = std::log2 (end / start);
    // JUCE passes the range's start and end to each function; they are ignored in favour of the
    // captured values, which are the same.
    auto from0to1 = [start, r] (float, float, float p) { return start * std::exp2 (r * p); };
    auto to0to1 = [start, end, r] (float, float, float v) { return std::log2 (juce::jlimit (start, end, v) / start) / r; };
    auto snap = [start, end, r, lowLimit, highLimit] (float, float, float v)
    {
        // Snapping clamps the position, not the value. With 100 to 1600 and lowLimit 0.25, a value
        // of 100 has position 0 and is raised to 100 * 2^(4 * 0.25) = 200. The range still reports
        // 100 as its start.
        const float q = std::log2 (juce::jlimit (start, end, v) / start) / r;
        return start * std::exp2 (r * juce::jlimit (lowLimit, highLimit, q));
    };
    return { start, end, from0to1, to0to1, snap };
}

juce::String ParameterManager::ParamData::floatToText (float value, int maxLength) const
{
    if (stringFromValue)
        return stringFromValue (value, maxLength);
    // The label follows the number directly, so any space between them must be part of the label.
    // maxLength reaches only a custom function; the default text is not shortened.
    return juce::String (static_cast<double> (value), 1) + label;
}

float ParameterManager::ParamData::textToFloat (const juce::String& text) const
{
    if (valueFromString)
        return valueFromString (text);
    // Reads the leading number and ignores what follows, so text made with a label parses back;
    // text that starts with no number gives 0.
    return static_cast<float> (text.getDoubleValue());
}

juce::String ParameterManager::ParamData::boolToText (bool value, int maxLength) const
{
    if (stringFromBool)
        return stringFromBool (value, maxLength);
    return value ? "On" : "Off";
}

bool ParameterManager::ParamData::textToBool (const juce::String& text) const
{
    if (boolFromString)
        return boolFromString (text);
    return text.equalsIgnoreCase ("On") || text.equalsIgnoreCase ("Y");
}

juce::String ParameterManager::ParamData::intToText (int value, int maxLength) const
{
    if (stringFromInt)
        return stringFromInt (value, maxLength);
    if (value < 0)
        return {};
    // An Int parameter normally has no choices, so its value falls through to the decimal text.
    return value < choices.size() ? choices[value] : juce::String (value);
}

int ParameterManager::ParamData::textToInt (const juce::String& text) const
{
    if (intFromString)
        return intFromString (text);
    // Names are tried before numbers: if the choice at index 2 is called "8", the text "8" gives
    // 2, not 8.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].equalsIgnoreCase (text))
            return i;
    return parseLeadingInt (text);
}

//==============================================================================
ParameterManager::UpdateFifo::UpdateFifo() : slots (static_cast<size_t> (capacity)) {}

bool ParameterManager::UpdateFifo::addToFIFO (const juce::String* ids, int count)
{
    // All or nothing: a batch that does not fit is refused whole, so the reader never sees part of
    // one.
    if (fifo.getFreeSpace() < count)
        return false;
    // A write that reaches the end of the ring continues at slot 0 as a second block: three IDs
    // from slot 2046 fill 2046 and 2047, then 0. The scope publishes the slots to the reader when
    // it is destroyed, after both loops have filled them.
    const auto scope = fifo.write (count);
    for (int i = 0; i < scope.blockSize1; ++i)
        slots[static_cast<size_t> (scope.startIndex1 + i)] = ids[i];
    for (int i = 0; i < scope.blockSize2; ++i)
        slots[static_cast<size_t> (scope.startIndex2 + i)] = ids[scope.blockSize1 + i];
    return true;
}

int ParameterManager::UpdateFifo::readFromFIFO (juce::String* ids, int count)
{
    // Asks for no more than is ready, so an empty ring gives two empty blocks and a result of 0.
    // The slots are handed back to the writer when the scope ends, after the copies are made.
    const auto scope = fifo.read (juce::jmin (count, fifo.getNumReady()));
    for (int i = 0; i < scope.blockSize1; ++i)
        ids[i] = slots[static_cast<size_t> (scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        ids[scope.blockSize1 + i] = slots[static_cast<size_t> (scope.startIndex2 + i)];
    return scope.blockSize1 + scope.blockSize2;
}

//==============================================================================
ParameterManager::~ParameterManager()
{
    // Null when initialise was never called; nothing was attached then.
    if (valueTreeState != nullptr)
    {
        // Both registrations made in initialise are undone here, while the maps that the callbacks
        // use still exist.
        valueTreeState->state.removeListener (this);
        for (const auto& id : registrationOrder)
            if (lookUp (id).isHostParameter)
                valueTreeState->removeParameterListener (id, this);
    }
}

// Builds the JUCE parameter for a description. The text functions capture this manager and the ID,
// so they may run only once addParam has stored the description, and only while the manager lives.
std::unique_ptr<juce::RangedAudioParameter> ParameterManager::createHostParameter (ParamData& data)
{
    // The text functions look the description up in the registry, so they read what was registered.
    const juce::String id = data.id;
    // The 1 is JUCE's version hint for the parameter, not part of its ID.
    const juce::ParameterID pid { id, 1 };

    switch (data.type)
    {
        case ParamType::Bool:
            return std::make_unique<juce::AudioParameterBool> (pid, data.name, data.defaultValue != 0.0f,
                juce::AudioParameterBoolAttributes()
                    .withAutomatable (data.isAutomatable)
                    .withStringFromValueFunction ([this, id] (bool v, int n) { return lookUp (id).boolToText (v, n); })
                    .withValueFromStringFunction ([this, id] (const juce::String& t) { return lookUp (id).textToBool (t); }));
        case ParamType::Int:
            return std::make_unique<juce::AudioParameterInt> (pid, data.name, roundHalfEven (data.range.start), roundHalfEven (data.range.end),
                roundHalfEven (data.defaultValue),
                juce::AudioParameterIntAttributes()
                    .withAutomatable (data.isAutomatable)
                    .withStringFromValueFunction ([this, id] (int v, int n) { return lookUp (id).intToText (v, n); })
                    .withValueFromStringFunction ([this, id] (const juce::String& t) { return lookUp (id).textToInt (t); }));
        case ParamType::Choice:
            // Replaces whatever range the description had, since the value is an index: four
            // choices give 0 to 3 in steps of 1. It is written back into the caller's description,
            // so later clamping of stored values uses it too.
            data.range = juce::NormalisableRange<float> (0.0f, static_cast<float> (juce::jmax (0, data.choices.size() - 1)), 1.0f);
            return std::make_unique<juce::AudioParameterChoice> (pid, data.name, data.choices, roundHalfEven (data.defaultValue),
                juce::AudioParameterChoiceAttributes()
                    .withAutomatable (data.isAutomatable)
                    .withStringFromValueFunction ([this, id] (int v, int n) { return lookUp (id).intToText (v, n); })
                    .withValueFromStringFunction ([this, id] (const juce::String& t) { return lookUp (id).textToInt (t); }));
        case ParamType::Float:
            break;
    }

    // Float parameters use the value-tree state's own parameter class because it takes the
    // NormalisableRange with its custom mapping functions as it is.
    return std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (pid, data.name, data.range, data.defaultValue,
        juce::AudioProcessorValueTreeStateParameterAttributes()
            .withAutomatable (data.isAutomatable)
            .withStringFromValueFunction ([this, id] (float v, int n) { return lookUp (id).floatToText (v, n); })
            .withValueFromStringFunction ([this, id] (const juce::String& t) { return lookUp (id).textToFloat (t); }));
}

void ParameterManager::addParam (ParamData data)
{
    // Must come first: a repeated ID would otherwise add a second host parameter to the layout.
    if (paramDatas.count (data.id) > 0)
        return;

    // Called for hidden parameters as well, although their object is dropped at the end of this
    // method, because it also corrects the range of a Choice description.
    auto hostParam = createHostParameter (data);
    if (data.isHostParameter)
        layout.add (std::move (hostParam));
    else
        hiddenValues[data.id].store (data.defaultValue);

    // Remembers the lock state given at registration, which applyState falls back on when a
    // restored tree has no flag for this parameter.
    data.defaultLocked = data.isLocked;
    // Copied before the description is moved away, as the lines below still need the ID.
    const juce::String id = data.id;
    paramDatas.emplace (id, std::move (data));
    paramListeners.emplace (id, std::make_unique<LockedListeners>());
    registrationOrder.add (id);
    // Queues the parameter as if it had changed, so the first audio block runs its change action
    // with the value it then holds. The audio thread is not yet a producer for this ring during
    // registration, which keeps it to one writer at a time.
    audioThreadQueue.addToFIFO (&id, 1);
}

void ParameterManager::initialise (juce::AudioProcessor& processor, const juce::Identifier& rootType)
{
    stateType = rootType;
    // The layout is moved out here, so a parameter registered later would never reach the host.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, rootType, std::move (layout));

    for (const auto& id : registrationOrder)
        if (lookUp (id).isHostParameter)
            valueTreeState->addParameterListener (id, this);

    // Reserves room for every registered ID now, on the message thread. The list holds no
    // duplicates, so it never has to grow during a block.
    changedIds.ensureStorageAllocated (registrationOrder.size());

    for (const auto& [id, value] : hiddenValues)
    {
        juce::ValueTree child (hiddenType);
        child.setProperty (hiddenName, id, nullptr);
        child.setProperty (hiddenValue, static_cast<double> (value.load()), nullptr);
        valueTreeState->state.appendChild (child, nullptr);
    }

    // The listener sits on the state member itself, so it is told when replaceState assigns
    // another tree to it; that call arrives in valueTreeRedirected.
    valueTreeState->state.addListener (this);
}

//==============================================================================
const ParameterManager::ParamData& ParameterManager::lookUp (const juce::String& id) const
{
    // Throws for an unknown ID. The returned reference stays valid because map nodes do not move
    // and nothing erases them.
    return paramDatas.at (id);
}

const ParameterManager::ParamData& ParameterManager::getParamData (const juce::String& id) const { return lookUp (id); }

bool ParameterManager::isLocked (const juce::String& id) const
{
    const juce::ScopedLock sl (stateLock);
    return lookUp (id).isLocked;
}

void ParameterManager::setLocked (const juce::String& id, bool locked)
{
    const juce::ScopedLock sl (stateLock);
    paramDatas.at (id).isLocked = locked;
}

juce::RangedAudioParameter* ParameterManager::getParam (const juce::String& id) const
{
    // An unknown ID throws even before initialise; a known host parameter gives null until then.
    if (! lookUp (id).isHostParameter || valueTreeState == nullptr)
        return nullptr;
    return valueTreeState->getParameter (id);
}

float ParameterManager::getValue (const juce::String& id) const
{
    const auto& data = lookUp (id);
    if (! data.isHostParameter)
        return hiddenValues.at (id).load();

    // Null here means initialise has not run yet, which gives 0 rather than the default.
    auto* param = getParam (id);
    if (param == nullptr)
        return 0.0f;
    const auto& range = param->getNormalisableRange();
    const float normalised = param->getValue();
    // A host may hand JUCE's parameter a NaN; the chain and the saved state never see it.
    if (! std::isfinite (normalised))
        return range.snapToLegalValue (data.defaultValue);
    // The host holds a position from 0 to 1: it is clamped, converted to the plain value, then
    // snapped to a legal one.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void ParameterManager::setValue (const juce::String& id, float plainValue)
{
    // Checked before the clamp, because a NaN fails every comparison and would pass through
    // jlimit.
    if (! std::isfinite (plainValue))
        return;
    const auto& data = lookUp (id);
    if (! data.isHostParameter)
    {
        const auto it = hiddenValues.find (id);
        if (it == hiddenValues.end())
            return;
        plainValue = juce::jlimit (data.range.start, data.range.end, plainValue);
        // Stored before the notification, so a listener or the audio thread that calls getValue
        // already sees the new value. Unlike a host change, this notifies even when the value is
        // the same as before.
        it->second.store (plainValue);
        parameterChanged (id, plainValue);
        return;
    }

    // The notification comes back through parameterChanged, where the value-tree state reports the
    // change, so it is not called directly here.
    if (auto* param = getParam (id))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void ParameterManager::beginChangeGesture (const juce::String& id)
{
    // Hidden parameters have no host object, so gestures on them do nothing.
    if (auto* param = getParam (id))
        param->beginChangeGesture();
}

void ParameterManager::endChangeGesture (const juce::String& id)
{
    if (auto* param = getParam (id))
        param->endChangeGesture();
}

void ParameterManager::addListener (const juce::String& id, Listener* listener)
{
    // One lock per parameter, so changing the listeners of one does not hold up notifications of
    // another. The listener is not owned and must be removed before it is destroyed.
    auto& entry = *paramListeners.at (id);
    const juce::ScopedLock sl (entry.lock);
    entry.listeners.add (listener);
}

void ParameterManager::removeListener (const juce::String& id, Listener* listener)
{
    auto& entry = *paramListeners.at (id);
    // The same lock is held while listeners are called, so removal waits for a notification
    // running on another thread; once it returns, the listener is not called for this parameter
    // again.
    const juce::ScopedLock sl (entry.lock);
    entry.listeners.remove (listener);
}

//==============================================================================
void ParameterManager::parameterChanged (const juce::String& id, float plainValue)
{
    // Unlike the accessors, an unknown ID is ignored instead of throwing, so only registered IDs
    // enter the queues.
    const auto it = paramListeners.find (id);
    if (it == paramListeners.end())
        return;

    // The ID is null until the first block, so earlier calls from any thread take the path for
    // other threads.
    const bool onAudioThread = juce::Thread::getCurrentThreadId() == audioThreadId.load();
    auto& entry = *it->second;
    auto notify = [&] { entry.listeners.call ([&] (Listener& l) { l.parameterChanged (id, plainValue); }); };
    if (onAudioThread)
    {
        // The audio thread never waits: while the message thread adds or removes a listener of this
        // parameter, the repeat notification is skipped (the listeners heard the value when it changed).
        const juce::ScopedTryLock sl (entry.lock);
        if (sl.isLocked())
            notify();
    }
    else
    {
        const juce::ScopedLock sl (entry.lock);
        notify();
    }

    if (onAudioThread)
    {
        // Queued even when the notification was skipped: the change action does not depend on the
        // listener lock.
        audioThreadQueue.addToFIFO (&id, 1);
        return;
    }
    const juce::SpinLock::ScopedLockType writer (otherThreadWriteLock);
    otherThreadQueue.addToFIFO (&id, 1);
}

void ParameterManager::processPendingChanges()
{
    // Must precede the first loop. There parameterChanged has to recognise this thread and write
    // to audioThreadQueue; otherwise each ID would go back into the ring being drained. It is
    // stored on each call because a host may process from different threads.
    audioThreadId.store (juce::Thread::getCurrentThreadId());

    juce::String id;
    while (otherThreadQueue.readFromFIFO (&id, 1) == 1)
        parameterChanged (id, getValue (id));

    // Also picks up the IDs moved over by the loop above, so they are handled in this same block.
    // Three changes of one parameter since the last block become a single entry, and its action
    // gets only the latest value.
    while (audioThreadQueue.readFromFIFO (&id, 1) == 1)
        changedIds.addIfNotAlreadyThere (id);

    // An action that sets a parameter puts that ID into audioThreadQueue, which is read at the
    // next block; the list walked here does not change.
    for (const auto& changed : changedIds)
    {
        const auto& data = lookUp (changed);
        if (data.onValueChanged)
            data.onValueChanged (getValue (changed));
    }
    // Keeps the reserved storage, which clear() would free.
    changedIds.clearQuick();
}

//==============================================================================
void ParameterManager::writeHiddenValues (juce::ValueTree& tree) const
{
    for (const auto& [id, value] : hiddenValues)
    {
        // Reuses an existing child, so repeated flushes update a value rather than adding
        // duplicates.
        auto child = tree.getChildWithProperty (hiddenName, id);
        if (! child.isValid())
        {
            child = juce::ValueTree (hiddenType);
            child.setProperty (hiddenName, id, nullptr);
            tree.appendChild (child, nullptr);
        }
        child.setProperty (hiddenValue, static_cast<double> (value.load()), nullptr);
    }
}

// Callers hold stateLock, since setLocked may change the flags on another thread.
void ParameterManager::writeLockFlags (juce::ValueTree& tree) const
{
    for (const auto& [id, data] : paramDatas)
    {
        auto child = tree.getChildWithProperty (lockedName, id);
        if (! child.isValid())
        {
            child = juce::ValueTree (lockedParamTreeType);
            child.setProperty (lockedName, id, nullptr);
            tree.appendChild (child, nullptr);
        }
        child.setProperty (lockedFlag, data.isLocked, nullptr);
    }
}

void ParameterManager::flushParamsToTree()
{
    const juce::ScopedLock sl (stateLock);
    writeHiddenValues (valueTreeState->state);
}

void ParameterManager::flushLockedParamsToTree()
{
    const juce::ScopedLock sl (stateLock);
    writeLockFlags (valueTreeState->state);
}

juce::ValueTree ParameterManager::copyState() const
{
    const juce::ScopedLock sl (stateLock);
    // JUCE first writes its current host values into the tree and then makes a deep copy, so the
    // writes below leave the live tree alone.
    auto copy = valueTreeState->copyState();
    writeHiddenValues (copy);
    writeLockFlags (copy);
    // A ValueTree is a handle, so setting a property on this copied handle changes the child
    // inside the copy. Only host children with a stored value that is not a finite number are
    // rewritten; getValue supplies a finite one.
    for (auto child : copy)
        if (const auto* data = describedBy (child); data != nullptr && data->isHostParameter)
            if (const auto* stored = child.getPropertyPointer (paramValueProp); stored != nullptr && ! readStoredNumber (*stored))
                child.setProperty (paramValueProp, static_cast<double> (getValue (data->id)), nullptr);
    return copy;
}

std::optional<double> ParameterManager::readStoredNumber (const juce::var& stored)
{
    double number = 0.0;
    if (stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isBool())
    {
        number = static_cast<double> (stored);
    }
    else if (stored.isString())
    {
        const auto text = stored.toString().trim();
        auto position = text.getCharPointer();
        number = juce::CharacterFunctions::readDoubleValue (position);
        // The parser stops at the first character it cannot use, so "0.5 dB" is refused because
        // text remains. The empty test is separate, since an empty text also leaves nothing over
        // and would count as 0.
        if (text.isEmpty() || ! position.isEmpty())
            return std::nullopt;
    }
    else
    {
        return std::nullopt;
    }
    // Catches what parsed but is out of reach, such as "1e309", which becomes infinity.
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}

const ParameterManager::ParamData* ParameterManager::describedBy (const juce::ValueTree& child) const
{
    const bool host = child.hasType (paramType);
    if (! host && ! child.hasType (hiddenType))
        return nullptr;
    const auto it = paramDatas.find (child.getProperty (host ? paramIdProp : hiddenName).toString());
    // The kind of child must match the registered kind: a PARAM child naming a hidden parameter
    // gives null, and so does an unknown ID.
    return it != paramDatas.end() && it->second.isHostParameter == host ? &it->second : nullptr;
}

juce::ValueTree ParameterManager::readState (const void* data, size_t sizeInBytes) const
{
    // The bytes are checked before JUCE parses them, as its reader expects well-formed input.
    if (valueTreeState == nullptr || ! ValueTreeStreamValidator::isWellFormed (data, sizeInBytes))
        return {};

    auto tree = juce::ValueTree::readFromData (data, sizeInBytes);
    if (! tree.hasType (stateType))
        return {};

    for (auto child : tree)
    {
        const auto* description = describedBy (child);
        // Lock flags, unknown IDs and other children stay in the tree unchanged.
        if (description == nullptr)
            continue;
        const auto& property = description->isHostParameter ? paramValueProp : hiddenValue;
        const auto* stored = child.getPropertyPointer (property);
        if (stored == nullptr)
            continue; // no value: the parameter's default, as JUCE's state loading gives it
        const auto number = readStoredNumber (*stored);
        if (! number)
            return {};
        const auto& range = description->range;
        // Clamped in double and stored back as a number, even if it was text: "1.5" in a range of
        // 0 to 1 becomes 1.0.
        child.setProperty (property, juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *number), nullptr);
    }
    return tree;
}

void ParameterManager::applyState (juce::ValueTree tree)
{
    std::map<juce::String, bool> locks;
    // Flags are collected before the tree goes live. A missing flag means the registered default,
    // not the current lock state, so restoring does not depend on what was locked before.
    for (const auto& [id, desc] : paramDatas)
    {
        const auto child = tree.getChildWithProperty (lockedName, id);
        locks[id] = child.isValid() ? static_cast<bool> (child.getProperty (lockedFlag, desc.defaultLocked)) : desc.defaultLocked;
    }

    const juce::ScopedLock sl (stateLock);
    // Calls valueTreeRedirected before it returns, so hidden values are set, and their listeners
    // called, while stateLock is held.
    valueTreeState->replaceState (tree);
    for (auto& [id, desc] : paramDatas)
        desc.isLocked = locks[id];
}

bool ParameterManager::loadState (const void* data, size_t sizeInBytes)
{
    auto tree = readState (data, sizeInBytes);
    if (! tree.isValid())
        return false;
    applyState (std::move (tree));
    return true;
}

juce::ValueTree ParameterManager::getParamTree (const juce::ValueTree& tree, const ParamData& data)
{
    // Matches on the ID property alone; the lock flag child uses another property name and is not
    // found here.
    return data.isHostParameter ? tree.getChildWithProperty (paramIdProp, data.id)
                                : tree.getChildWithProperty (hiddenName, data.id);
}

void ParameterManager::removeParamTrees (juce::ValueTree& tree, const juce::String& id)
{
    // Runs backwards because removing a child shifts the later ones down: after removing index 2,
    // indices 1 and 0 still point at the children not yet visited.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.getProperty (paramIdProp) == juce::var (id)
            || (child.hasType (hiddenType) && child.getProperty (hiddenName) == juce::var (id)))
            tree.removeChild (i, nullptr);
    }
}

// Runs when the state tree is replaced and copies hidden values out of it into their atomics.
void ParameterManager::valueTreeRedirected (juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        const auto* data = describedBy (child);
        // Host values are restored by the value-tree state itself.
        if (data == nullptr || data->isHostParameter)
            continue;
        // A tree given straight to the value-tree state was not read through readState: a stored value
        // that is not a finite number means the default, and the rest is clamped (in double, as a huge
        // double would become an infinite float).
        const auto stored = readStoredNumber (child.getProperty (hiddenValue)).value_or (data->defaultValue);
        // Going through setValue also notifies the listeners and queues the change action for the
        // next audio block.
        setValue (data->id, static_cast<float> (juce::jlimit (static_cast<double> (data->range.start), static_cast<double> (data->range.end), stored)));
    }
}
} // namespace corvane

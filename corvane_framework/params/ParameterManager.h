#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <optional>

namespace corvane
{
/** The parameter registry: every parameter is described once, becomes a host parameter of the
    value-tree state (or a hidden value the host never sees), and every change reaches its change
    action exactly once per audio block, on the audio thread, with the value holding at block start. */
class ParameterManager : private juce::AudioProcessorValueTreeState::Listener,
                         private juce::ValueTree::Listener
{
public:
    enum class ParamType : std::int32_t
    {
        Bool = 0,
        Int = 1,
        Float = 2,
        Choice = 3
    };

    /** Description of one parameter. Empty text functions mean the registry's defaults, which read
        the label and choices of the registered description. */
    struct ParamData
    {
        ParamType type = ParamType::Float;
        juce::String name;
        juce::String id;
        juce::String label;
        juce::StringArray choices;
        juce::NormalisableRange<float> range { 0.0f, 1.0f };
        float defaultValue = 0.0f;
        bool excludeFromPreset = false;
        bool isLocked = false;
        bool isHostParameter = true;
        std::function<juce::String (float, int)> stringFromValue;
        std::function<float (const juce::String&)> valueFromString;
        std::function<juce::String (bool, int)> stringFromBool;
        std::function<bool (const juce::String&)> boolFromString;
        std::function<juce::String (int, int)> stringFromInt;
        std::function<int (const juce::String&)> intFromString;
        bool isAutomatable = true;
        /** The change action; always called on the audio thread with the plain value. */
        std::function<void (float)> onValueChanged;
        bool defaultLocked = false;

        /** Logarithmic range from start to end (both > 0); legal values are snapped inside
            [lowLimit, highLimit] of the normalised position. */
        static juce::NormalisableRange<float> generateFrequencyRange (float start, float end, float lowLimit, float highLimit);

        /** Text of a Float value through this description's function or the default (one decimal + label). */
        juce::String floatToText (float value, int maxLength) const;
        float textToFloat (const juce::String& text) const;
        /** Default "On"/"Off", parsing "On" or "Y" (any case) as on. */
        juce::String boolToText (bool value, int maxLength) const;
        bool textToBool (const juce::String& text) const;
        /** Default: the choice name, the decimal text past the choices, empty for a negative index. */
        juce::String intToText (int value, int maxLength) const;
        /** Default: the index of a choice named by the text (any case), else the text as an integer. */
        int textToInt (const juce::String& text) const;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called on the thread that made the change, and again on the audio thread at block start. */
        virtual void parameterChanged (const juce::String& parameterID, float newValue) = 0;
    };

    /** Single-producer single-consumer ring of parameter IDs: 2048 slots, 2047 usable; a write into
        a full ring is dropped. Never allocates after construction. */
    class UpdateFifo
    {
    public:
        UpdateFifo();
        /** Returns false when the ring was full and nothing was written. */
        bool addToFIFO (const juce::String* ids, int count);
        /** Reads up to count IDs; returns the number read. */
        int readFromFIFO (juce::String* ids, int count);
        int getNumReady() const noexcept { return fifo.getNumReady(); }

        static constexpr int capacity = 2048;

    private:
        juce::AbstractFifo fifo { capacity };
        std::vector<juce::String> slots;
    };

    /** Component property in which every control keeps the ID of its parameter. */
    static const juce::Identifier COMPONENT_PARAM_ID;
    /** Type of the state-tree children that hold the lock flags ("locked_param"). */
    static const juce::Identifier lockedParamTreeType;

    ParameterManager() = default;
    ~ParameterManager() override;

    //== Registration: message thread, before initialise ==
    /** Registers one parameter; an ID already registered keeps its first description. */
    void addParam (ParamData data);
    /** Creates the value-tree state with the given root type; call once after the last addParam. */
    void initialise (juce::AudioProcessor& processor, const juce::Identifier& rootType);

    //== Values: any thread. Unregistered IDs throw std::out_of_range ==
    /** Plain value, snapped to the parameter's legal values; the default while a host has somehow
        set a value that is not a number. */
    float getValue (const juce::String& id) const;
    /** Sets the plain value, telling the host (host parameters) or the listeners (hidden ones). A
        value that is not finite is ignored; a hidden value is clamped to its range. */
    void setValue (const juce::String& id, float plainValue);
    /** The host parameter, or null for a hidden one. */
    juce::RangedAudioParameter* getParam (const juce::String& id) const;
    void beginChangeGesture (const juce::String& id);
    void endChangeGesture (const juce::String& id);
    void addListener (const juce::String& id, Listener* listener);
    void removeListener (const juce::String& id, Listener* listener);

    /** The registered description. */
    const ParamData& getParamData (const juce::String& id) const;
    bool isRegistered (const juce::String& id) const { return paramDatas.count (id) > 0; }
    /** Any thread but the audio thread (they take the state lock). */
    bool isLocked (const juce::String& id) const;
    void setLocked (const juce::String& id, bool locked);
    /** Registered IDs in registration order. */
    const juce::StringArray& getRegistrationOrder() const noexcept { return registrationOrder; }

    //== Thread hand-over and state ==
    /** The change handler: tells the ID's listeners and queues the ID for the audio thread. */
    void parameterChanged (const juce::String& id, float plainValue) override;
    /** Audio thread, start of every block: runs each changed parameter's action once. Never allocates. */
    void processPendingChanges();
    /** Message thread: writes hidden values into the state tree. */
    void flushParamsToTree();
    /** Message thread: writes the lock flags into the state tree. */
    void flushLockedParamsToTree();
    /** Any thread: a copy of the state tree with the hidden values and lock flags written into the
        copy (the live tree is left alone); a host parameter whose value is somehow not finite is
        saved as its default, so a saved state always loads again. */
    juce::ValueTree copyState() const;
    /** Any thread, without side effects: the tree held by a binary value-tree stream, when it is
        one well-formed tree of the state's root type whose every stored parameter value is a finite
        number (or a text that is one and nothing else); values outside a parameter's range are
        clamped into it. Otherwise an invalid tree: one bad value refuses the whole state. */
    juce::ValueTree readState (const void* data, size_t sizeInBytes) const;
    /** Any thread: makes tree (from readState) the state, taking it over. When this returns, every
        host parameter, hidden value and lock flag holds its restored value; the change actions
        follow at the next audio block. */
    void applyState (juce::ValueTree tree);
    /** Any thread: readState, then applyState when the data was accepted; returns whether it was.
        Refused data changes nothing. */
    bool loadState (const void* data, size_t sizeInBytes);
    /** Serialises every access to the state tree except the value-tree state's own, which locks
        itself: restores, saves, the preset manager and the editor's window scale hold it (taken
        before the value-tree state's lock, never after it). Never taken on the audio thread. */
    juce::CriticalSection& getStateLock() const noexcept { return stateLock; }
    const juce::Identifier& getStateType() const noexcept { return stateType; }
    /** A stored value as a number: a finite int, double or bool, or a text holding exactly one
        finite decimal number; nothing for anything else (nan, inf, 1e309, words, arrays). */
    static std::optional<double> readStoredNumber (const juce::var& stored);
    /** The child of tree holding the parameter's value, or an invalid tree. */
    static juce::ValueTree getParamTree (const juce::ValueTree& tree, const ParamData& data);
    /** Removes the children of tree that hold the value of id. */
    static void removeParamTrees (juce::ValueTree& tree, const juce::String& id);

    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;

private:
    struct LockedListeners
    {
        juce::CriticalSection lock;
        juce::ListenerList<Listener> listeners;
    };

    void valueTreeRedirected (juce::ValueTree& tree) override;
    std::unique_ptr<juce::RangedAudioParameter> createHostParameter (ParamData& data);
    const ParamData& lookUp (const juce::String& id) const;
    /** The description whose value a child of the state tree holds, or null. */
    const ParamData* describedBy (const juce::ValueTree& child) const;
    void writeHiddenValues (juce::ValueTree& tree) const;
    void writeLockFlags (juce::ValueTree& tree) const;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    juce::StringArray changedIds;
    UpdateFifo otherThreadQueue, audioThreadQueue;
    std::map<juce::String, ParamData> paramDatas;
    std::map<juce::String, std::unique_ptr<LockedListeners>> paramListeners;
    std::atomic<juce::Thread::ThreadID> audioThreadId { nullptr };
    std::map<juce::String, std::atomic<float>> hiddenValues;
    juce::StringArray registrationOrder;
    juce::Identifier stateType;
    mutable juce::CriticalSection stateLock;
    /** otherThreadQueue has one consumer, the audio thread, but the message thread and host threads
        (a restore) may write at once: writers take turns. */
    juce::SpinLock otherThreadWriteLock;
};
} // namespace corvane

#pragma once

#include "corvane_framework/params/ParameterManager.h"
#include "corvane_framework/plugin/CorvanePluginProcessor.h"
#include "corvane_framework/presets/PresetFolders.h"
#include "corvane_framework/presets/PresetManager.h"
#include "plugin/Effect.h"
#include "vedra/dynamics/BallisticsHoldFilter.h"

/** The object the host creates: owns the parameters, the effect chain, the input level meter and
    the AUTO MATCH logic; reports latency every block and hands its state to the host. */
class CorvaneAudioProcessor : public corvane::CorvanePluginProcessor
{
public:
    /** Presets and favourites in the user's standard folders (what hosts create). */
    CorvaneAudioProcessor();
    /** Presets and favourites in the given folders; nothing is written there until a save. */
    explicit CorvaneAudioProcessor (const corvane::PresetFolders& folders);
    ~CorvaneAudioProcessor() override;

    /** Root type of the state tree: "Plumora_state". */
    static const juce::Identifier k_stateId;
    /** Root property of the state tree holding the editor's scale (a double, 0.75 ... 1.5). */
    static const juce::Identifier scaleFactorId;

    const juce::String getName() const override { return "Plumora"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** Non-empty: VST3 validators reject a program without a name. */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    /** The plug-in window, at the scale stored in the state. Message thread. */
    juce::AudioProcessorEditor* createEditor() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Writes the whole state tree (any thread). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores on the calling thread, whichever it is: when this returns, every parameter, hidden
        value and lock flag holds its restored value (the chain follows at the next block, the
        editor on the message thread). A blob that is not a state of this plug-in, or holds a value
        that is not a finite number, is refused whole and changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Applies preset data as a state restore, keeping the editor's window scale. */
    void loadStateKeepingScale (const void* data, int sizeInBytes);

    /** The editor's window scale kept in the state (1.0 when none is stored). Message thread. */
    double getWindowScale() const;
    void setWindowScale (double scale);

    /** Saves the current settings as root/"User"/<name>.crv, the name made legal and kept inside
        that folder; a preset of the same name is replaced. Returns whether it was written. */
    bool savePreset (const juce::String& name) override;
    /** The preset root, created when missing. */
    juce::File getPresetRootDirectory() const;
    /** Where the preset browser keeps the favourites list. */
    const juce::File& getFavouritesFile() const noexcept { return presetFolders.favouritesFile; }
    corvane::PresetManager& getPresetManager() noexcept override { return *presetManager; }

    corvane::ParameterManager& getParameterManager() noexcept { return parameters; }
    Effect& getEffect() noexcept { return effect; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    /** Set by the AUTO MATCH button (message thread), taken by the next audio block. */
    std::atomic<bool> autoMatchRequest { false };
    /** Input peak level after the last block (linear), shown as INPUT LEVEL. */
    std::atomic<float> inputLevel { 0.0f };

private:
    void registerParameters();
    void updatePower();
    void measureInputLevel (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;
    void serveAutoMatch();
    bool restoreState (const void* data, int sizeInBytes, bool keepWindowScale);

    corvane::PresetFolders presetFolders;
    corvane::ParameterManager parameters;
    std::unique_ptr<corvane::PresetManager> presetManager;
    Effect effect;
    double currentSampleRate = 44100.0;
    vedra::BallisticsHoldFilter<float> inputLevelFollower;
    bool powerOn = true, hostBypassOn = false;
    /** Until the first prepareToPlay the chain has no buffers: a block passes through unchanged. */
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessor)
};

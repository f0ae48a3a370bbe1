#pragma once

#include "corvane_framework/presets/PresetManager.h"

namespace plumora::test
{
/** A processor with a small registry and a preset manager over a given root: "push" and "drive"
    (stored in presets), "ceiling" and the choice "quality" (excluded), the hidden "help" (excluded)
    and the hidden "colour" (stored). Its state blob is written as the product's is. */
class PresetTestHost : public juce::AudioProcessor
{
public:
    explicit PresetTestHost (const juce::File& presetRoot);
    ~PresetTestHost() override;

    static const juce::Identifier stateType;

    corvane::ParameterManager registry;
    std::unique_ptr<corvane::PresetManager> presets;

    /** Every parameter's value, keyed by ID, and "locked:ID" for each lock flag. */
    std::map<juce::String, float> snapshot() const;
    void set (const juce::String& id, float value) { registry.setValue (id, value); }
    float get (const juce::String& id) const { return registry.getValue (id); }

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "p"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
};
} // namespace plumora::test

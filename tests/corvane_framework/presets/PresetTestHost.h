#pragma once

#include "corvane_framework/presets/PresetManager.h"
#include "support/StubProcessor.h"

/** The IDs of the test host's parameters. */
namespace PresetTestIDs
{
inline constexpr char push[] = "push";
inline constexpr char drive[] = "drive";
inline constexpr char ceiling[] = "ceiling";
inline constexpr char quality[] = "quality";
inline constexpr char help[] = "help";
inline constexpr char colour[] = "colour";
} // namespace PresetTestIDs

namespace plumora::test
{
/** A processor with a small registry and a preset manager over a given root: "push" and "drive"
    (stored in presets), "ceiling" and the choice "quality" (excluded), the hidden "help" (excluded)
    and the hidden "colour" (stored). Its state blob is written as the product's is. */
class PresetTestHost : public StubProcessor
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

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
};
} // namespace plumora::test

/*
 * Builds the processor the preset tests run on: a registry of six parameters that mixes stored and
 * excluded, host-visible and hidden ones, with a preset manager on top. State goes out through the
 * registry's tree and comes back through its loadState, so a session blob carries the same tree
 * type as the registry.
 */
#include "PresetTestHost.h"

namespace plumora::test
{
using ParamData = corvane::ParameterManager::ParamData;
using ParamType = corvane::ParameterManager::ParamType;

const juce::Identifier PresetTestHost::stateType { "Test_state" };

namespace
{
ParamData makeParam (const char* id, ParamType type, float start, float end, float defaultValue, bool excluded, bool host)
{
    ParamData d;
    d.id = id;
    d.name = id;
    d.type = type;
    d.choices = { "Draft", "Good", "Excellent" };
    // Floats step by 0.1, choices and switches by whole numbers.
    d.range = { start, end, type == ParamType::Float ? 0.1f : 1.0f };
    d.defaultValue = defaultValue;
    d.excludeFromPreset = excluded;
    d.isHostParameter = host;
    return d;
}
} // namespace

PresetTestHost::PresetTestHost (const juce::File& presetRoot)
{
    registry.addParam (makeParam (PresetTestIDs::push, ParamType::Float, 0.0f, 100.0f, 0.0f, false, true));
    registry.addParam (makeParam (PresetTestIDs::drive, ParamType::Float, 0.0f, 100.0f, 0.0f, false, true));
    registry.addParam (makeParam (PresetTestIDs::ceiling, ParamType::Float, -60.0f, 0.0f, -0.1f, true, true));
    registry.addParam (makeParam (PresetTestIDs::quality, ParamType::Choice, 0.0f, 2.0f, 1.0f, true, true));
    registry.addParam (makeParam (PresetTestIDs::help, ParamType::Bool, 0.0f, 1.0f, 0.0f, true, false));
    registry.addParam (makeParam (PresetTestIDs::colour, ParamType::Float, 0.0f, 1.0f, 0.0f, false, false));
    // Comes after the parameters are registered and before the manager, which is handed the
    // finished registry.
    registry.initialise (*this, stateType);
    presets = std::make_unique<corvane::PresetManager> (*this, registry, presetRoot, ".crv");
}

PresetTestHost::~PresetTestHost()
{
    // Ends the manager while the registry and processor it was given still exist.
    presets.reset();
}

std::map<juce::String, float> PresetTestHost::snapshot() const
{
    std::map<juce::String, float> values;
    for (const auto& id : registry.getRegistrationOrder())
    {
        values[id] = registry.getValue (id);
        // The prefix keeps lock flags apart from values, so one map comparison covers both.
        values["locked:" + id] = registry.isLocked (id) ? 1.0f : 0.0f;
    }
    return values;
}

void PresetTestHost::getStateInformation (juce::MemoryBlock& destData)
{
    // Both flushes must precede copyState, or the blob could miss current values or locks.
    registry.flushParamsToTree();
    registry.flushLockedParamsToTree();
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    registry.valueTreeState->copyState().writeToStream (out);
}

void PresetTestHost::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size becomes 0; cast directly, -1 would turn into a huge length.
    registry.loadState (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));
}
} // namespace plumora::test

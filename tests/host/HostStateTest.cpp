// State restores through the host side of the plug-in interface. Both plug-in wrappers run the
// plug-in's message loop on a thread of its own, so every host call here comes from a thread that
// is not the plug-in's message thread, as with pluginval and Steinberg's validator.
#include "HostedPlugin.h"

using namespace plumora::test::host;

namespace
{
class HostState : public HostedPlugin
{
protected:
    /** The parameters a state carries. JUCE's LV2 host adds a "Bypass" of its own for the plug-in's
        lv2:enabled port, which JUCE's LV2 client writes into "Host Bypass" at every block: the
        port's value, not the state, decides both there. */
    std::vector<juce::AudioProcessorParameter*> stateParameters (juce::AudioPluginInstance& plugin) const
    {
        std::vector<juce::AudioProcessorParameter*> result;
        for (auto* p : plugin.getParameters())
            if (GetParam() == Format::vst3 || (p->getName (64) != "Bypass" && p->getName (64) != "Host Bypass"))
                result.push_back (p);
        return result;
    }

    /** JUCE's LV2 host hears the plug-in's parameter values only from its output events, which the
        plug-in writes at its next block; the VST3 controller holds them when setState returns. */
    void letTheHostHear (juce::AudioPluginInstance& plugin) const
    {
        if (GetParam() == Format::lv2)
            process (plugin, 1);
    }
};
} // namespace

TEST_P (HostState, EveryParameterIsRestoredWhenTheCallReturns)
{
    auto source = load();
    auto target = load();
    ASSERT_TRUE (source != nullptr && target != nullptr);
    prepareAndSettle (*source);
    prepareAndSettle (*target);

    const auto sourceParameters = stateParameters (*source);
    const auto targetParameters = stateParameters (*target);
    ASSERT_EQ (sourceParameters.size(), targetParameters.size());

    juce::Random random (1234);
    for (int trial = 0; trial < 100; ++trial)
    {
        for (auto* p : sourceParameters)
        {
            // Values the plug-in keeps as they are: a choice or switch position, or for the continuous
            // parameters a multiple of 1/200, which lies on the 0.1 grid of each of their ranges.
            const int steps = p->getNumSteps();
            const int positions = steps > 1 && steps < 10000 ? steps : 201;
            p->setValueNotifyingHost ((float) random.nextInt (positions) / (float) (positions - 1));
        }
        process (*source, 1); // the plug-in takes the host's changes with its next block
        juce::MemoryBlock state;
        source->getStateInformation (state);

        target->setStateInformation (state.getData(), (int) state.getSize());
        letTheHostHear (*target);
        for (size_t i = 0; i < sourceParameters.size(); ++i)
            ASSERT_NEAR (targetParameters[i]->getValue(), sourceParameters[i]->getValue(), 1.0e-6f)
                << targetParameters[i]->getName (64) << " in state " << trial << ": " << targetParameters[i]->getCurrentValueAsText()
                << " instead of " << sourceParameters[i]->getCurrentValueAsText();
    }
}

TEST_P (HostState, BypassRestoredIsHeardByTheHostAndTheAudio)
{
    // The sequence Steinberg's validator runs on the bypass parameter: set it, save, change it,
    // restore. The host's parameter and the processor must then agree. On LV2 the bypass is the
    // lv2:enabled port, so the plug-in's own switch (Power) runs the sequence there.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareAndSettle (*plugin);
    auto* bypass = GetParam() == Format::vst3 ? plugin->getBypassParameter() : findByName (*plugin, "Power");
    auto* output = findByName (*plugin, "Output");
    ASSERT_TRUE (bypass != nullptr && output != nullptr);
    const float bypassedValue = GetParam() == Format::vst3 ? 1.0f : 0.0f;

    output->setValueNotifyingHost (output->getValueForText ("-20.0 dB")); // processing is 20 dB quieter than bypass
    bypass->setValueNotifyingHost (bypassedValue);
    process (*plugin, 1);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    bypass->setValueNotifyingHost (1.0f - bypassedValue);
    process (*plugin, 20);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    letTheHostHear (*plugin);
    EXPECT_EQ (bypass->getValue(), bypassedValue) << "the host's parameter after the restore";

    // After the 35 ms fade the output is the input delayed by the latency, at full level.
    const auto audio = process (*plugin, 20);
    const float peakDb = juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples() / 2, audio.getNumSamples() / 2));
    EXPECT_NEAR (peakDb, juce::Decibels::gainToDecibels (0.25f), 0.1f) << "dBFS: the processor is not bypassed";
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostState, testing::Values (Format::vst3, Format::lv2), formatName);

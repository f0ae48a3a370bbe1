// The entry points a host may call in any order: before preparation, after release, twice in a row,
// and preparation again at other rates and block sizes. Each sequence must run without a crash, an
// assertion or a non-finite sample.
#include "HostedPlugin.h"

using namespace plumora::test::host;

namespace
{
class HostCallOrder : public HostedPlugin
{
};

enum Step { prepare48k, prepare96kSmall, prepare44kLarge, reset, processBlock, release, saveAndRestore, query };

struct Sequence
{
    const char* what;
    std::vector<Step> steps;
};

const Sequence sequences[] = {
    // (No query after a reset before prepare: JUCE's VST3 host resets by deactivating and activating
    // the component, which then refuses new bus arrangements, as a VST3 plug-in must while active.)
    { "reset before prepare, as a plug-in scanner does", { reset, reset } },
    { "state and queries before prepare", { query, saveAndRestore, saveAndRestore, query } },
    { "release before prepare, twice", { release, release, query } },
    { "process after release", { prepare48k, processBlock, release, processBlock, release, reset } },
    { "prepare twice in a row", { prepare48k, prepare48k, processBlock } },
    { "prepare again at other rates and block sizes", { prepare48k, processBlock, prepare96kSmall, processBlock, prepare44kLarge, processBlock, prepare48k, processBlock } },
    { "reset, state and queries while prepared", { prepare48k, processBlock, reset, reset, saveAndRestore, query, processBlock } },
};
} // namespace

TEST_P (HostCallOrder, EverySequenceIsSafe)
{
    for (const auto& sequence : sequences)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        int preparedBlock = blockSize;
        for (const auto step : sequence.steps)
        {
            switch (step)
            {
                case prepare48k: preparedBlock = blockSize; plugin->prepareToPlay (48000.0, preparedBlock); break;
                case prepare96kSmall: preparedBlock = 64; plugin->prepareToPlay (96000.0, preparedBlock); break;
                case prepare44kLarge: preparedBlock = 4096; plugin->prepareToPlay (44100.0, preparedBlock); break;
                case reset: plugin->reset(); break;
                case release: plugin->releaseResources(); break;
                case query:
                    EXPECT_TRUE (plugin->checkBusesLayoutSupported (plugin->getBusesLayout())) << sequence.what;
                    EXPECT_GE (plugin->getLatencySamples(), 0) << sequence.what;
                    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0) << sequence.what;
                    break;
                case saveAndRestore:
                {
                    juce::MemoryBlock state;
                    plugin->getStateInformation (state);
                    EXPECT_GT (state.getSize(), 0u) << sequence.what;
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                    break;
                }
                case processBlock:
                {
                    juce::AudioBuffer<float> buffer (std::max (2, plugin->getTotalNumOutputChannels()), preparedBlock);
                    juce::MidiBuffer midi;
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < preparedBlock; ++i)
                            buffer.setSample (ch, i, inputSample (i));
                    plugin->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < preparedBlock; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << sequence.what << ": sample " << i;
                    break;
                }
            }
        }
        plugin.reset();
        plumora::test::pumpMessages (10);
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostCallOrder, testing::Values (Format::vst3, Format::lv2), formatName);

/*
 * Drives the processor through the calls a host makes: layouts, prepare, blocks, state and
 * release. Parameter changes are set in plain units and reach the effect when a block runs, so
 * many tests run one block before they look at the result. Small helpers run single blocks or a
 * constant level; the tests then check levels, latency, allocations and exact samples.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include <thread>

namespace
{
// Takes plain units such as decibels or a choice index, not the 0 to 1 values a host sends.
void setPlain (CorvaneAudioProcessor& p, const char* id, float plain)
{
    p.getParameterManager().setValue (id, plain);
}

void runBlock (CorvaneAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Runs n blocks of a constant level on both channels. */
void runConstant (CorvaneAudioProcessor& p, float level, int blocks, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Filled again for each block, because processBlock overwrites the buffer with its output.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, blockSize);
        runBlock (p, buffer);
    }
}
} // namespace

TEST (Processor, BusLayouts)
{
    CorvaneAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; Set in, out; bool accepted; };
    const Case cases[] = { { "stereo to stereo", Set::stereo(), Set::stereo(), true },
                           { "mono to stereo is widened", Set::mono(), Set::stereo(), true },
                           { "mono to mono", Set::mono(), Set::mono(), true },
                           { "stereo to mono is refused", Set::stereo(), Set::mono(), false },
                           { "5.1 output is refused", Set::create5point1(), Set::create5point1(), false } };
    for (const auto& c : cases)
    {
        // Each layout has one input and one output bus; the question is put to a processor that
        // has not been prepared.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (Processor, ChangeActionsStoreIntoTheEffect)
{
    CorvaneAudioProcessor p;
    auto& registry = p.getParameterManager();
    auto& fx = p.getEffect();
    // Calls the registered action directly, with no parameter set and no block run, so values
    // between two choices can be tried as well.
    auto act = [&] (const char* id, float v) { registry.getParamData (id).onValueChanged (v); };

    // The two halves belong together: 1.5 gives 2 and 0.5 gives 0. Truncation would fail the
    // first, rounding halves up the second.
    act (ParamIDs::harmonicsType, 1.5f);
    EXPECT_EQ (fx.settings.harmonicsType, 2) << "halves round to even";
    act (ParamIDs::harmonicsType, 0.5f);
    EXPECT_EQ (fx.settings.harmonicsType, 0);
    // PUSH is in percent at the parameter and a fraction in the effect: 42 becomes 0.42.
    act (ParamIDs::push, 42.0f);
    EXPECT_FLOAT_EQ (fx.settings.pushAmount, 0.42f);
    EXPECT_FLOAT_EQ (fx.getAppliedSettings().pushAmount, 0.0f) << "the chain takes settings on at its next block";
    act (ParamIDs::linearPhase, 0.5f);
    EXPECT_TRUE (fx.settings.linearPhase) << "switches other than power count 0.5 as on";

    fx.inputGain.processor.reset();
    // -60 dB is 10^(-60/20) = 0.001. The input keeps that small gain, while the output treats the
    // same number as the bottom of its range and goes to 0.
    act (ParamIDs::inputGain, -60.0f);
    EXPECT_NEAR (fx.inputGain.processor.getGainLinear(), 0.001f, 1e-7f) << "-60 dB of input is not silence";
    act (ParamIDs::outputGain, -60.0f);
    EXPECT_EQ (fx.outputGain.processor.getGainLinear(), 0.0f) << "-Inf output silences";
}

TEST (Processor, PowerAndHostBypassCombine)
{
    struct Case { float power, hostBypass; bool active; };
    // The full truth table: the effect is active only with power on and host bypass off.
    for (const auto& c : { Case { 0, 0, false }, Case { 1, 1, false }, Case { 1, 0, true }, Case { 0, 1, false } })
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        setPlain (p, ParamIDs::power, c.power);
        setPlain (p, ParamIDs::hostBypass, c.hostBypass);
        // A silent block is enough, since the switches take effect while a block is processed.
        runConstant (p, 0.0f, 1, 256);
        EXPECT_EQ (p.getEffect().getIsPowered(), c.active) << "power " << c.power << ", host bypass " << c.hostBypass;
    }
}

TEST (Processor, MonoInputIsProcessedAsTwoIdenticalChannels)
{
    CorvaneAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before prepareToPlay.
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (44100.0, 128);

    // A mono-to-stereo buffer has two channels: the input arrives in channel 0 and channel 1 is
    // there for the output.
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    for (int i = 0; i < 128; ++i)
        buffer.setSample (0, i, std::sin (0.05f * static_cast<float> (i)) * 0.5f);
    runBlock (p, buffer);
    // Compared without a tolerance: both channels get the same input and the same processing, so
    // not even rounding may differ.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "sample " << i;
}

TEST (Processor, InputLevelFollowsThePeakAndHolds)
{
    CorvaneAudioProcessor p;
    // 480 samples are 10 ms at 48 kHz, so ten blocks make up the 100 ms named below.
    p.prepareToPlay (48000.0, 480);
    runConstant (p, 0.5f, 10, 480);
    EXPECT_NEAR (p.inputLevel.load(), 0.5f, 1e-4f) << "a 1 ms attack settles within 100 ms";
    runConstant (p, 0.0f, 100, 480); // one second of silence: inside the 2 s hold
    EXPECT_NEAR (p.inputLevel.load(), 0.5f, 1e-4f);

    // A host may send a block with no samples. There is no peak to follow then, and the held level
    // is dropped.
    juce::AudioBuffer<float> empty (2, 0);
    runBlock (p, empty);
    EXPECT_EQ (p.inputLevel.load(), 0.0f) << "an empty block stores 0";
}

TEST (Processor, AutoMatchSetsOutputMaxFromTheInputLevel)
{
    struct Case { const char* what; float level; float expectedCeilingDb; };
    // In decibels the levels are about -6.02, +3.5, -70.5, silence and -80. So 1.5 is cut to the
    // top of the range and 3e-4 is raised to its bottom, while 1e-4 is treated as no signal and
    // leaves the default of -0.1.
    const Case cases[] = { { "-6.02 dB snaps to -6.0", 0.5f, -6.0f },
                           { "louder than full scale gives 0 dB", 1.5f, 0.0f },
                           { "a faint signal below the range gives its bottom", 3.0e-4f, -60.0f },
                           { "silence leaves OUTPUT MAX as it was", 0.0f, -0.1f },
                           { "-80 dB counts as silence, as the read-out shows it", 1.0e-4f, -0.1f } };
    for (const auto& c : cases)
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay (48000.0, 480);
        // Ten blocks let the input level settle first, since the match uses the measured level.
        runConstant (p, c.level, 10, 480);
        p.autoMatchRequest = true;
        runConstant (p, c.level, 1, 480);
        EXPECT_FALSE (p.autoMatchRequest.load()) << "the request is consumed once";
        EXPECT_NEAR (p.getParameterManager().getValue (ParamIDs::ceiling), c.expectedCeilingDb, 1e-4f) << c.what;
        // OUTPUT MAX changes during the block that handles the request, so the chain's own
        // settings need one more block to catch up.
        runConstant (p, c.level, 1, 480);
        EXPECT_NEAR (p.getEffect().getAppliedSettings().ceilingDb, c.expectedCeilingDb, 1e-4f) << "the chain follows at the next block: " << c.what;
    }
}

TEST (Processor, ProcessBlockNeverAllocatesOncePrepared)
{
    // The sizes include single samples, an odd 7 and a large 4096, so different ways of splitting
    // a block get exercised.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 7, 64, 512, 4096 })
        {
            CorvaneAudioProcessor p;
            p.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            juce::Random random (7);
            // Writes into a buffer that already exists, so the test's own filling adds nothing to
            // the count.
            auto fill = [&] {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            };
            fill();
            p.processBlock (buffer, midi); // first block runs every change action once

            juce::AudioBuffer<float> empty (2, 0);
            // Created after the buffers and the first block, so the set-up is not counted.
            plumora::test::AllocationCounter counter;
            for (int b = 0; b < 8; ++b)
            {
                fill();
                p.processBlock (buffer, midi);
            }
            // The empty block takes a path of its own and must not allocate either.
            p.processBlock (empty, midi);
            EXPECT_EQ (counter.getCount(), 0) << "allocations at " << rate << " Hz, block " << block;
        }
}

TEST (Processor, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    // The longest latency is Linear Phase at the highest rate: its FIRs span a fixed time.
    struct Case { double rate; bool linearPhase; };
    for (const auto& c : { Case { 48000.0, false }, Case { 384000.0, true } })
    {
        CorvaneAudioProcessor p;
        setPlain (p, ParamIDs::quality, 0.0f);
        setPlain (p, ParamIDs::linearPhase, c.linearPhase ? 1.0f : 0.0f);
        p.prepareToPlay (c.rate, 256);
        runConstant (p, 0.0f, 1, 256); // the first block applies the settings
        // Prepared a second time because Linear Phase and Quality change the latency. After this
        // the processor starts afresh with the value they lead to, and that is the one read below.
        p.prepareToPlay (c.rate, 256);
        // Switched off after preparing, so the first blocks still hold the fade from the chain to
        // the dry path; they are left out of the comparison.
        setPlain (p, ParamIDs::power, 0.0f);
        const int latency = p.getLatencySamples();
        ASSERT_GT (latency, 0);
        // About 1680 samples at 48 kHz and 13440 at 384 kHz.
        const int fade = (int) std::ceil (0.035 * c.rate); // then only the dry path runs
        juce::Random random (3);
        std::vector<float> input, output;
        juce::AudioBuffer<float> buffer (2, 256);
        // Runs far enough to leave at least 4096 samples to compare after the latency and the
        // fade.
        while ((int) output.size() < latency + fade + 4096)
        {
            for (int i = 0; i < 256; ++i)
            {
                const float x = random.nextFloat() - 0.5f;
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
                input.push_back (x);
            }
            runBlock (p, buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        // A latency that changed on the way would make the index below point to the wrong input
        // sample.
        ASSERT_EQ (p.getLatencySamples(), latency);
        // A bit-exact delayed copy.
        for (size_t i = (size_t) (latency + fade); i < output.size(); ++i)
            ASSERT_EQ (output[i], input[i - static_cast<size_t> (latency)]) << "sample " << i << ", latency " << latency << " at " << c.rate << " Hz";
    }
}

TEST (Processor, PrepareReportsTheLatencyTheFirstBlocksHave)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay (rate, 512);
        const int prepared = p.getLatencySamples();
        // Two blocks, so that settings applied in the first are in force for the second.
        runConstant (p, 0.1f, 2, 512);
        EXPECT_EQ (p.getLatencySamples(), prepared) << "a host compensates what prepareToPlay reports, at " << rate << " Hz";
    }
}

TEST (Processor, AnyHostCallOrderIsSafe)
{
    // Hosts call the entry points in orders of their own: a scanner resets a processor it never
    // prepared, a host queries state and layout first, or releases twice and processes after it.
    enum Step { prepare48k, prepare96kSmall, prepare44kLarge, reset, process, processLarge, processEmpty, release, saveAndRestore, query };
    struct Case { const char* what; std::vector<Step> steps; };
    const Case cases[] = {
        { "reset before prepare (a plug-in scanner)", { reset, reset } },
        { "process before prepare", { process, processLarge, processEmpty } },
        { "state and queries before prepare", { query, saveAndRestore, saveAndRestore, query } },
        { "release before prepare, twice", { release, release, process } },
        { "process after release", { prepare48k, process, release, process, release, reset, process } },
        { "prepare twice in a row", { prepare48k, prepare48k, process } },
        { "prepare again at other rates and block sizes", { prepare48k, process, prepare96kSmall, process, prepare44kLarge, processLarge, process } },
        { "a block larger than prepared", { prepare96kSmall, processLarge, process } },
        { "reset, state and queries while prepared", { prepare48k, process, reset, reset, saveAndRestore, query, process } },
    };

    for (const auto& c : cases)
    {
        // A new processor per case, so that each sequence starts from the unprepared state.
        CorvaneAudioProcessor p;
        // A value other than the default of 0, so that the restore step can tell a kept state from
        // a lost one.
        p.getParameterManager().setValue (ParamIDs::push, 70.0f);
        juce::Random random (11);
        for (const auto step : c.steps)
        {
            switch (step)
            {
                case prepare48k: p.prepareToPlay (48000.0, 512); break;
                case prepare96kSmall: p.prepareToPlay (96000.0, 64); break;
                case prepare44kLarge: p.prepareToPlay (44100.0, 4096); break;
                case reset: p.reset(); break;
                case release: p.releaseResources(); break;
                case query:
                {
                    EXPECT_TRUE (p.checkBusesLayoutSupported (p.getBusesLayout())) << c.what;
                    EXPECT_GE (p.getLatencySamples(), 0) << c.what;
                    // The reported tail must be 0 whether or not the processor has been prepared.
                    EXPECT_EQ (p.getTailLengthSeconds(), 0.0) << c.what;
                    break;
                }
                case saveAndRestore:
                {
                    // Saves and restores on the same processor, as a host may do between blocks.
                    juce::MemoryBlock state;
                    p.getStateInformation (state);
                    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    EXPECT_FLOAT_EQ (p.getParameterManager().getValue (ParamIDs::push), 70.0f) << c.what;
                    break;
                }
                case process:
                case processLarge:
                case processEmpty:
                {
                    // 8192 is larger than any size prepared here, the largest being 4096. Even the
                    // ordinary 256 exceeds the 64 of prepare96kSmall, so that case also covers
                    // oversized blocks.
                    const int n = step == process ? 256 : (step == processLarge ? 8192 : 0);
                    juce::AudioBuffer<float> buffer (2, n);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            buffer.setSample (ch, i, 0.8f * (random.nextFloat() - 0.5f));
                    runBlock (p, buffer);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 2.0f)
                                << c.what << ": sample " << i << " is " << buffer.getSample (ch, i);
                    break;
                }
            }
        }
    }
}

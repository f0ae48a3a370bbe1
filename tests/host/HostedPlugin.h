#pragma once

// The fixture of the host tests: loads the built VST3 or LV2 bundle through JUCE's own hosting, as a
// DAW would, and drives it only through the host side of the plug-in interface.
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace plumora::test::host
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

/** The host parameters in registration order (`help` is the registry's hidden value and not among them). */
inline constexpr const char* expectedNames[] = { "Power", "Host Bypass", "Input", "Output", "Focus", "Push", "Harmonics", "Dimension",
                                                 "Harmonics Type", "Output Max", "Linear Phase", "Dither", "Quality", "Stereo Mode", "Stereo Link" };

enum class Format { vst3, lv2 };

/** JUCE 7.0.5's VST3 client on Linux runs its own message thread when the host gives it no run loop
    (JUCE's host gives one only to an open editor), so it calls the host's restartComponent (after a
    latency change) from that thread, and JUCE's host asserts on it before coping. That one assertion
    is JUCE talking to JUCE; every other message still goes to the test main's logger. */
class KnownVst3HostAssertionFilter final : public juce::Logger
{
public:
    KnownVst3HostAssertionFilter() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~KnownVst3HostAssertionFilter() override { juce::Logger::setCurrentLogger (previous); }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("juce_VST3PluginFormat.cpp:3635") || previous == nullptr)
            return;
        previous->writeToLog (message);
    }

    juce::Logger* previous;
};

inline std::string formatName (const testing::TestParamInfo<Format>& info) { return info.param == Format::vst3 ? "VST3" : "LV2"; }
inline void PrintTo (Format format, std::ostream* os) { *os << (format == Format::vst3 ? "VST3" : "LV2"); }

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite()
    {
        // LV2 hosting also scans ~/.lv2, where an installed (older) Plumora would shadow the build under
        // test: each suite runs in a home of its own, removed after it.
        home() = std::make_unique<TemporaryFolder>();
        setenv ("HOME", home()->get().getFullPathName().toRawUTF8(), 1);
    }

    static void TearDownTestSuite() { home().reset(); }

    static std::unique_ptr<TemporaryFolder>& home()
    {
        static std::unique_ptr<TemporaryFolder> folder;
        return folder;
    }

    void SetUp() override
    {
        if (GetParam() == Format::vst3)
        {
            auto* vst3 = new juce::VST3PluginFormat();
            formats.addFormat (vst3);
            vst3->findAllTypesForFile (types, PLUMORA_VST3_BUNDLE);
        }
        else
        {
            auto* lv2 = new juce::LV2PluginFormat();
            formats.addFormat (lv2);
            lv2->searchPathsForPlugins (juce::FileSearchPath (juce::File (PLUMORA_LV2_BUNDLE).getParentDirectory().getFullPathName()), false, false);
            lv2->findAllTypesForFile (types, PLUMORA_LV2_URI);
        }
        ASSERT_EQ (types.size(), 1) << "the bundle should hold exactly one plug-in";
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName (64) == name)
                return p;
        return nullptr;
    }

    /** VST3 hosting shows the plug-in's own text. LV2 hosting shows a float as a bare number and
        labels a choice by scale points, which JUCE 7.0.5's LV2 client writes with normalised values
        against a plain range (so they name the wrong entries); there the normalised value is compared. */
    void expectShows (juce::AudioProcessorParameter* parameter, const juce::String& text, float normalisedValue) const
    {
        ASSERT_NE (parameter, nullptr);
        if (GetParam() == Format::lv2)
            EXPECT_NEAR (parameter->getValue(), normalisedValue, 1.0e-4f) << parameter->getName (64) << " shows " << parameter->getCurrentValueAsText();
        else
            EXPECT_EQ (parameter->getCurrentValueAsText(), text) << parameter->getName (64);
    }

    /** Prepares a fresh instance and lets it settle as in a host whose audio is already running: one
        block (a hosted LV2 instance sends its own values to the host with its first block, replacing
        changes made before it), then the message loop runs until the latency has reached the host
        (VST3 reports it asynchronously, through restartComponent). */
    static void prepareAndSettle (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (sampleRate, blockSize);
        process (plugin, 1);
        plumora::test::pumpMessagesUntil ([&plugin] { return plugin.getLatencySamples() != 0; });
    }

    /** The test input: a 440 Hz sine at -12 dBFS in both channels. */
    static float inputSample (int index) { return 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * float (index) / float (sampleRate)); }

    /** Processes `blocks` blocks of the test input; returns the output's first two channels. */
    static juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, int blocks)
    {
        juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), blockSize);
        juce::AudioBuffer<float> output (2, blocks * blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, inputSample (b * blockSize + i));
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
        }
        return output;
    }

    KnownVst3HostAssertionFilter knownAssertion;
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> types;
};
} // namespace plumora::test::host

// Loads the built VST3 and LV2 bundles through JUCE's own hosting, as a DAW would, and drives them
// only through the host side of the plug-in interface.
#include "HostedPlugin.h"
#include "support/Display.h"

using namespace plumora::test::host;

TEST_P (HostedPlugin, DescribesItselfAsAStereoEffect)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Plumora");
    EXPECT_EQ (description.manufacturerName, "Corvane Audio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
}

TEST_P (HostedPlugin, ListsTheFifteenHostParametersInRegistrationOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (64));
    juce::StringArray expected;
    for (const auto* name : expectedNames)
        expected.add (name);

    if (GetParam() == Format::lv2)
    {
        // LV2 parameters travel as patch properties, which carry no order: JUCE's LV2 host lists them
        // sorted by URI, plus a "Bypass" of its own for the plug-in's lv2:enabled port.
        EXPECT_TRUE (names.contains ("Bypass")) << "got: " << names.joinIntoString (", ");
        names.removeString ("Bypass");
        names.sort (true);
        expected.sort (true);
    }
    EXPECT_EQ (names.joinIntoString (", "), expected.joinIntoString (", "));
    EXPECT_FALSE (names.contains ("Help"));

    expectShows (findByName (*plugin, "Output Max"), "-0.1 dB", 59.9f / 60.0f);
    expectShows (findByName (*plugin, "Harmonics Type"), "PURE", 0.5f);
}

TEST_P (HostedPlugin, ProcessesAudio)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    prepareAndSettle (*plugin);
    const auto output = process (*plugin, 40);
    bool finite = true;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            finite = finite && std::isfinite (output.getSample (ch, i));
    ASSERT_TRUE (finite) << "the plug-in produced a non-finite sample";
    const float peakDb = juce::Decibels::gainToDecibels (output.getMagnitude (0, output.getNumSamples()), -200.0f);
    EXPECT_GT (peakDb, -40.0f) << "dBFS output peak from a -12 dBFS sine";
    EXPECT_LE (peakDb, 0.0f) << "dBFS output peak above full scale";
    plugin->releaseResources();
}

TEST_P (HostedPlugin, BypassedOutputIsTheInputDelayedByTheReportedLatency)
{
    // The latency the host learns through the plug-in interface is the delay the audio really has.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareAndSettle (*plugin);
    auto* power = findByName (*plugin, "Power");
    ASSERT_NE (power, nullptr);
    power->setValueNotifyingHost (0.0f);
    const auto output = process (*plugin, 40);
    const int latency = plugin->getLatencySamples();
    ASSERT_GE (latency, 0);

    const int afterFade = (int) (0.1 * sampleRate);   // the bypass cross-fade takes 35 ms
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = std::max (afterFade, latency); i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (output.getSample (ch, i) - inputSample (i - latency)));
    EXPECT_LT (juce::Decibels::gainToDecibels (worst, -200.0f), -100.0f)
        << "dB residual against the input delayed by the reported " << latency << " samples";
}

TEST_P (HostedPlugin, StateSavedFromOneInstanceRestoresIntoAnother)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    prepareAndSettle (*first);

    auto* ceiling = findByName (*first, "Output Max");
    auto* type = findByName (*first, "Harmonics Type");
    auto* push = findByName (*first, "Push");
    ASSERT_TRUE (ceiling != nullptr && type != nullptr && push != nullptr);
    ceiling->setValueNotifyingHost (ceiling->getValueForText ("-3.0 dB"));
    type->setValueNotifyingHost (1.0f);                  // WARM
    push->setValueNotifyingHost (0.425f);                // 42.5 %
    process (*first, 1);                                 // an LV2 instance takes queued changes with the next block
    expectShows (ceiling, "-3.0 dB", 57.0f / 60.0f);
    expectShows (type, "WARM", 1.0f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    prepareAndSettle (*second);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // A plug-in may apply a restore on its own message thread: give it a moment, then compare every value.
    const auto restored = [&]
    {
        for (int i = 0; i < first->getParameters().size(); ++i)
            if (std::abs (first->getParameters()[i]->getValue() - second->getParameters()[i]->getValue()) > 1.0e-6f)
                return false;
        return true;
    };
    for (int attempt = 0; attempt < 100 && ! restored(); ++attempt)
    {
        process (*second, 1);
        plumora::test::pumpMessages (20);
    }
    for (int i = 0; i < first->getParameters().size(); ++i)
        EXPECT_NEAR (second->getParameters()[i]->getValue(), first->getParameters()[i]->getValue(), 1.0e-6f)
            << second->getParameters()[i]->getName (64) << " did not come back: "
            << second->getParameters()[i]->getCurrentValueAsText() << " instead of " << first->getParameters()[i]->getCurrentValueAsText();
    expectShows (findByName (*second, "Output Max"), "-3.0 dB", 57.0f / 60.0f);
    expectShows (findByName (*second, "Harmonics Type"), "WARM", 1.0f);
}

TEST_P (HostedPlugin, EditorOpensResizesAndClosesInARealWindow)
{
    if (! plumora::test::displayAvailable())
        GTEST_SKIP() << plumora::test::noDisplayMessage;
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareAndSettle (*plugin);
    ASSERT_TRUE (plugin->hasEditor());

    // A host window on the virtual display, as a DAW would give the plug-in.
    struct HostWindow : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } window;
    window.setOpaque (true);
    window.setBounds (40, 40, 1000, 1000);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    auto waitForWidth = [&] (juce::Component& editor, int width) {
        for (int waited = 0; waited < 3000 && editor.getWidth() != width; waited += 20)
        {
            process (*plugin, 1);
            plumora::test::pumpMessages (20);
        }
        return editor.getWidth();
    };

    for (int opening = 0; opening < 2; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window.addAndMakeVisible (*editor);
        const int expected = opening == 0 ? 600 : 750;
        EXPECT_EQ (waitForWidth (*editor, expected), expected) << (opening == 0 ? "the default size" : "the size it was left at");
        EXPECT_EQ (editor->getHeight(), editor->getWidth());

        if (opening == 0)
        {
            // The host resizes the window from its side; the plug-in keeps it square and inside its limits.
            // VST3 hosting asks the plug-in's constraint first; JUCE's LV2 hosting keeps its own
            // frame at the size asked.
            if (GetParam() == Format::vst3)
            {
                editor->setSize (1200, 1200);
                EXPECT_EQ (waitForWidth (*editor, 900), 900) << "the largest size";
                EXPECT_EQ (editor->getHeight(), 900);
            }
            editor->setSize (750, 750);
            EXPECT_EQ (waitForWidth (*editor, 750), 750);
            EXPECT_EQ (editor->getHeight(), 750);
        }
        process (*plugin, 4);
        plumora::test::pumpMessages (100);
        window.removeChildComponent (editor.get());
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        plumora::test::pumpMessages (100);
    }
    window.removeFromDesktop();
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);

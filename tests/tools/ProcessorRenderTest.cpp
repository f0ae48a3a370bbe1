// The renderer driving the product's own processor, as plumora-render does.
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/OfflineRenderer.h"
#include "tools/render/RenderCommand.h"
#include <gtest/gtest.h>

using plumora::render::ParameterAssignment;

// Resolves each text against the real processor and converts the normalised result back to plain
// units. Nothing is applied, so one processor serves all the cases.
TEST (ProcessorRender, TakesPlainValuesAndTheProcessorsOwnTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expectedPlain;
    };
    // Choices are expected as their index and switches as 0 or 1; the others are in the
    // parameter's own unit. "-Inf" stands for the bottom of the gain range, -60.
    const Case cases[] = {
        { ParamIDs::harmonicsType, "WARM", 2.0f }, { ParamIDs::ceiling, "-1", -1.0f },       { ParamIDs::power, "Off", 0.0f },
        { ParamIDs::outputGain, "-Inf", -60.0f },  { ParamIDs::inputGain, "+3.5 dB", 3.5f }, { ParamIDs::focus, "50%", 50.0f },
        { ParamIDs::quality, "Pristine", 3.0f },    { ParamIDs::dither, "Dither 24 bits", 2.0f }, { ParamIDs::linearPhase, "On", 1.0f },
    };
    CorvaneAudioProcessor processor;
    for (const auto& c : cases)
    {
        ParameterAssignment assignment;
        const auto result = ParameterAssignment::resolve (processor, c.id, c.text, assignment);
        ASSERT_TRUE (result.wasOk()) << c.id << "=" << c.text << ": " << result.getErrorMessage();
        // Only a ranged parameter can turn the normalised value back into a plain one, hence the
        // cast and the check before it is used.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (assignment.getParameter());
        ASSERT_NE (ranged, nullptr);
        // The tolerance covers float rounding on the way to the 0 to 1 range and back.
        EXPECT_NEAR (ranged->convertFrom0to1 (assignment.getNormalisedValue()), c.expectedPlain, 1.0e-4f) << c.id << "=" << c.text;
    }

    ParameterAssignment hidden;
    EXPECT_TRUE (ParameterAssignment::resolve (processor, ParamIDs::help, "On", hidden).failed()) << "help is not a host parameter";
}

// A setting that is no host parameter has no parameter object to assign to, so the test reads the
// effect of apply() from the registry instead.
TEST (ProcessorRender, HiddenSettingsOfTheProcessingTakeTheirTextsOrIndices)
{
    CorvaneAudioProcessor processor;
    auto& registry = processor.getParameterManager();
    ASSERT_EQ (registry.getParam (ParamIDs::truePeak), nullptr) << "the setting is not a host parameter";

    // The lower-case "bs.1770" shows that case does not matter, and "1" that an index works as
    // well as a name.
    for (const auto& [text, expected] : { std::pair { "Precise", 1.0f }, std::pair { "bs.1770", 0.0f }, std::pair { "1", 1.0f } })
    {
        ParameterAssignment assignment;
        ASSERT_TRUE (ParameterAssignment::resolve (processor, ParamIDs::truePeak, text, assignment).wasOk()) << text;
        EXPECT_EQ (assignment.getParameter(), nullptr);
        // Start from the opposite value, so that the check can pass only if apply() writes. For
        // "Precise" the registry goes from 0 to 1.
        registry.setValue (ParamIDs::truePeak, 1.0f - expected);
        assignment.apply();
        EXPECT_EQ (registry.getValue (ParamIDs::truePeak), expected) << text;
    }
    // Refused are a name that is not in the list, an index past the last one, which is 1, and a
    // fraction between two indices.
    for (const char* text : { "Fast", "2", "0.5", "" })
    {
        ParameterAssignment assignment;
        const auto result = ParameterAssignment::resolve (processor, ParamIDs::truePeak, text, assignment);
        EXPECT_TRUE (result.failed()) << text;
        EXPECT_TRUE (result.getErrorMessage().contains ("one of BS.1770, Precise")) << result.getErrorMessage();
    }
}

TEST (ProcessorRender, SwitchedOffBeforeTheFirstBlockTheOutputIsTheInputFromItsFirstSample)
{
    // Switched off, the processor runs its latency-matched dry path; with the latency removed the output
    // must be the input again, whatever the engine settings (which change the latency) are. Nothing has
    // been heard before the first block, so there is no fade from the wet path: the first samples are
    // exact too, also in blocks longer than the latency.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        int blockSize;
    };
    const Case cases[] = {
        { "defaults", {}, 512 },
        { "blocks longer than the latency", {}, 4096 },
        { "linear phase at the highest quality", { { ParamIDs::quality, "Pristine" }, { ParamIDs::linearPhase, "On" } }, 512 },
    };
    // Three seconds of the demo's full groove keep the slowest settings quick.
    const auto demo = plumora::render::DemoSignal::synthesise (44100.0);
    // Copies seconds 2 to 5 of the demo, 132300 samples from sample 88200 on.
    juce::AudioBuffer<float> input (2, 3 * 44100);
    for (int ch = 0; ch < 2; ++ch)
        input.copyFrom (ch, 0, demo, ch, 2 * 44100, input.getNumSamples());
    for (const auto& c : cases)
    {
        CorvaneAudioProcessor processor;
        // Element 0 switches the power off; the case's own settings are appended after it. Each
        // resolve call fills the element just added and is done with the reference before the
        // vector can grow again.
        std::vector<ParameterAssignment> assignments (1);
        ASSERT_TRUE (ParameterAssignment::resolve (processor, ParamIDs::power, "Off", assignments[0]).wasOk());
        for (const auto& [id, value] : c.settings)
            ASSERT_TRUE (ParameterAssignment::resolve (processor, id, value, assignments.emplace_back()).wasOk()) << id;

        // The audio source gets a copy, as it refers to the samples it is given (false means it
        // does not copy them). That buffer must therefore outlive the source, and input stays
        // untouched for the comparison.
        auto source = input;
        juce::MemoryAudioSource memory (source, false);
        plumora::render::OfflineRenderer renderer;
        juce::AudioBuffer<float> output (2, 0);
        // Collects the rendered audio by growing the output for each block. The old length is read
        // before setSize, because it is where the new samples go, and the true argument keeps what
        // was collected so far.
        renderer.onOutputBlock = [&] (const juce::AudioBuffer<float>& block, int start, int n)
        {
            const int at = output.getNumSamples();
            output.setSize (2, at + n, true);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, at, block, ch, start, n);
            return juce::Result::ok();
        };
        plumora::render::OfflineRenderer::Result result;
        ASSERT_TRUE (renderer.render (processor, memory, 2, input.getNumSamples(), 44100.0, c.blockSize, assignments, result).wasOk());
        // Equal lengths are asserted first, because the loops below index both buffers by the
        // input's length.
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

        // Counts the samples that are not bit-identical and keeps the earliest position over both
        // channels. If channel 0 first differs at 500 and channel 1 at 20, first ends as 20.
        int differing = 0, first = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                if (output.getSample (ch, i) != input.getSample (ch, i))
                    first = (differing++ == 0 || i < first) ? i : first;
        EXPECT_EQ (differing, 0) << c.what << ": the first differs at sample " << first << ", with " << result.latencySamples
                                 << " samples of latency removed";
    }
}

// With neither an input file nor -o the command renders the built-in demo and only reports, so no
// file is written to the working directory. The loudness line in the report shows that a render
// took place.
TEST (ProcessorRender, TheDemoCommandOfTheReadmeSucceeds)
{
    const plumora::render::RenderCommand command ([] { return std::make_unique<CorvaneAudioProcessor>(); });
    const auto outcome = command.run ({ "--set", "harmonics_type=WARM", "--set", "ceiling=-1", "--set", "power=Off" },
                                      juce::File::getCurrentWorkingDirectory(), nullptr);
    ASSERT_EQ (outcome.exitCode, plumora::render::RenderCommand::success) << outcome.error;
    EXPECT_TRUE (outcome.report.contains ("Integrated")) << outcome.report;
}

/*
 * Runs a set of stress signals through each engine, in Precise mode, at three ceilings and three
 * PUSH settings, and measures the output with the 16x reference meter. Each result is checked
 * against the ceiling, and the worst excess per signal is written to a report file for that
 * engine.
 */
#include <gtest/gtest.h>
#include "ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/ReferenceTruePeakMeter.h"
#include "support/StressSignals.h"
#include <map>

using plumora::test::ChainHarness;

namespace
{
struct Engine
{
    int quality;
    bool linearPhase;
};

class PreciseTruePeak : public ::testing::TestWithParam<Engine>
{
};

// The name goes into both the test name and the report's file name, so it has to stay unique per
// engine. quality indexes the array directly and must be 0 to 3.
std::string engineName (const ::testing::TestParamInfo<Engine>& info)
{
    static const char* names[] = { "Draft", "Good", "Excellent", "Pristine" };
    return std::string (names[info.param.quality]) + (info.param.linearPhase ? "LinearPhase" : "");
}
} // namespace

TEST_P (PreciseTruePeak, TheFineReferenceReadsAtMostATenthOfADecibelOverTheCeiling)
{
    constexpr double rate = 48000.0;
    const auto engine = GetParam();
    const auto signals = plumora::test::StressSignals::all (24000, rate);
    std::map<std::string, double> worstOverDb;
    for (float ceilingDb : { -0.1f, -1.0f, -6.0f })
        for (float push : { 0.0f, 50.0f, 100.0f })
            for (const auto& signal : signals)
            {
                // A new chain for each combination keeps limiter state from one signal out of the
                // next.
                ChainHarness chain (rate, 512, { { ParamIDs::ceiling, ceilingDb }, { ParamIDs::push, push }, { ParamIDs::quality, static_cast<float> (engine.quality) },
                                                 { ParamIDs::linearPhase, engine.linearPhase ? 1.0f : 0.0f }, { ParamIDs::truePeak, 1.0f } });
                // The 8192 extra samples of silence let the delayed end of the signal come out and
                // be measured too.
                juce::AudioBuffer<float> out (2, signal.buffer.getNumSamples() + 8192);
                out.clear();
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, 0, signal.buffer, ch, 0, signal.buffer.getNumSamples());
                chain.render (out);
                const auto referenceDb = plumora::test::ReferenceTruePeakMeter::measureDb (out);
                // With OUTPUT MAX at -1 dB, up to -0.9 dB passes. A failure does not end the test,
                // so the report is still written.
                EXPECT_LE (referenceDb, ceilingDb + 0.1) << signal.name << ", OUTPUT MAX " << ceilingDb << " dB, PUSH " << push;
                // Starts each signal at -100, because operator[] would start it at 0 and hide
                // results below the ceiling, such as -0.3.
                worstOverDb.try_emplace (signal.name, -100.0);
                worstOverDb[signal.name] = std::max (worstOverDb[signal.name], referenceDb - ceilingDb);
            }

    juce::String report ("worst 16x reference true peak over OUTPUT MAX (dB), Precise, " + engineName ({ engine, 0 }) + "\n");
    for (const auto& [name, over] : worstOverDb)
        report << name << ": " << juce::String (over, 3) << "\n";
    juce::File (PLUMORA_ARTEFACT_DIR).getChildFile ("precise-ceiling-" + engineName ({ engine, 0 }) + ".txt").replaceWithText (report);
}

INSTANTIATE_TEST_SUITE_P (EveryEngine, PreciseTruePeak,
                          ::testing::Values (Engine { 0, false }, Engine { 1, false }, Engine { 2, false }, Engine { 3, false },
                                             Engine { 0, true }, Engine { 1, true }, Engine { 2, true }, Engine { 3, true }),
                          engineName);

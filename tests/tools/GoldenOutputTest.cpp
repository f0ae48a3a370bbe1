// Golden outputs: the whole processor at every Quality with and without Linear Phase, on the demo and on three
// test signals, reduced to a 64-bit hash of the output's float bits. A refactoring that must not change what
// the processor computes keeps every hash.
//
// A change that is meant to change the sound changes the hashes. Regenerate the table then with
//     PLUMORA_PRINT_GOLDEN=1 build/tests/tools_tests --gtest_filter='GoldenOutput*'
// which prints the new rows (the test fails while it prints, so a stale table is never taken for a pass);
// paste them over `expected` below and say in the commit why the output changed.
#include "plugin/ChainHarness.h"
#include "plugin/ParamIDs.h"
#include "support/StressSignals.h"
#include "support/TestSignals.h"
#include "tools/render/DemoSignal.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numSamples = 2 * 48000;

/** FNV-1a over the bits of every sample, channel after channel. */
std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float sample = buffer.getSample (ch, i);
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int byte = 0; byte < 4; ++byte)
                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

/** A logarithmic sweep from 20 Hz to 20 kHz at -2 dBFS, the right channel a quarter turn behind. */
juce::AudioBuffer<float> sineSweep()
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const double duration = numSamples / rate, k = std::log (20000.0 / 20.0);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const double phase = 2.0 * juce::MathConstants<double>::pi * 20.0 * duration / k * (std::exp (t / duration * k) - 1.0);
        buffer.setSample (0, i, static_cast<float> (0.794 * std::sin (phase)));
        buffer.setSample (1, i, static_cast<float> (0.794 * std::cos (phase)));
    }
    return buffer;
}

/** The linear-phase FIR is built again on its own thread after the first settings arrive, and the audio
    thread takes it over (with a crossfade) at whichever block it finds it ready. Silence is processed while
    that happens; the reset then leaves every stage as the settled FIR would find it, so the render that
    follows does not depend on the builder's timing. */
void waitForTheFirstImpulseResponse (plumora::test::ChainHarness& chain)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 100; ++block)
    {
        silence.clear();
        chain.processor.processBlock (silence, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    chain.processor.reset();
}

struct Signal
{
    const char* name;
    juce::AudioBuffer<float> (*make)();
    float harmonicsType; // each character of HARMONICS runs on some signal
};

const Signal signals[] = {
    { "demo", []
      {
          // The demo's full groove from its third second on.
          const auto demo = plumora::render::DemoSignal::synthesise (rate);
          juce::AudioBuffer<float> b (2, numSamples);
          for (int ch = 0; ch < 2; ++ch)
              b.copyFrom (ch, 0, demo, ch, 2 * static_cast<int> (rate), numSamples);
          return b;
      },
      1.0f },
    { "music-like", [] { return plumora::test::TestSignals::musicLike (rate, numSamples, 2, 19); }, 0.0f },
    { "noise bursts", [] { return plumora::test::StressSignals::fullScaleBursts (numSamples, rate, 23); }, 2.0f },
    { "sine sweep", sineSweep, 1.0f },
};

struct Golden
{
    const char* signal;
    int quality;
    bool linearPhase;
    std::uint64_t hash;
};

// clang-format off
const Golden expected[] = {
    { "demo", 0, false, 0x40a8f34508ca4b80ull },
    { "music-like", 0, false, 0xd547e268c55872aaull },
    { "noise bursts", 0, false, 0x8d61f2af4560d7acull },
    { "sine sweep", 0, false, 0xe80d374d547605ccull },
    { "demo", 1, false, 0x8652b48261344208ull },
    { "music-like", 1, false, 0x57485aebd44936a7ull },
    { "noise bursts", 1, false, 0x7a659ff8306841b1ull },
    { "sine sweep", 1, false, 0xbb9dd3c31f524098ull },
    { "demo", 2, false, 0xfe5d6c077c2ee3aaull },
    { "music-like", 2, false, 0xa7ec4232ee3708a5ull },
    { "noise bursts", 2, false, 0x4622ad32bacf60e6ull },
    { "sine sweep", 2, false, 0x0cc06ed53231551eull },
    { "demo", 3, false, 0x035c85be5deffcd9ull },
    { "music-like", 3, false, 0x367d4eb080cbe57aull },
    { "noise bursts", 3, false, 0x9e4f4efe3658b14full },
    { "sine sweep", 3, false, 0xc15d134298dffa5bull },
    { "demo", 0, true, 0x34cd90e18205e3a8ull },
    { "music-like", 0, true, 0xcabe76373c9c5f07ull },
    { "noise bursts", 0, true, 0xa1dda8f4f331f627ull },
    { "sine sweep", 0, true, 0x95f925f03e41b06dull },
    { "demo", 1, true, 0xbc85728207f9634eull },
    { "music-like", 1, true, 0x92d28263bf09a8e3ull },
    { "noise bursts", 1, true, 0xc60002d2ba2f33ddull },
    { "sine sweep", 1, true, 0xaeecf83b4422d20bull },
    { "demo", 2, true, 0x73a05dc4d50f9e6full },
    { "music-like", 2, true, 0x014f628a106c7c73ull },
    { "noise bursts", 2, true, 0xa0e32346c657487dull },
    { "sine sweep", 2, true, 0xbd83fb52fbb16fb9ull },
    { "demo", 3, true, 0x4e017459dce0db34ull },
    { "music-like", 3, true, 0x848e56c41c0a98a8ull },
    { "noise bursts", 3, true, 0x777b73ccd7699fc6ull },
    { "sine sweep", 3, true, 0x83d0cd56a54d1019ull },
};
// clang-format on

struct Setting
{
    int quality;
    bool linearPhase;
};

class GoldenOutput : public ::testing::TestWithParam<Setting>
{
};

TEST_P (GoldenOutput, EverySignalKeepsItsHash)
{
    const auto [quality, linearPhase] = GetParam();
    const bool printing = std::getenv ("PLUMORA_PRINT_GOLDEN") != nullptr;
    for (const auto& signal : signals)
    {
        plumora::test::ChainHarness chain (rate, blockSize,
                                           { { ParamIDs::quality, static_cast<float> (quality) }, { ParamIDs::linearPhase, linearPhase ? 1.0f : 0.0f },
                                             { ParamIDs::push, 60.0f }, { ParamIDs::harmonics, 45.0f }, { ParamIDs::harmonicsType, signal.harmonicsType },
                                             { ParamIDs::dimension, 35.0f }, { ParamIDs::focus, 70.0f }, { ParamIDs::ceiling, -1.0f } });
        if (linearPhase)
            waitForTheFirstImpulseResponse (chain);
        auto buffer = signal.make();
        chain.render (buffer);
        const auto hash = hashOf (buffer);
        if (printing)
        {
            std::printf ("    { \"%s\", %d, %s, 0x%016llxull },\n", signal.name, quality, linearPhase ? "true" : "false",
                         static_cast<unsigned long long> (hash));
            continue;
        }
        const Golden* row = nullptr;
        for (const auto& g : expected)
            if (std::strcmp (g.signal, signal.name) == 0 && g.quality == quality && g.linearPhase == linearPhase)
                row = &g;
        ASSERT_NE (row, nullptr) << "no golden hash for " << signal.name;
        EXPECT_EQ (hash, row->hash) << signal.name << ": the output's bits changed (see the top of this file)";
    }
    EXPECT_FALSE (printing) << "printed the golden table instead of checking it";
}

INSTANTIATE_TEST_SUITE_P (EveryQuality, GoldenOutput,
                          ::testing::Values (Setting { 0, false }, Setting { 1, false }, Setting { 2, false }, Setting { 3, false },
                                             Setting { 0, true }, Setting { 1, true }, Setting { 2, true }, Setting { 3, true }),
                          [] (const auto& info) { return "Quality" + std::to_string (info.param.quality) + (info.param.linearPhase ? "LinearPhase" : "MinimumPhase"); });
} // namespace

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
    { "demo", 0, false, 0x07b4569173be7313ull },
    { "music-like", 0, false, 0x6065ec668ef8495dull },
    { "noise bursts", 0, false, 0x5dce8ee0969d037bull },
    { "sine sweep", 0, false, 0xf2aa4778d0c18781ull },
    { "demo", 1, false, 0xcdbd9b1da919ea71ull },
    { "music-like", 1, false, 0x9bef7c3361af37a0ull },
    { "noise bursts", 1, false, 0xd1840fa2f9b9a02eull },
    { "sine sweep", 1, false, 0x8abb2f393422d91bull },
    { "demo", 2, false, 0x685a47b1e7f031c9ull },
    { "music-like", 2, false, 0x09b577a4e5215efeull },
    { "noise bursts", 2, false, 0x7c2911a7f0abcc04ull },
    { "sine sweep", 2, false, 0x8ef237fff0469accull },
    { "demo", 3, false, 0xc91cbea6b0e86572ull },
    { "music-like", 3, false, 0xf43669a69083ea12ull },
    { "noise bursts", 3, false, 0x4e1ea516768c6741ull },
    { "sine sweep", 3, false, 0x3bb8ded4d586da15ull },
    { "demo", 0, true, 0x771602400bcd78c3ull },
    { "music-like", 0, true, 0x242caf6c6d48e0b0ull },
    { "noise bursts", 0, true, 0xc8af4c5666f36511ull },
    { "sine sweep", 0, true, 0x73625a70aa193839ull },
    { "demo", 1, true, 0xfb2d2f7b53727d35ull },
    { "music-like", 1, true, 0xc74d34b871bf278eull },
    { "noise bursts", 1, true, 0x4e0d780328e2afd0ull },
    { "sine sweep", 1, true, 0x3c538f306c5971d9ull },
    { "demo", 2, true, 0xe474981fc513950full },
    { "music-like", 2, true, 0x621a67ae1677849full },
    { "noise bursts", 2, true, 0x372b07ccf90f410eull },
    { "sine sweep", 2, true, 0xbe72bc284dee95c1ull },
    { "demo", 3, true, 0x34ccdaab74eb22feull },
    { "music-like", 3, true, 0x948c5df20f6e6c66ull },
    { "noise bursts", 3, true, 0xe31493164215cce6ull },
    { "sine sweep", 3, true, 0xf82fb1f6618dce52ull },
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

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
    { "demo", 0, false, 0x7998729738a39d2bull },
    { "music-like", 0, false, 0xc9d448e3c79cf844ull },
    { "noise bursts", 0, false, 0x5634c49cf6c28434ull },
    { "sine sweep", 0, false, 0xa0931c38099c59c0ull },
    { "demo", 1, false, 0x8862da4ef7ddfa24ull },
    { "music-like", 1, false, 0x562f5ed93ea33be2ull },
    { "noise bursts", 1, false, 0x85260a3ac23b6df0ull },
    { "sine sweep", 1, false, 0xdd202df758189941ull },
    { "demo", 2, false, 0xc829447164b0a186ull },
    { "music-like", 2, false, 0x524cd06117719ffeull },
    { "noise bursts", 2, false, 0xb31ef27bac28756dull },
    { "sine sweep", 2, false, 0xdb2cf92d19f5c042ull },
    { "demo", 3, false, 0x6fbaf5de584cb11cull },
    { "music-like", 3, false, 0x97d9adb0847fb35full },
    { "noise bursts", 3, false, 0x5ed56ad02996602bull },
    { "sine sweep", 3, false, 0x011d05f979c6372full },
    { "demo", 0, true, 0xbfd0837b3ded9e31ull },
    { "music-like", 0, true, 0xe34905e25220893cull },
    { "noise bursts", 0, true, 0x94537a5c08511ac1ull },
    { "sine sweep", 0, true, 0x819905205ade750full },
    { "demo", 1, true, 0xc674fd984c7278f7ull },
    { "music-like", 1, true, 0xb390b137f8471807ull },
    { "noise bursts", 1, true, 0x79c2d962752394b0ull },
    { "sine sweep", 1, true, 0xc32ee4a04ec62edfull },
    { "demo", 2, true, 0x09b5edcb130676fbull },
    { "music-like", 2, true, 0xec528d55f43a8964ull },
    { "noise bursts", 2, true, 0xe638dc3a8bd883e6ull },
    { "sine sweep", 2, true, 0xd84fe9295b777b29ull },
    { "demo", 3, true, 0x226e6bfe148a7794ull },
    { "music-like", 3, true, 0x972ec411448343cdull },
    { "noise bursts", 3, true, 0x04a1c7c130023055ull },
    { "sine sweep", 3, true, 0x23b9015e1315c072ull },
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

/*
 * Checks a linear-phase FIR processor against a plain biquad whose response can be computed
 * directly. TestNetwork plugs that biquad into the processor twice: one copy filters live audio in
 * minimum phase, the other is run by the builder to obtain the response the FIR is made from.
 * Tests change the gain and hold or release the builder through atomics, while Runner plays a sine
 * block by block, records the left output and turns it into a gain or a largest step. Builds
 * finish on another thread, so tests that need a new FIR keep processing blocks until its effect
 * is heard.
 */
#include <gtest/gtest.h>
#include "support/AllocationCounter.h"
#include "vedra/convolution/FIRLinearPhaseFilterProcessor.h"
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double pi = juce::MathConstants<double>::pi;

/** RBJ peak biquad in direct form I, coefficients in double: a reference network independent of vedra. */
struct PeakBiquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // Histories for two channels. process indexes them by channel number, so a block may have at
    // most two channels.
    double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};

    // Normalises the coefficients by a0 and leaves the histories alone, so a running filter can be
    // retuned between blocks. a is the square root of the linear gain, because the centre gain is
    // a * a: for 6 dB, a = 10^0.15 = 1.413 and the centre gain is 1.995.
    void design (double rate, double freq, double q, double gainDb)
    {
        const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * freq / rate, alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        b0 = (1.0 + alpha * a) / a0;
        b1 = -2.0 * std::cos (w) / a0;
        b2 = (1.0 - alpha * a) / a0;
        a1 = b1;
        a2 = (1.0 - alpha / a) / a0;
    }
    // Aggregate assignment: the five coefficients are passed on and the histories left out, so
    // those fall back to zero. The list follows the order of the fields; a coefficient added to
    // the struct has to be added here too.
    void reset() { *this = { b0, b1, b2, a1, a2 }; }
    void process (juce::dsp::AudioBlock<float> block)
    {
        for (size_t c = 0; c < block.getNumChannels(); ++c)
            for (auto* s = block.getChannelPointer (c); s != block.getChannelPointer (c) + block.getNumSamples(); ++s)
            {
                const double y = b0 * *s + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The order matters: each older value is taken before the newer one is
                // overwritten, and *s still holds the input because y is stored into it
                // afterwards.
                x2[c] = x1[c], x1[c] = *s, y2[c] = y1[c], y1[c] = y;
                *s = (float) y;
            }
    }
    /** |H(e^jw)| at freq. */
    double magnitude (double rate, double freq) const
    {
        // z is e^(-jw), a delay of one sample. At w = 0 it is 1, and numerator and denominator
        // come out equal, so the gain at DC is 0 dB whatever the peak gain.
        const auto z = std::polar (1.0, -2.0 * pi * freq / rate);
        return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
    }
};

/** A peak filter whose gain is the one setting; counts builds and can hold the builder mid-build. */
class TestNetwork final : public vedra::FIRLinearPhaseFilterProcessor
{
public:
    // The builder may be waiting in processImpulseResponseBlock, so it is released before it is
    // stopped. Stopping belongs in this destructor: the builder calls this class's overrides and
    // uses its members, which are gone by the time the base destructor runs.
    ~TestNetwork() override
    {
        holdBuilder = false;
        stopBuilderThread();
    }

    // The gain is stored before the request, so a build started by the request reads the new
    // value. The live filter needs no request; processMinimumPhase notices the change by itself.
    void setGainDb (float newGainDb)
    {
        gainDb = newGainDb;
        requestImpulseResponseUpdate();
    }

    std::atomic<bool> holdBuilder { false };
    std::atomic<int> builds { 0 };
    std::atomic<float> lastBuiltGainDb { 0 };
    juce::SpinLock& handOverLock() { return getHandOverLock(); }
    double rate = 48000;

private:
    void prepareMinimumPhaseProcessing (const juce::dsp::ProcessSpec& processSpec) override
    {
        rate = processSpec.sampleRate;
        applied = gainDb.load();
        live.design (rate, 1000.0, 1.0, applied);
    }
    void resetMinimumPhaseProcessing() override { live.reset(); }
    void processMinimumPhase (juce::dsp::AudioBlock<float> block) noexcept override
    {
        // Redesigns only when the gain differs from the one in use. If gainDb changes between the
        // two loads, the newer value is both designed with and remembered, so applied stays true
        // to the coefficients.
        if (gainDb.load() != applied)
            live.design (rate, 1000.0, 1.0, applied = gainDb.load());
        live.process (block);
    }
    void prepareImpulseResponseProcessing (double r, int) override { analysisRate = r; }
    // Copies the gain once and designs from the copy, so a change during the build cannot mix two
    // gains in one response. The count goes up here, before any block is processed, so a build
    // that is being held is already included. The reset removes the ringing left by the previous
    // build.
    void beginImpulseResponseGeneration() override
    {
        ++builds;
        lastBuiltGainDb = gainDb.load();
        analysis.design (analysisRate, 1000.0, 1.0, lastBuiltGainDb);
        analysis.reset();
    }
    void processImpulseResponseBlock (juce::dsp::AudioBlock<float> block) override
    {
        // Polled at every block, so a build can be caught midway as well as at its start. Only the
        // builder sleeps here; the live path never reads this flag.
        while (holdBuilder.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        analysis.process (block);
    }

    // Atomic because the test thread writes it while the builder reads it. Tests that never call
    // setGainDb expect this starting value of 6 dB at 1 kHz.
    std::atomic<float> gainDb { 6.0f };
    float applied = 0;
    double analysisRate = 48000; // the builder's
    // Two separate filters, so a build cannot disturb the history or coefficients of the one that
    // is playing.
    PeakBiquad live, analysis;
};

constexpr int blockSize = 256;

/** Drives a processor with a stereo sine (both channels equal) and keeps the left output. */
struct Runner
{
    explicit Runner (vedra::FIRLinearPhaseFilterProcessor& p, double rateToUse = 48000, double freqToUse = 1000)
        : proc (p), rate (rateToUse), freq (freqToUse)
    {
        output.reserve (1 << 22); // so that recording never allocates inside an allocation count
    }

    /** Processes one block; returns its processing time in milliseconds. */
    double runBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // n runs on from block to block, so the sine has no break at block edges while rate
            // stays the same. A step beyond the sine's own then comes from the processor.
            const auto s = 0.5f * (float) std::sin (2.0 * pi * freq * (double) n++ / rate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
        // Only process is timed; making the sine and recording the output stay outside the
        // measurement.
        const auto start = Clock::now();
        proc.process (juce::dsp::AudioBlock<float> (buffer));
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        for (int i = 0; i < blockSize; ++i)
            output.push_back (buffer.getSample (0, i));
        return ms;
    }

    /** RMS of the last `samples` outputs against the input's RMS, in dB. */
    double recentGainDb (int samples = 2400) const
    {
        // At least `samples` outputs must have been recorded. The default of 2400 holds 50 whole
        // periods of 1 kHz at 48 kHz, so the reading does not depend on where in the cycle the
        // window ends. The divisor is the RMS of the 0.5 sine, 0.354.
        double sum = 0;
        for (size_t i = output.size() - (size_t) samples; i < output.size(); ++i)
            sum += (double) output[i] * output[i];
        return juce::Decibels::gainToDecibels (std::sqrt (sum / samples) / (0.5 / std::sqrt (2.0)));
    }

    /** Runs blocks until pred holds (checked after every block) or 10 s passed. */
    template <typename Pred>
    bool runUntil (Pred pred)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (10);
        while (Clock::now() < deadline)
        {
            runBlock();
            if (pred())
                return true;
            // Gives the builder time to run between blocks; 256 samples are 5.3 ms of audio at 48
            // kHz, so the loop can still outpace real time.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        return false;
    }

    /** Largest sample-to-sample step of the output from sample `from` on. */
    double worstStep (size_t from) const
    {
        double worst = 0;
        // Each step needs a predecessor, hence 1 at the earliest. For a larger `from`, the step
        // leading into that sample is counted too.
        for (size_t i = std::max<size_t> (from, 1); i < output.size(); ++i)
            worst = std::max (worst, (double) std::abs (output[i] - output[i - 1]));
        return worst;
    }

    // Not owned: the processor must outlive the Runner.
    vedra::FIRLinearPhaseFilterProcessor& proc;
    double rate, freq;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    std::vector<float> output;
    long n = 0;
};

TEST (FIRLinearPhase, LengthRulesSymmetryAndDelay)
{
    struct Case { const char* what; int requested, taps; };
    // The expected lengths follow one rule: at least 64, raised to an even number, plus one tap.
    // So 101 becomes 102 and then 103. The odd total gives the FIR a single centre tap.
    const Case cases[] = { { "below 64 builds 65 taps", 10, 65 }, { "64 exactly", 64, 65 },
                           { "odd lengths are raised", 101, 103 }, { "default", 4096, 4097 } };

    TestNetwork net;
    net.setLinearPhaseEnabled (false);
    net.prepare (48000, blockSize, 2);

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> fir;
        ASSERT_TRUE (net.buildLinearPhaseIR (c.requested, fir, false));
        ASSERT_EQ (fir.getNumSamples(), c.taps) << c.what;

        const auto* h = fir.getReadPointer (0);
        const int last = c.taps - 1;
        int peak = 0;
        for (int i = 0; i <= last; ++i)
        {
            // The tolerance is relative to the centre tap, so the check means the same whatever
            // the size of the response.
            ASSERT_NEAR (h[i], h[last - i], 1e-6f * std::abs (h[last / 2])) << c.what << ": not symmetric at tap " << i;
            if (std::abs (h[i]) > std::abs (h[peak]))
                peak = i;
        }
        EXPECT_EQ (peak, last / 2) << c.what << ": the centre tap carries the delay";
    }

    // The FIR spans the requested duration at every rate (0.1 s by default), and the delay through
    // the processor, measured with an impulse, is the reported latency: half the FIR plus the
    // convolver's partition (128 samples at 44.1 and 48 kHz, 256 at 96 kHz).
    struct Rate { double rate, seconds; int latency; };
    // Worked through for the last entry: 0.01 s at 44.1 kHz asks for 441 taps, which become 443;
    // half of that is 221, and the partition adds 128, giving 349 samples.
    const Rate rates[] = { { 48000, 0.1, 2400 + 128 }, { 96000, 0.1, 4800 + 256 }, { 44100, 0.01, 221 + 128 } };
    net.setLinearPhaseEnabled (true);
    for (const auto& r : rates)
    {
        net.setRequestedFirDuration (r.seconds);
        net.prepare (r.rate, blockSize, 2);
        ASSERT_EQ (net.getLatencyInSamples(), r.latency) << r.seconds << " s at " << r.rate << " Hz";
        // 8192 samples are 32 whole blocks, so getSubBlock stays inside the buffer, and they leave
        // room for the longest delay tested, 4800 + 256 = 5056 samples.
        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        impulse.setSample (0, 0, 1.f);
        juce::dsp::AudioBlock<float> block (impulse);
        for (size_t s = 0; s < block.getNumSamples(); s += blockSize)
            net.process (block.getSubBlock (s, blockSize));
        // The impulse sits at sample 0, so the index of the largest output magnitude is the delay
        // itself: it marks the centre tap, which the cases above found to be the FIR's peak.
        const int measured = (int) (std::max_element (impulse.getReadPointer (0), impulse.getReadPointer (0) + impulse.getNumSamples(),
                                                      [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                    - impulse.getReadPointer (0));
        EXPECT_EQ (measured, net.getLatencyInSamples()) << "measured delay against the reported latency at " << r.rate << " Hz";
    }
}

TEST (FIRLinearPhase, FirMagnitudeMatchesTheNetworkWithinATenthOfADecibel)
{
    TestNetwork net;
    net.prepare (48000, blockSize, 2);
    juce::AudioBuffer<float> fir;
    ASSERT_TRUE (net.buildLinearPhaseIR (4096, fir, false));

    PeakBiquad reference;
    reference.design (48000, 1000.0, 1.0, 6.0);
    for (double f = 20; f <= 20000; f *= std::pow (2.0, 1.0 / 12.0))
    {
        // The FIR's Fourier transform at f, summed tap by tap. Taking its absolute value drops the
        // constant delay of the centre tap, leaving the magnitude to compare. The frequencies
        // climb in semitones.
        std::complex<double> sum = 0;
        for (int i = 0; i < fir.getNumSamples(); ++i)
            sum += (double) fir.getSample (0, i) * std::polar (1.0, -2.0 * pi * f * i / 48000);
        const double measuredDb = juce::Decibels::gainToDecibels (std::abs (sum));
        const double expectedDb = juce::Decibels::gainToDecibels (reference.magnitude (48000, f));
        ASSERT_NEAR (measuredDb, expectedDb, 0.1) << "at " << f << " Hz";
    }
}

// The audio thread keeps processing on time while the builder is busy and the hand-over lock is held;
// the new FIR is taken over at a later block.
TEST (FIRLinearPhase, AudioThreadNeverWaitsForTheBuilderOrTheHandOverLock)
{
    TestNetwork net;
    net.prepare (48000, blockSize, 2);
    Runner run (net);
    for (int b = 0; b < 40; ++b)
        run.runBlock();
    // 40 blocks are 10240 samples, so the 2400 measured lie far beyond the latency of 2528 and
    // show the settled 6 dB that later readings are compared with.
    ASSERT_NEAR (run.recentGainDb(), 6.0, 0.05);

    // Waiting for the lock would stall a block for most of the 150 ms the lock is held; the limit
    // leaves room for a busy machine's scheduling.
    const double limitMs = 50.0;
    double worstMs = 0;
    net.holdBuilder = true;
    net.setGainDb (0.0f);
    // This thread both holds the lock and calls process, and juce::SpinLock is not re-entrant, so
    // the blocks below only get through if process does not block on it.
    net.handOverLock().enter();
    {
        plumora::test::AllocationCounter allocations;
        for (int b = 0; b < 30; ++b)
            worstMs = std::max (worstMs, run.runBlock());
        net.holdBuilder = false; // the builder finishes and then spins on the lock we hold
        for (int b = 0; b < 30; ++b)
        {
            worstMs = std::max (worstMs, run.runBlock());
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        if (plumora::test::AllocationCounter::isAvailable())
            EXPECT_EQ (allocations.getCount(), 0) << "processing allocated on the audio thread";
    }
    // The window of 2400 samples is less than ten blocks, so it falls wholly within the second
    // loop of 30, after the builder was let go.
    EXPECT_NEAR (run.recentGainDb(), 6.0, 0.05) << "nothing may be taken over while the lock is held";
    net.handOverLock().exit();

    EXPECT_TRUE (run.runUntil ([&] { return std::abs (run.recentGainDb()) < 0.05; })) << "new FIR never arrived";
    EXPECT_LT (worstMs, limitMs) << "worst block took " << worstMs << " ms";
}

TEST (FIRLinearPhase, RapidChangesBuildOnlyTheLatestRequest)
{
    TestNetwork net;
    net.prepare (48000, blockSize, 2);
    Runner run (net);
    const int buildsBefore = net.builds;

    // A held build took its gain when it began, so it cannot pick up later requests. The gain of
    // the last one, 6 - 0.25 * 49 = -6.25 dB, has to come from a build that starts after it.
    net.holdBuilder = true;
    for (int i = 0; i < 50; ++i)
    {
        net.setGainDb (6.0f - 0.25f * (float) i); // ends at -6.25 dB
        run.runBlock();
    }
    net.holdBuilder = false;

    ASSERT_TRUE (run.runUntil ([&] { return std::abs (run.recentGainDb() + 6.25) < 0.05; })) << "last request never heard";
    // Another 100 blocks, about half a second of audio, give an older request still in line the
    // chance to be heard before the gain is read again.
    for (int b = 0; b < 100; ++b)
        run.runBlock();
    EXPECT_NEAR (run.recentGainDb(), -6.25, 0.05);
    EXPECT_FLOAT_EQ (net.lastBuiltGainDb, -6.25f);
    EXPECT_LE (net.builds - buildsBefore, 3) << "builds for 50 changes made while the builder was busy";
}

TEST (FIRLinearPhase, TogglingTwiceWithinThePrimingTimeCancelsTheSwitch)
{
    // Both networks get the same input in the same blocks and only `toggled` receives the two
    // requests, so a single differing bit must come from them. Exact equality also rules out a
    // switch that began to fade and was then faded back.
    TestNetwork toggled, steady;
    toggled.prepare (48000, blockSize, 2);
    steady.prepare (48000, blockSize, 2);
    Runner a (toggled), b (steady);
    for (int i = 0; i < 10; ++i)
        a.runBlock(), b.runBlock();

    toggled.setLinearPhaseEnabled (false);
    a.runBlock(), b.runBlock(); // 256 samples of the 480-sample priming of the filters
    toggled.setLinearPhaseEnabled (true);
    for (int i = 0; i < 40; ++i)
        a.runBlock(), b.runBlock();

    ASSERT_EQ (a.output.size(), b.output.size());
    for (size_t i = 0; i < a.output.size(); ++i)
        ASSERT_EQ (a.output[i], b.output[i]) << "the cancelled switch changed sample " << i;
    EXPECT_TRUE (toggled.isLinearPhaseActive());
}

TEST (FIRLinearPhase, SwitchingModesIsClickFree)
{
    constexpr double freq = 200.0;
    TestNetwork net;
    net.setLinearPhaseEnabled (false); // so the first FIR is built and loaded while minimum phase plays
    net.prepare (48000, blockSize, 2);
    Runner run (net, 48000, freq);
    for (int i = 0; i < 20; ++i)
        run.runBlock();
    const auto from = run.output.size();

    // Peak filter gain at 200 Hz is about 0.4 dB: the natural step of the output sine.
    const double naturalStep = 0.5 * 1.05 * 2.0 * pi * freq / 48000;
    for (bool linear : { true, false, true })
    {
        net.setLinearPhaseEnabled (linear);
        ASSERT_TRUE (run.runUntil ([&] { return net.isLinearPhaseActive() == linear; })) << "switch to " << (linear ? "linear" : "minimum") << " phase never ended";
        for (int i = 0; i < 10; ++i)
            run.runBlock();
    }
    // A sine's largest step is about its amplitude times its angle per sample: 0.5 * 1.05 * 0.0262
    // = 0.0137. The limit is 10 % above that, about 0.0151.
    EXPECT_LT (run.worstStep (from), naturalStep * 1.1) << "largest step against " << naturalStep << " of the sine alone";
}

// A switch's priming and crossfade are counted in samples: the output bits do not depend on the
// block split. The requests land at sample 0 and 6144, a block start in every split.
TEST (FIRLinearPhase, ModeSwitchesGiveTheSameOutputAtEveryBlockSize)
{
    auto render = [] (int block) {
        TestNetwork net;
        net.setLinearPhaseEnabled (false);
        net.prepare (48000, blockSize, 2);
        // If a new FIR came in at whichever block the builder happened to finish, the output would
        // depend on thread timing as well as on the block size, and bits could not be compared.
        net.setWaitsForNewResponses (true);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, 4 * 6144);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, d (rng)), buffer.setSample (1, i, d (rng));
        juce::dsp::AudioBlock<float> all (buffer);
        for (size_t start = 0; start < all.getNumSamples(); start += (size_t) block)
        {
            // 6144 is the least common multiple of 3, 64, 256 and 2048. A block size that does not
            // divide it would step over this start, and the second request would not be made.
            if (start == 0 || start == 6144)
                net.setLinearPhaseEnabled (start == 0);
            net.process (all.getSubBlock (start, juce::jmin ((size_t) block, all.getNumSamples() - start)));
        }
        return buffer;
    };

    const auto reference = render (1);
    for (int block : { 3, 64, 256, 2048 })
    {
        const auto out = render (block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i)) << "block " << block << ", channel " << c << ", sample " << i;
    }
}

// A load or fade cut short by a switch to minimum phase must not keep linear phase from returning.
TEST (FIRLinearPhase, LinearPhaseReturnsWithTheLatestFirAfterAnInterruptedLoad)
{
    TestNetwork net;
    net.prepare (48000, blockSize, 2);
    Runner run (net);
    net.setGainDb (0.0f);
    ASSERT_TRUE (run.runUntil ([&] { return std::abs (run.recentGainDb (blockSize)) < 5.9; })) << "the fade to the new FIR never began";
    net.setLinearPhaseEnabled (false);
    ASSERT_TRUE (run.runUntil ([&] { return ! net.isLinearPhaseActive(); }));

    // Asked for while minimum phase plays, so the FIR heard on return must be the one for -3 dB,
    // not those for the earlier 6 or 0 dB.
    net.setGainDb (-3.0f);
    for (int i = 0; i < 20; ++i)
        run.runBlock();
    net.setLinearPhaseEnabled (true);
    ASSERT_TRUE (run.runUntil ([&] { return net.isLinearPhaseActive(); })) << "linear phase never came back";
    for (int i = 0; i < 20; ++i)
        run.runBlock();
    EXPECT_NEAR (run.recentGainDb(), -3.0, 0.05) << "gain at 1 kHz in dB after returning to linear phase";
}

TEST (FIRLinearPhase, ConfigurationSwitchesRunTheFirOfTheNewRateWithoutAllocating)
{
    // Just after prepare the other rate's engine may not exist yet: minimum phase runs until the
    // builder has made it. Later switches find it ready and stay linear throughout.
    TestNetwork net;
    net.prepare ({ { 48000, blockSize }, { 96000, 2 * blockSize } }, 0);
    Runner run (net);
    int allocations = 0;
    // Changes the sine's rate together with the configuration, so the tone stays at 1 kHz. The
    // counter covers the selection and the first block after it, and the sum over all switches is
    // checked at the end.
    auto switchTo = [&] (int index) {
        run.rate = index == 0 ? 48000 : 96000;
        plumora::test::AllocationCounter counter;
        net.selectConfiguration (index);
        run.runBlock();
        allocations += counter.getCount();
    };

    switchTo (1);
    ASSERT_TRUE (run.runUntil ([&] { return net.isLinearPhaseActive(); })) << "linear phase never came at the new rate";
    // 10240 samples cover the 5056 of latency at 96 kHz plus the 2400 that recentGainDb reads.
    for (int b = 0; b < 40; ++b)
        run.runBlock();
    EXPECT_NEAR (run.recentGainDb(), 6.0, 0.05) << "gain at 1 kHz in dB with the FIR made for 96 kHz";
    EXPECT_EQ (net.getLatencyInSamples(), vedra::FIRLinearPhaseFilterProcessor::getFirLength (0.1, 96000) / 2 + 256)
        << "latency in samples of the FIR spanning its duration at the new rate";

    // Configuration 1 is running when the loop starts, so each entry is a real change. Linear
    // phase must be active after the single block that switchTo runs.
    for (int index : { 0, 1, 0 })
    {
        switchTo (index);
        EXPECT_TRUE (net.isLinearPhaseActive()) << "the engine of configuration " << index << " was ready";
        for (int b = 0; b < 40; ++b)
            run.runBlock();
        EXPECT_NEAR (run.recentGainDb(), 6.0, 0.05) << "configuration " << index;
        EXPECT_EQ (net.getLatencyInSamples(), vedra::FIRLinearPhaseFilterProcessor::getFirLength (0.1, run.rate) / 2
                                                  + vedra::SuperConvolution::getPartitionSize (run.rate))
            << "configuration " << index;
    }
    if (plumora::test::AllocationCounter::isAvailable())
        EXPECT_EQ (allocations, 0);
}

TEST (FIRLinearPhase, ManyInstancesPreparedSwitchedAndDestroyedNeverHang)
{
    const auto start = Clock::now();
    for (int round = 0; round < 6; ++round)
    {
        std::vector<std::unique_ptr<TestNetwork>> nets;
        for (int i = 0; i < 6; ++i)
        {
            nets.push_back (std::make_unique<TestNetwork>());
            nets.back()->setLinearPhaseEnabled ((i + round) % 2 == 0);
            // FIRs of 10, 20 and 40 ms, two rates and maximum blocks of 64 to 256 give the
            // builders unequal work. The 64-sample buffer fits the smallest of those maxima.
            nets.back()->setRequestedFirDuration (0.01 * (1 << (i % 3)));
            nets.back()->prepare (44100.0 * (1 + i % 2), 64 << (i % 3), 2);
        }
        juce::AudioBuffer<float> buffer (2, 64);
        for (int b = 0; b < 20; ++b)
        {
            for (auto& net : nets)
            {
                buffer.clear();
                buffer.setSample (0, 0, 1.f);
                net->process (juce::dsp::AudioBlock<float> (buffer));
                // Every fifth block flips the mode and changes the gain, so requests can arrive
                // while earlier ones are still being served.
                if (b % 5 == 0)
                {
                    net->setLinearPhaseEnabled (! net->isLinearPhaseEnabled());
                    net->setGainDb ((float) b);
                }
            }
        }
        // Odd rounds prepare again before the networks are destroyed; even rounds go straight to
        // destruction, so both paths are tried with builds possibly under way.
        if (round % 2 == 1)
            for (auto& net : nets)
                net->prepare (48000, 128, 2); // re-prepare while the builders may be mid-build
    }
    EXPECT_LT (std::chrono::duration<double> (Clock::now() - start).count(), 20.0);
}
} // namespace

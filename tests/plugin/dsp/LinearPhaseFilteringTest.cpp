#include <gtest/gtest.h>
#include "plugin/dsp/LinearPhaseFiltering.h"
#include "support/AllocationCounter.h"
#include <cmath>
#include <chrono>
#include <complex>
#include <thread>

namespace
{
using Params = LinearPhaseFiltering::Parameters;
using Cplx = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float butterworthQ = 0.70710677f;

/** Settings of the stage before the saturation for emphasis c dB and a FOCUS amount. */
Params preStage (float emphasisDb, float focus)
{
    Params p;
    p.highPassEnabled = true;
    p.highPassFrequencyHz = 10.f;
    p.highPassResonance = butterworthQ;
    p.highPassSecondStage = true;
    p.lowPassFrequencyHz = 1000.f;
    p.lowPassResonance = 1.f;
    p.emphasisTiltEnabled = true;
    p.emphasisTiltGain = std::pow (10.f, -emphasisDb / 20.f);
    p.focusEnabled = true;
    p.focusAmount = focus;
    return p;
}

/** Settings of the stage after the dimension stage. */
Params postStage (float emphasisDb)
{
    Params p;
    p.lowPassEnabled = true;
    p.lowPassFrequencyHz = 22000.f;
    p.lowPassResonance = butterworthQ;
    p.highPassFrequencyHz = 1000.f;
    p.highPassResonance = 1.f;
    p.emphasisTiltEnabled = true;
    p.emphasisTiltGain = std::pow (10.f, emphasisDb / 20.f);
    return p;
}

/** Minimum-phase impulse response of the network, taken through process() in blocks. */
std::vector<float> impulseResponse (LinearPhaseFiltering& f, int length, int block = 512)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.f);
    buffer.setSample (1, 0, 1.f);
    juce::dsp::AudioBlock<float> all (buffer);
    for (int s = 0; s < length; s += block)
        f.process (all.getSubBlock ((size_t) s, (size_t) std::min (block, length - s)));
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

Cplx dtft (const std::vector<float>& h, double freq, double rate)
{
    Cplx sum = 0;
    const auto w = std::polar (1.0, -2.0 * pi * freq / rate);
    Cplx z = 1;
    for (float v : h)
    {
        sum += (double) v * z;
        z *= w;
    }
    return sum;
}

/** Closed-form response of a TPT state-variable section: (low g^2 + band g S + high S^2) / (S^2 + k g S + g^2)
    with S = j tan(pi f / fs), the bilinear image of the analogue prototype. */
Cplx svf (double freq, double rate, double g, double k, double low, double band, double high)
{
    const Cplx s (0.0, std::tan (pi * freq / rate));
    return (low * g * g + band * g * s + high * s * s) / (s * s + k * g * s + g * g);
}

double warp (double cutoff, double rate) { return std::tan (pi * cutoff / rate); }

/** The FOCUS network of amount F from its defining table: high-pass, 5 kHz shelf and tilt. */
Cplx focusNetwork (double F, double freq, double rate)
{
    double hpHz, hpQ, shelfDb, tiltHz, tiltDb;
    if (F < 0.5)
    {
        const double K = 2 * F;
        hpHz = 30 - 5 * K, hpQ = 0.883883476 - 0.159099042 * K, shelfDb = K, tiltHz = 350, tiltDb = 2.5 * K - 2.5;
    }
    else
    {
        const double K = 2 * (F - 0.5);
        hpHz = 25 + 15 * K, hpQ = 0.724784434 - 0.159098983 * K, shelfDb = 1 - K, tiltHz = 575, tiltDb = 3 * K;
    }
    const double shelfA = std::pow (10.0, shelfDb / 20), tiltA = std::pow (10.0, tiltDb / 20), k = 1 / 0.70710677;
    return svf (freq, rate, warp (hpHz, rate), 1 / hpQ, 0, 0, 1)
         * svf (freq, rate, warp (5000, rate) * std::pow (shelfA, 0.25), k, 1, std::sqrt (shelfA) * k, shelfA)
         * svf (freq, rate, warp (tiltHz, rate) * std::sqrt (tiltA), k, 1 / tiltA, k, tiltA);
}

double db (Cplx v) { return juce::Decibels::gainToDecibels (std::abs (v), -300.0); }

TEST (LinearPhaseFiltering, FocusNetworkMatchesItsTableAtZeroHalfAndFull)
{
    const double points[] = { 20, 25, 30, 40, 60, 100, 200, 350, 575, 1000, 2000, 5000, 10000, 20000 };
    for (double rate : { 48000.0, 192000.0 })
    {
        for (float focus : { 0.f, 0.5f, 1.f })
        {
            Params p;
            p.focusEnabled = true;
            p.focusAmount = focus;
            LinearPhaseFiltering f (p);
            f.setLinearPhaseEnabled (false);
            f.prepare (rate, 512, 2);
            const auto h = impulseResponse (f, (int) rate); // one second: the 25 Hz high-pass has long decayed

            for (double freq : points)
                EXPECT_NEAR (db (dtft (h, freq, rate)), db (focusNetwork (focus, freq, rate)), 0.1)
                    << "FOCUS " << focus * 100 << " % at " << freq << " Hz, " << rate << " Hz rate";
        }
    }
}

// The second stage's tilt undoes the first one's: what is left is the band limits and FOCUS.
TEST (LinearPhaseFiltering, EmphasisPairIsTransparentApartFromBandLimitsAndFocus)
{
    constexpr double rate = 96000;
    constexpr int length = 96000;
    for (float emphasisDb : { -4.f, -6.6f })
    {
        LinearPhaseFiltering pre (preStage (emphasisDb, 0.3f)), post (postStage (emphasisDb));
        auto withoutTilts = preStage (emphasisDb, 0.3f);
        withoutTilts.emphasisTiltEnabled = false;
        withoutTilts.lowPassEnabled = true;
        withoutTilts.lowPassFrequencyHz = 22000.f;
        withoutTilts.lowPassResonance = butterworthQ;
        LinearPhaseFiltering reference (withoutTilts);

        for (auto* f : { &pre, &post, &reference })
        {
            f->setLinearPhaseEnabled (false);
            f->prepare (rate, 512, 2);
        }

        auto pair = impulseResponse (pre, length);
        {
            juce::AudioBuffer<float> buffer (2, length);
            for (int c = 0; c < 2; ++c)
                std::copy (pair.begin(), pair.end(), buffer.getWritePointer (c));
            juce::dsp::AudioBlock<float> all (buffer);
            for (int s = 0; s < length; s += 512)
                post.process (all.getSubBlock ((size_t) s, (size_t) std::min (512, length - s)));
            pair.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        }
        const auto expected = impulseResponse (reference, length);

        double worst = 0;
        for (int i = 0; i < length; ++i)
            worst = std::max (worst, (double) std::abs (pair[(size_t) i] - expected[(size_t) i]));
        EXPECT_LT (worst, 2e-5) << "emphasis " << emphasisDb << " dB: pair differs from band limits and FOCUS by " << worst;

        EXPECT_GT (std::abs (db (dtft (pair, 10000, rate)) - db (dtft (impulseResponse (pre, length), 10000, rate))), 1.0)
            << "the first stage alone must tilt";
    }
}

TEST (LinearPhaseFiltering, UpdateBeingWrittenIsSkippedForThatBlock)
{
    LinearPhaseFiltering filter (preStage (-5.f, 0.5f)), reference (preStage (-5.f, 0.5f));
    for (auto* f : { &filter, &reference })
    {
        f->setLinearPhaseEnabled (false);
        f->prepare (48000, 256, 2);
    }

    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    auto runBoth = [&] (int blockIndex) {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const auto s = (float) std::sin (2 * pi * 3000 * (blockIndex * 256 + i) / 48000);
                a.setSample (c, i, s);
                b.setSample (c, i, s);
            }
        filter.process (juce::dsp::AudioBlock<float> (a));
        reference.process (juce::dsp::AudioBlock<float> (b));
        double diff = 0;
        for (int i = 0; i < 256; ++i)
            diff = std::max (diff, (double) std::abs (a.getSample (0, i) - b.getSample (0, i)));
        return diff;
    };

    for (int i = 0; i < 4; ++i)
        runBoth (i);
    plumora::test::AllocationCounter allocations; // writing and applying settings happen on the audio thread
    // A finished update not yet picked up, then a second one still being written: the audio thread
    // must take neither while the writer is active.
    {
        LinearPhaseFiltering::ParameterUpdate first (filter);
        first.parameters.emphasisTiltGain = 2.f;
    }
    {
        LinearPhaseFiltering::ParameterUpdate update (filter);
        update.parameters.emphasisTiltGain = 4.f;
        update.parameters.focusAmount = 1.f;
        EXPECT_EQ (runBoth (4), 0.0) << "settings changed while a writer was active";
    }
    EXPECT_GT (runBoth (5), 1e-3) << "the finished update was not applied at the next block";
    if (plumora::test::AllocationCounter::isAvailable())
        EXPECT_EQ (allocations.getCount(), 0) << "allocations while writing and applying settings";
}
} // namespace

namespace
{
// The FIR keeps the network's magnitude. How low that holds depends on the FIR's duration, whatever
// the rate: the high-passes at 10 to 40 Hz of the first stage need a tenth of a second of response
// for 0.1 dB down to 20 Hz, the second stage (tilt and 22 kHz low-pass) a hundredth.
TEST (LinearPhaseFiltering, FirMagnitudeMatchesTheMinimumPhaseNetwork)
{
    struct Case { bool pre; double rate, seconds; };
    const Case cases[] = { { true, 44100, 0.1 }, { true, 96000, 0.1 }, { true, 192000, 0.1 }, { false, 44100, 0.01 }, { false, 192000, 0.01 } };

    for (const auto& c : cases)
    {
        LinearPhaseFiltering f (c.pre ? preStage (-5.f, 0.8f) : postStage (-5.f));
        f.setLinearPhaseEnabled (false);
        f.prepare (c.rate, 512, 2);
        juce::AudioBuffer<float> fir;
        const int length = vedra::FIRLinearPhaseFilterProcessor::getFirLength (c.seconds, c.rate);
        ASSERT_TRUE (f.buildLinearPhaseIR (length, fir, false));
        const std::vector<float> taps (fir.getReadPointer (0), fir.getReadPointer (0) + fir.getNumSamples());
        const auto network = impulseResponse (f, (int) c.rate);

        for (double freq = 20; freq <= 20000; freq *= std::pow (2.0, 1.0 / 6.0))
            ASSERT_NEAR (db (dtft (taps, freq, c.rate)), db (dtft (network, freq, c.rate)), 0.1)
                << (c.pre ? "pre" : "post") << " stage, " << length << " taps at " << c.rate << " Hz, at " << freq << " Hz";
    }
}
} // namespace

namespace
{
// Rapid FOCUS changes on the audio thread while the builder reads them: once the last FIR has faded
// in, the output is that of a stage prepared with the last setting from the start.
TEST (LinearPhaseFiltering, RapidFocusChangesEndOnTheLatestSetting)
{
    constexpr double rate = 96000;
    constexpr int block = 512;
    LinearPhaseFiltering moving (preStage (-5.f, 0.f)), settled (preStage (-5.f, 1.f));
    moving.prepare (rate, block, 2);
    settled.prepare (rate, block, 2);
    ASSERT_EQ (moving.getLatencyInSamples(), 4800 + 256); // half of a tenth of a second, and the convolver's partition

    juce::AudioBuffer<float> a (2, block), b (2, block);
    std::vector<float> outA, outB;
    long n = 0;
    auto run = [&] {
        for (int i = 0; i < block; ++i, ++n)
            for (int c = 0; c < 2; ++c)
            {
                const auto s = 0.25f * (float) (std::sin (2 * pi * 60 * n / rate) + std::sin (2 * pi * 7000 * n / rate));
                a.setSample (c, i, s);
                b.setSample (c, i, s);
            }
        moving.process (juce::dsp::AudioBlock<float> (a));
        settled.process (juce::dsp::AudioBlock<float> (b));
        outA.insert (outA.end(), a.getReadPointer (0), a.getReadPointer (0) + block);
        outB.insert (outB.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    };

    for (int i = 0; i <= 40; ++i)
    {
        auto p = moving.getParameters();
        p.focusAmount = (float) i / 40.f;
        moving.setParameters (p);
        run();
    }

    // 75 ms fade plus a whole FIR of priming at 96 kHz is about 90 blocks; allow for the threads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    size_t matchingFrom = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        run();
        double worst = 0;
        for (size_t i = outA.size() - block; i < outA.size(); ++i)
            worst = std::max (worst, (double) std::abs (outA[i] - outB[i]));
        if (worst < 1e-5)
        {
            if (matchingFrom == 0)
                matchingFrom = outA.size();
            if (outA.size() - matchingFrom > 20 * block)
                break;
        }
        else
        {
            matchingFrom = 0;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_NE (matchingFrom, 0u) << "the output never settled on the FIR of the last FOCUS setting";
    EXPECT_GT (outA.size() - matchingFrom, (size_t) 20 * block) << "the settled output changed again";
}
} // namespace

TEST (LinearPhaseFiltering, FirstBlockRunsTheFinalFirWhateverTheBlockSize)
{
    // Offline, settings made after prepare wait for their FIR; live, settings made before prepare
    // are built there. Either way every block size gives the same output from the first sample, up to
    // the float rounding of a 4097-tap FFT convolution partitioned by the block size (about -100 dB
    // on full-scale noise; an FIR of other settings would differ by tens of dB).
    constexpr double rate = 96000.0;
    constexpr int length = 12000;
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            noise.setSample (ch, i, random.nextFloat() * 2.f - 1.f);

    auto run = [&] (int block, bool offline) {
        LinearPhaseFiltering f;
        f.setLinearPhaseEnabled (true);
        if (! offline)
            f.setParameters (preStage (-6.f, 0.8f));
        f.prepare (rate, block, 2);
        f.setWaitsForNewResponses (offline);
        if (offline)
            f.setParameters (preStage (-6.f, 0.8f));
        auto out = noise;
        juce::dsp::AudioBlock<float> all (out);
        for (int s = 0; s < length; s += block)
            f.process (all.getSubBlock ((size_t) s, (size_t) std::min (block, length - s)));
        return out;
    };

    const auto reference = run (512, false);
    for (bool offline : { false, true })
        for (int block : { 1, 7, 64, 512, 4096, 8192 })
        {
            const auto out = run (block, offline);
            float worst = 0.f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - reference.getSample (ch, i)));
            EXPECT_LT (juce::Decibels::gainToDecibels (worst, -300.f), -95.f) << "block " << block << (offline ? ", offline" : "");
        }
}

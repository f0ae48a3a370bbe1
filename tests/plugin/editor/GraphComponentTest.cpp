/*
 * Checks the graph's drawing against numbers worked out separately: the focus curve, the frequency
 * and decibel scales, and which FIFO feeds which analyser. focusCurveDb() evaluates three filter
 * sections from their formulas, and its result is turned into a y position and compared with the
 * component's path. The curve is computed at paint, so a snapshot has to be taken before the path
 * is read. Analyser paths change in their own time instead, so that test feeds a sine from a
 * thread and pumps messages until the peak has risen.
 */
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"
#include "plugin/editor/GraphComponent.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/TemporaryUserFolders.h"
#include <complex>
#include <thread>

namespace
{
using Complex = std::complex<double>;
// The model's own rate, apart from the 48000 Hz the processor is prepared with. Its upper limit of
// 44100 Hz leaves room for the scale's end at 25 kHz, which 48000 Hz would not.
constexpr double fs = 88200.0, pi = 3.14159265358979323846;

/** One biquad as numerator and denominator coefficients (a0 included), straight from the design formulas. */
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;
    double magnitude (double hz) const
    {
        // z to the power -1 on the unit circle at this frequency. The coefficients are not
        // normalised, so a0 stays in the denominator.
        const auto z1 = std::polar (1.0, -2.0 * pi * hz / fs);
        return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1));
    }
};

Biquad highPass (double fc, double q)
{
    // Bilinear transform with the corner prewarped by the tangent. The numerator 1, -2, 1 sums to
    // zero, so DC is blocked, and at Nyquist both sums are 4, which gives a gain of 1.
    const double k = std::tan (pi * fc / fs);
    return { 1.0, -2.0, 1.0, 1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k };
}

/** Cookbook shelf with gain A towards Nyquist and 1/A (tilt) or 1 (plain, scaled by A) towards DC. */
Biquad shelf (double hz, double a, bool tilt)
{
    const double w0 = 2.0 * pi * hz / fs, c = std::cos (w0), beta = std::sqrt (a) * std::sin (w0) / std::sqrt (0.5);
    // With scale a, the gain is 1 at DC and a squared at Nyquist, so callers pass the square root
    // of the gain they want. With scale 1 it is 1/a at DC and a at Nyquist, so a tilt takes its
    // gain directly.
    const double scale = tilt ? 1.0 : a;
    return { scale * ((a + 1) + (a - 1) * c + beta), scale * -2.0 * ((a - 1) + (a + 1) * c), scale * ((a + 1) + (a - 1) * c - beta),
             (a + 1) - (a - 1) * c + beta, 2.0 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta };
}

double focusCurveDb (double focus, double hz)
{
    auto gain = [] (double d) { return std::pow (10.0, d / 20.0); };
    Biquad sections[3];
    if (focus < 0.5)
    {
        // Runs from 0 at focus 0 to 1 at the middle. At focus 0 the high-pass is at 30 Hz, the 5
        // kHz shelf is flat and the tilt gives -5 dB at the top and +5 dB at the bottom.
        const double a = 2.0 * focus;
        sections[0] = highPass (30.0 - 5.0 * a, 0.88388348 - 0.15909904 * a);
        sections[1] = shelf (5000.0, std::sqrt (gain (2.0 * a)), false);
        sections[2] = shelf (350.0, gain (5.0 * a - 5.0), true);
    }
    else
    {
        // Starts again from 0 at focus 0.5, where both branches meet: high-pass at 25 Hz, shelf at
        // +2 dB, tilt at 0 dB. A tilt of 0 dB is flat, so its jump from 350 to 575 Hz makes no
        // step in the curve.
        const double a = 2.0 * focus - 1.0;
        sections[0] = highPass (25.0 + 15.0 * a, 0.72478443 - 0.15909898 * a);
        sections[1] = shelf (5000.0, std::sqrt (gain (2.0 * (1.0 - a))), false);
        sections[2] = shelf (575.0, gain (6.0 * a), true);
    }
    // The sections are in series, so their magnitudes multiply.
    double m = 1.0;
    for (const auto& s : sections)
        m *= s.magnitude (hz);
    return 20.0 * std::log10 (m);
}

/** The curve path's y at pixel column x (the column's lineTo point). */
float pathYAt (const juce::Path& path, int x)
{
    // Takes the first point on the column; the limit on y leaves out path points at or below the
    // component's 200 px height.
    for (juce::Path::Iterator it (path); it.next();)
        if ((it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::startNewSubPath)
            && std::abs (it.x1 - static_cast<float> (x)) < 0.01f && it.y1 < 200.0f)
            return it.y1;
    // Far from the expected range of -1 to 172, so a missing column fails the comparison.
    return -1000.0f;
}

struct Graph : testing::Test
{
    Graph()
    {
        processor.prepareToPlay (48000.0, 64);
        graph.setBounds (0, 48, 600, 200);
    }
    plumora::test::TemporaryUserFolders folders;
    CorvaneAudioProcessor processor;
    // Declared after the processor it refers to, so it is destroyed first.
    GraphComponent graph { processor };
};
} // namespace

TEST_F (Graph, FocusCurveFollowsAnIndependentEvaluationOfItsThreeSections)
{
    // Both ends and the middle, where the two branches of the formula meet.
    for (float focus : { 0.0f, 0.5f, 1.0f })
    {
        graph.setFocusAmount (focus);
        plumora::test::Snapshot::of (graph); // the curve is computed at paint
        const auto& path = graph.getCurvePath();
        for (int x : { 0, 20, 60, 150, 250, 337, 420, 500, 560, 600 })
        {
            // The x axis is logarithmic over 600 px from 16 Hz to 25 kHz: x 300 is the geometric
            // mean, about 632 Hz.
            const double hz = 16.0 * std::pow (25000.0 / 16.0, x / 600.0);
            const double db = juce::jlimit (-24.0, 24.0, focusCurveDb (focus, hz));
            // The 171 px plot plus one pixel above and below gives 173 px for 48 dB: +24 dB lands
            // at -1, 0 dB at 85.5 and -24 dB at 172.
            const double expectedY = 173.0 * (1.0 - (db + 24.0) / 48.0) - 1.0;
            EXPECT_NEAR (pathYAt (path, x), expectedY, 0.05) << "focus " << focus << " at " << hz << " Hz (x " << x << ")";
        }
    }
    EXPECT_NEAR (graph.eqPathDbToY (24.0f), -1.0f, 1e-4f);
    EXPECT_NEAR (graph.eqPathDbToY (0.0f), 85.5f, 1e-4f);
    // Levels below the range are held at -24 dB.
    EXPECT_NEAR (graph.eqPathDbToY (-100.0f), 172.0f, 1e-4f);
}

TEST_F (Graph, GridLabelsAndTheOneKilohertzLine)
{
    EXPECT_EQ (graph.getGridLabels().joinIntoString (" "), "20 100 300 1k 3k 5k 10k 20k");
    const float expected = 600.0f * std::log2 (1000.0f / 16.0f) / std::log2 (25000.0f / 16.0f);
    EXPECT_NEAR (graph.xForFrequency (1000.0f), expected, 0.01f);
    // Pins the worked-out position to a number, so the test does not rest on the formula alone.
    EXPECT_NEAR (expected, 337.4f, 0.1f);
    EXPECT_NEAR (graph.getPixelFrequencies().front(), 16.0f, 0.01f);
    EXPECT_NEAR (graph.getPixelFrequencies().back(), 25000.0f, 1.0f);
    // The spectra take the upper 171 px of the 200 px, which leaves 29 px below for the frequency
    // labels.
    EXPECT_EQ (graph.getInputAnalyser().getBounds(), juce::Rectangle<int> (0, 0, 600, 171));
    EXPECT_EQ (graph.getOutputAnalyser().getBounds(), juce::Rectangle<int> (0, 0, 600, 171));
    EXPECT_LT (graph.getIndexOfChildComponent (&graph.getInputAnalyser()), graph.getIndexOfChildComponent (&graph.getOutputAnalyser()))
        << "the output spectrum lies over the input spectrum";

    // The label sits centred on its line: light label pixels around x = 337 below the baseline.
    const auto image = plumora::test::Snapshot::of (graph);
    int labelPixels = 0;
    for (int y = 179; y < 195; ++y)
        for (int x = 327; x <= 347; ++x)
            labelPixels += image.getPixelAt (x, y).getBrightness() > 0.75f ? 1 : 0;
    EXPECT_GT (labelPixels, 5);
}

TEST_F (Graph, DecibelScaleLinesSitWhereTheSpectraDrawThoseLevels)
{
    // The analysers map -80..0 dB onto their height plus a line's thickness above and below.
    EXPECT_NEAR (graph.yForSpectrumDb (0.0f), 0.0f, 1e-4f);
    // Half of 173. This scale begins at 0, so its middle is one pixel lower than the 85.5 of the
    // focus curve's scale.
    EXPECT_NEAR (graph.yForSpectrumDb (-40.0f), 86.5f, 1e-4f);
    EXPECT_NEAR (graph.yForSpectrumDb (-80.0f), 173.0f, 1e-4f);
    EXPECT_NEAR (graph.yForSpectrumDb (-200.0f), 173.0f, 1e-4f);

    const auto image = plumora::test::Snapshot::of (graph);
    for (float db : GraphComponent::levelLines)
    {
        const int y = static_cast<int> (graph.yForSpectrumDb (db));
        // Compares the line with the row 4 px below it in the same column, so the test does not
        // depend on exact colours.
        EXPECT_GT (image.getPixelAt (300, y).getBrightness(), image.getPixelAt (300, y + 4).getBrightness()) << db << " dB line";
        int labelPixels = 0;
        for (int dy = -5; dy < 5; ++dy)
            for (int x = 4; x < 38; ++x)
                labelPixels += image.getPixelAt (x, y + dy).getBrightness() > 0.75f ? 1 : 0;
        EXPECT_GT (labelPixels, 5) << db << " dB label";
    }
}

TEST_F (Graph, InputFifoFeedsTheInputAnalyserOnly)
{
    auto& effect = processor.getEffect();
    std::atomic<bool> stop { false };
    std::thread feeder ([&] {
        double phase = 0.0;
        while (! stop)
        {
            // Refills whenever the analyser has drained the FIFO below 4096 samples, so it does
            // not run dry between sleeps.
            while (effect.inputFifo.getNumReady() < 4096)
            {
                effect.inputFifo.push (0.1f * static_cast<float> (std::sin (phase)));
                phase += 2.0 * pi * 1000.0 / 48000.0;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    auto peakOf = [] (const juce::Path& p) {
        // The start value of 1e9 is also the answer for a path without usable points, which the
        // check on the output analyser accepts as no signal.
        juce::Point<float> best { 0.0f, 1.0e9f };
        for (juce::Path::Iterator it (p); it.next();)
            if (it.elementType == juce::Path::Iterator::lineTo && it.y1 < best.y && it.x1 >= 0.0f && it.x1 < 600.0f)
                best = { it.x1, it.y1 };
        return best;
    };
    // The average rises over a few hundred milliseconds of frames; a loaded machine runs fewer of them.
    for (int waited = 0; waited < 10000 && peakOf (graph.getInputAnalyser().getLinePath()).y > 60.0f; waited += 50)
        plumora::test::pumpMessages (50);
    stop = true;
    // The thread uses locals of this test by reference, so it must end before they do.
    feeder.join();

    const auto input = peakOf (graph.getInputAnalyser().getLinePath());
    EXPECT_NEAR (input.x, 337.4f, 2.0f) << "the 1 kHz peak is on the 1 kHz grid line";
    EXPECT_LT (input.y, 100.0f);
    const auto output = peakOf (graph.getOutputAnalyser().getLinePath());
    // The analyser is 171 px high, so a peak below that edge means that nothing rose into view.
    EXPECT_TRUE (output.y > 171.0f) << "the output analyser saw nothing: peak at y " << output.y;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/ReferenceTruePeakMeter.h"
#include "support/StressSignals.h"
#include "support/TruePeakMeter.h"
#include "vedra/brickwall/OutputStage.h"

using plumora::test::ReferenceTruePeakMeter;
using plumora::test::TruePeakMeter;

TEST (TruePeakInterpolation, ProductTableEqualsTheTestMetersCopy)
{
    const auto& product = brickwall::OutputStage::interpolationCoefficients;
    const auto& meter = TruePeakMeter::getFilter();
    for (size_t i = 0; i < product.size(); ++i)
        EXPECT_EQ (static_cast<double> (product[i]), meter[i]) << "coefficient " << i;
}

TEST (TruePeakInterpolation, TableInterpolatesBandLimitedSinesLikeTheReference)
{
    // Each phase k at sample n must estimate the signal at n - 5.875 + k / 4: checked against the exact
    // sine and against the windowed-sinc reference up to 20 kHz at 48 kHz. A wrong coefficient digit
    // above the table's own ripple (about 0.025 of full scale) shows here.
    const auto& h = brickwall::OutputStage::interpolationCoefficients;
    const double fs = 48000.0;
    for (double frequency : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
    {
        std::vector<float> x (400);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / fs + 0.3));

        double worstExact = 0.0, worstReference = 0.0;
        for (int n = 150; n < 250; ++n)
            for (int k = 0; k < 4; ++k)
            {
                double y = 0.0;
                for (int tap = 0; tap < 12; ++tap)
                    y += h[static_cast<size_t> (4 * tap + k)] * x[static_cast<size_t> (n - tap)];
                const auto position = n - 5.875 + k / 4.0;
                worstExact = std::max (worstExact, std::abs (y - std::sin (2.0 * juce::MathConstants<double>::pi * frequency * position / fs + 0.3)));
                worstReference = std::max (worstReference, std::abs (y - ReferenceTruePeakMeter::valueAt (x.data(), 400, position)));
            }
        EXPECT_LT (worstExact, 0.025) << frequency << " Hz";
        EXPECT_LT (worstReference, 0.025) << frequency << " Hz";
    }
}

TEST (TruePeakInterpolation, MetersAgreeOnMusicAndReadTheInterSamplePeakOfAQuarterRateSine)
{
    // Away from its abrupt ends (which overshoot on any interpolator), the sine's crest is 0 dBTP.
    const auto sine = plumora::test::StressSignals::quarterRateSine (4800, 1.0f);
    double referencePeak = 0.0;
    for (int i = 16 * 1000; i < 16 * 1100; ++i)
        referencePeak = std::max (referencePeak, std::abs (ReferenceTruePeakMeter::valueAt (sine.getReadPointer (0), 4800, i / 16.0)));
    EXPECT_NEAR (referencePeak, 1.0, 0.001) << "reference on a 0 dBTP sine";
    const auto upsampled = TruePeakMeter::upsample (sine.getReadPointer (0) + 1000, 100);
    const auto meterPeak = *std::max_element (upsampled.begin() + 48, upsampled.end() - 48);
    // The sample peak is -3.01 dB; the 4x points fall 1/8 sample from the crest.
    EXPECT_NEAR (20.0 * std::log10 (meterPeak), 0.0, 0.3) << "BS.1770 meter on a 0 dBTP sine";

    const auto music = plumora::test::StressSignals::musicLike (48000, 48000.0, 1u);
    const auto reference = ReferenceTruePeakMeter::measureDb (music);
    const auto meter = TruePeakMeter::measureDb (music);
    EXPECT_LE (meter, reference + 0.05) << "a 4x meter cannot read above the true peak";
    EXPECT_GT (meter, reference - 0.6) << "BS.1770 meter " << meter << " dBTP against reference " << reference;
}

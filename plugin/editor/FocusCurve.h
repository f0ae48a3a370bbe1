#pragma once

#include "vedra/filters/IIRCoefficients.h"
#include <vector>

/** The tonal shape FOCUS applies, as the graph draws it: a high-pass, a 5 kHz high shelf and a tilt
    shelf, designed at the fixed reference rate of 88.2 kHz from the FOCUS amount (0..1) alone. */
class FocusCurve
{
public:
    using Section = vedra::IIRCoefficients<double>;

    /** The three sections for a FOCUS amount: high-pass, high shelf, tilt shelf. */
    static std::array<Section, 3> design (float focusAmount);

    /** Level in dB of the whole curve at each frequency (-100 where the magnitude is 0). */
    static void levelsDb (const std::array<Section, 3>& sections, const std::vector<float>& frequenciesHz, std::vector<float>& levels);

    static Section makeHighPass (double cutoffHz, double q) noexcept;
    /** High shelf at 5 kHz, Q 1/sqrt 2, with the given linear gain. */
    static Section makeHighShelf5k (double gain) noexcept;
};

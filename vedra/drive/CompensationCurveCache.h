#pragma once

#include "vedra/drive/CompensationCurve.h"

namespace vedra
{
/** Process-wide store of measured make-up curves, keyed by the model that was measured and the rate.
    A calibration is deterministic, so every instance of a model at a rate needs it only once per
    process: a session with many instances, or a return to a rate, costs no further sweeps.
    Thread-safe; it locks, so it is for preparing threads (and the audio thread's re-preparation). */
class CompensationCurveCache
{
public:
    /** True and the curve when one is stored for the model and rate. */
    static bool find (int modelIdentity, double sampleRate, CompensationCurve& curve);
    static void store (int modelIdentity, double sampleRate, const CompensationCurve& curve);
};
} // namespace vedra

#pragma once

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include "vedra/drive/LinearSmoothedValueWithCompensation.h"
#include "vedra/metering/LUFSProcessor.h"

namespace vedra
{
/** Base of a non-linear processor driven by an input gain whose output loudness is held while the
    drive moves. Calibration runs white noise through the subclass's calibration model at a sweep of
    drives, measures each result and stores make-up gain against drive, once per sample rate.

    Threads: prepare on the preparing thread (it allocates, and calibrates a new rate: a sweep of
    half-second runs); everything else on the audio thread, except calibrate (see there). An owner
    that may prepare at another rate from the audio thread calls calibrate for that rate beforehand,
    so that prepare then only selects the stored curve; having prepared once with the largest block
    and channel count, such a prepare allocates nothing. */
class GainCompensatedProcessor
{
public:
    GainCompensatedProcessor() = default;
    virtual ~GainCompensatedProcessor() = default;

    /** Linear drive for every channel; ramps over floor(0.05 s x rate) samples. Audio thread. */
    virtual void setDriveParameter (float newDrive) noexcept;

    /** Always 0. */
    virtual int getLatencySamples() const noexcept { return 0; }

    /** Calibrates when no curve exists yet for sampleRate (see calibrate) unless calibration on
        prepare is off, then sizes the smoother for numChannels x maximumBlockSize and resets it.
        Subclasses prepare their main model first. */
    virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** On by default. Off, prepare never calibrates: at a rate without a curve the previous curve
        stays in use until one for the rate is stored (by calibrate on another thread), and the next
        block takes it then. For an owner that prepares on the audio thread. */
    void setCalibratesWhenPreparing (bool shouldCalibrate) noexcept { calibratesWhenPreparing = shouldCalibrate; }

    /** Snaps the drive to its target and resets the make-up to 1. */
    virtual void reset() noexcept;

    /** Drive, processRegular, make-up; in place, blocks of any length (none before prepare). Audio thread. */
    virtual void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Measures and stores the make-up curve for sampleRate unless one is stored. It shares nothing with
        process (own model, meter and buffers), so it may run on another thread while audio runs, and
        prepare without calibration (see setCalibratesWhenPreparing), but not at the same time as a
        calibrating prepare or another calibrate. When cancel becomes true the sweep stops and stores
        nothing. Not real-time safe. */
    void calibrate (double sampleRate, const std::atomic<bool>* cancel = nullptr);

    /** True when a curve for sampleRate is stored. */
    bool isCalibratedFor (double sampleRate) const noexcept;

    /** Number of calibration sweeps run so far (each sweep measures every drive of the range). */
    int getNumCalibrationsRun() const noexcept { return numCalibrationsRun; }

    /** On by default; when off the drive still applies but no make-up follows. Audio thread. */
    void setCompensationEnabled (bool shouldBeEnabled) noexcept { smoother.setCompensationEnabled (shouldBeEnabled); }

    /** The drive smoother with the curve in use. */
    const LinearSmoothedValueWithCompensation& getSmoother() const noexcept { return smoother; }

protected:
    /** The sweep: drives minimumDrive, minimumDrive + driveStep, ... up to maximumDrive, in dB when
        driveInDecibels (0 at or below -100 dB) else linear; noise normalised to targetLufs. */
    struct CalibrationSettings
    {
        float minimumDrive = 0.0f, maximumDrive = 1.0f, driveStep = 1.0f;
        float targetLufs = -12.0f;
        bool driveInDecibels = true;
    };
    CalibrationSettings calibration;

    /** The non-linearity on the running model, in place. */
    virtual void processRegular (const juce::dsp::AudioBlock<float>& block) noexcept = 0;
    /** The same non-linearity on the calibration model: one or two channels, each a drive of the
        sweep, so each must come out as it would alone. */
    virtual void processForCompensationCalculus (const juce::dsp::AudioBlock<float>& block) noexcept = 0;
    /** Clears the calibration model before each measured run. */
    virtual void resetForCompensationCalculus() noexcept = 0;
    /** Prepares the calibration model for two channels at sampleRate and maxBlockSize samples. */
    virtual void prepareForCompensationCalculus (double sampleRate, int maximumBlockSize) = 0;

    /** Names the model for the process-wide curve cache: the same identity must mean the same model
        and sweep. Negative (the default): never cached. */
    virtual int getCalibrationIdentity() const noexcept { return -1; }

    virtual void applyGainCalculus (float gain, const juce::dsp::AudioBlock<float>& block) noexcept;
    virtual void applyGain (const juce::dsp::AudioBlock<float>& block) noexcept;
    virtual void applyCompensation (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    /** Drives measured side by side in one run of the calibration model (its channels). */
    static constexpr int drivesPerRun = 2;

    /** False when cancelled. */
    bool measureCurve (double sampleRate, CompensationCurve& curve, const std::atomic<bool>* cancel);
    /** Any thread: the stored curve of the rate, or null. */
    const CompensationCurve* findStoredCurve (double sampleRate) const noexcept;
    /** Installs the curve stored for the rate; false (nothing changes) when there is none. */
    bool selectCurve (double sampleRate) noexcept;

    struct StoredCurve
    {
        double sampleRate = 0.0;
        CompensationCurve curve;
    };

    // Published lock-free: calibrate fills the next entry, then counts it.
    static constexpr int maxStoredCurves = 16;
    LinearSmoothedValueWithCompensation smoother;
    std::array<StoredCurve, maxStoredCurves> storedCurves;
    std::atomic<int> numStoredCurves { 0 };
    bool calibratesWhenPreparing = true;
    double pendingCurveRate = 0.0; // a rate prepared before its curve was stored
    LUFSProcessor meter;
    juce::AudioBuffer<float> noise, work;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    int numCalibrationsRun = 0;

    JUCE_DECLARE_NON_COPYABLE (GainCompensatedProcessor)
};
} // namespace vedra

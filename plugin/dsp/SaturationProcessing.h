#pragma once

#include "vedra/drive/GainCompensatedProcessor.h"
#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"
#include "vedra/saturation/DiodeClipper.h"

/** The HARMONICS stage: a loudness-compensated drive into one circuit model, so turning HARMONICS
    changes colour, not level. Each model comes as a pair, the running one and a twin used only by
    calibration (two drives per run, one per channel), so calibrating never disturbs the running state.
    Types: 1 tanh, 2 diode clipper (GRIT), 3 triode PURE, 4 triode WARM, 5 triode type-5; any other
    type passes audio through. Threads as for vedra::GainCompensatedProcessor. */
class SaturationProcessing final : public vedra::GainCompensatedProcessor
{
public:
    /** The effect's characters, in the order of the HARMONICS TYPE choice. */
    enum Character
    {
        grit = 0,
        pure = 1,
        warm = 2
    };

    /** Drive into the model and the emphasis the focus filters apply around it, in dB. */
    struct DriveLaw
    {
        float driveDb, emphasisDb;

        /** The linear drive to pass to setDriveParameter (0 at or below -100 dB). */
        float getDriveGain() const noexcept;
    };

    /** The drive law of a character at HARMONICS amount 0..1; a character outside 0..2 gives 0 dB
        drive and no emphasis. Single-precision arithmetic, as the effect's settings use. */
    static DriveLaw getDriveLaw (int character, float harmonicsAmount) noexcept;

    /** The model type serving a character (2, 3, 4), 0 (pass-through) for any other value. */
    static int getTypeForCharacter (int character) noexcept;

    /** Fixes the model type and the calibration sweep (-60 to +60 dB in 5 dB steps, -9.7 LUFS). */
    explicit SaturationProcessing (int type);

    /** Prepares the running model for numChannels, then calibrates (once per rate) and resets. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;

    /** Resets the drive smoother and the running model. */
    void reset() noexcept override;

    int getType() const noexcept { return type; }

private:
    void processRegular (const juce::dsp::AudioBlock<float>& block) noexcept override;
    void processForCompensationCalculus (const juce::dsp::AudioBlock<float>& block) noexcept override;
    void resetForCompensationCalculus() noexcept override;
    void prepareForCompensationCalculus (double sampleRate, int maximumBlockSize) override;
    /** The model type: every stage of a type measures the same curve. */
    int getCalibrationIdentity() const noexcept override { return type; }

    struct Models
    {
        vedra::DiodeClipper diode;
        vedra::CommonCathodeTriodeAmplifierStage triode;
    };

    void configure (Models& models) const;
    void prepareModel (Models& models, double sampleRate, int maximumBlockSize, int numChannels);
    void resetModel (Models& models) noexcept;
    void processModel (Models& models, const juce::dsp::AudioBlock<float>& block) const noexcept;

    const int type;
    Models running, calibrating;
};

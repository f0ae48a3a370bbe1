#pragma once

#include "vedra/drive/GainCompensatedProcessor.h"
#include "vedra/saturation/CommonCathodeTriodeAmplifierStage.h"
#include "vedra/saturation/DiodeClipper.h"

#include <array>
#include <iterator>
#include <memory>

/** The HARMONICS stage: a loudness-compensated drive into one circuit model, so turning HARMONICS
    changes colour, not level. Each model comes as a pair, the running one and a twin used only by
    calibration (two drives per run, one per channel), so calibrating never disturbs the running state.
    Threads as for vedra::GainCompensatedProcessor. */
class SaturationProcessing final : public vedra::GainCompensatedProcessor
{
public:
    /** The circuit models; any other type passes audio through. */
    enum ModelType
    {
        tanhModel = 1,
        diodeClipperModel = 2,
        pureTriodeModel = 3,
        warmTriodeModel = 4,
        triodeModel5 = 5
    };

    /** One character of the HARMONICS TYPE choice: its text, the model serving it and its drive law.
        At HARMONICS amount a (0..1), shaping = 0.66 a * shapingSlope / 0.66 + shapingOffset; the drive
        is driveScaleDb * shaping and the emphasis 2 * emphasisScaleDb * max (shaping, 0.5), in dB. */
    struct CharacterInfo
    {
        const char* name;
        ModelType model;
        float shapingSlope, shapingOffset, driveScaleDb, emphasisScaleDb;
    };

    /** The characters in the order of the choice, whose index states and presets store. */
    static constexpr CharacterInfo characters[] = { { "GRIT", diodeClipperModel, 0.528f, 0.132f, 48.0f, -5.0f },
                                                    { "PURE", pureTriodeModel, 0.37f, 0.33f, 36.0f, -4.0f },
                                                    { "WARM", warmTriodeModel, 0.33f, 0.33f, 48.0f, -5.0f } };
    static constexpr int numCharacters = static_cast<int> (std::size (characters));

    /** Rows of the table that the defaults and tests name. */
    enum Character
    {
        grit = 0,
        pure = 1,
        warm = 2
    };

    /** One stage per character, in the table's order (allocates; not on the audio thread). */
    using CharacterStages = std::array<std::unique_ptr<SaturationProcessing>, numCharacters>;
    static CharacterStages createCharacterStages();

    /** Drive into the model and the emphasis the focus filters apply around it, in dB. */
    struct DriveLaw
    {
        float driveDb, emphasisDb;

        /** The linear drive to pass to setDriveParameter (0 at or below -100 dB). */
        float getDriveGain() const noexcept;
    };

    /** The drive law of a character at HARMONICS amount 0..1; a character outside the table gives
        0 dB drive and no emphasis. Single-precision arithmetic, as the effect's settings use. */
    static DriveLaw getDriveLaw (int character, float harmonicsAmount) noexcept;

    /** The model type serving a character, 0 (pass-through) for a character outside the table. */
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

/*
 * Runs audio through one nonlinear model chosen by type: tanh, a diode clipper or a triode stage
 * with one of three parameter sets. The constructor sets up two identical copies of the models,
 * and the overrides called by the base class send normal audio to one and calibration signals to
 * the other through the same helpers. Separately, static functions map a character and an amount
 * to a drive and an emphasis in dB.
 */
#include "plugin/dsp/SaturationProcessing.h"

#include <cmath>

namespace
{
// Settings of one triode stage plus its settled operating point; levelAfter is a further gain that
// processModel applies behind the model.
struct TriodeSettings
{
    float asymmetry, bias, inputGain, outputGain;
    float cathodeVoltage, plateCurrent, gridCurrent, quiescentPlateVoltage;
    float levelAfter;
};

// Operating points are the settled state of each parameter set, so a reset stage starts quiet.
constexpr TriodeSettings pureTriode { 0.3f, 0.6f, 0.2f, 0.06f, 1.22739029f, 0.00122712762f, 0.0f, 177.287231f, 1.5f };
constexpr TriodeSettings warmTriode { 0.2f, 0.1f, 0.4f, 0.02f, 1.09561658f, 0.00109535386f, 0.0f, 190.464615f, 2.0f };
constexpr TriodeSettings triode5 { 0.0f, 0.0f, 1.0f, 0.016f, 1.16551065f, 0.00116550806f, 0.0f, 183.449188f, 1.2f };

// Null marks a type that is no triode, and the other methods use that test to take or skip their
// triode branch.
const TriodeSettings* getTriodeSettings (int type) noexcept
{
    switch (type)
    {
        case SaturationProcessing::pureTriodeModel: return &pureTriode;
        case SaturationProcessing::warmTriodeModel: return &warmTriode;
        case SaturationProcessing::triodeModel5: return &triode5;
        default: return nullptr;
    }
}

// The two factors multiply to 1, so the clipper sees a quarter of the level while the overall
// scale stays the same.
constexpr float diodeLevelBefore = 0.25f, diodeLevelAfter = 4.0f;
} // namespace

float SaturationProcessing::DriveLaw::getDriveGain() const noexcept
{
    // 20 dB gives a gain of 10; from -100 dB down the result is exactly 0 instead of a tiny gain.
    return driveDb <= -100.0f ? 0.0f : std::pow (10.0f, driveDb / 20.0f);
}

namespace
{
bool isCharacter (int character) noexcept { return character >= 0 && character < SaturationProcessing::numCharacters; }
} // namespace

SaturationProcessing::DriveLaw SaturationProcessing::getDriveLaw (int character, float harmonicsAmount) noexcept
{
    if (! isCharacter (character))
        return { 0.0f, 0.0f };
    const auto& c = characters[character];
    const float t = harmonicsAmount * 0.66f;
    const float shaping = t * c.shapingSlope / 0.66f + c.shapingOffset;
    // WARM at amount 1 has shaping 0.33 + 0.33 = 0.66, so 31.68 dB of drive and -6.6 dB of
    // emphasis. At amount 0 shaping is 0.33 and the drive 15.84 dB, while the floor of 0.5 holds
    // the emphasis at -5 dB.
    return { c.driveScaleDb * shaping, 2.0f * (c.emphasisScaleDb * juce::jmax (shaping, 0.5f)) };
}

int SaturationProcessing::getTypeForCharacter (int character) noexcept
{
    return isCharacter (character) ? characters[character].model : 0;
}

SaturationProcessing::CharacterStages SaturationProcessing::createCharacterStages()
{
    CharacterStages stages;
    for (int c = 0; c < numCharacters; ++c)
        stages[static_cast<size_t> (c)] = std::make_unique<SaturationProcessing> (getTypeForCharacter (c));
    return stages;
}

SaturationProcessing::SaturationProcessing (int modelType) : type (modelType)
{
    calibration.minimumDrive = -60.0f;
    calibration.maximumDrive = 60.0f;
    calibration.driveStep = 5.0f;
    calibration.targetLufs = -9.7f;
    calibration.driveInDecibels = true;
    // Both copies need the same settings, or the curve measured on the twin would not fit the
    // running model.
    configure (running);
    configure (calibrating);
}

void SaturationProcessing::configure (Models& models) const
{
    if (type == diodeClipperModel)
    {
        auto& d = models.diode;
        d.setDiodeModel (0);
        d.setConfiguration (1);
        d.setSolver (2);
        d.setTemperatureCelsius (30.0);
        d.setResistanceOhms (1e5);
        d.setCapacitanceFarads (7.957747154594768e-11); // 1 / (2 pi R C) = 20 kHz
    }
    else if (const auto* s = getTriodeSettings (type))
    {
        auto& t = models.triode;
        t.setAsymmetry (s->asymmetry);
        t.setBias (s->bias);
        t.setInputGain (s->inputGain);
        t.setOutputGain (s->outputGain);
        t.setOperatingPoint (s->cathodeVoltage, s->plateCurrent, s->gridCurrent, s->quiescentPlateVoltage);
    }
}

void SaturationProcessing::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    prepareModel (running, sampleRate, maximumBlockSize, numChannels);
    GainCompensatedProcessor::prepare (sampleRate, maximumBlockSize, numChannels);
    reset();
}

void SaturationProcessing::reset() noexcept
{
    GainCompensatedProcessor::reset();
    resetModel (running);
}

void SaturationProcessing::prepareForCompensationCalculus (double sampleRate, int maximumBlockSize)
{
    // Two channels whatever the stream has, because a calibration run carries one drive per
    // channel.
    prepareModel (calibrating, sampleRate, maximumBlockSize, 2);
}

void SaturationProcessing::resetForCompensationCalculus() noexcept
{
    resetModel (calibrating);
}

void SaturationProcessing::processRegular (const juce::dsp::AudioBlock<float>& block) noexcept
{
    processModel (running, block);
}

void SaturationProcessing::processForCompensationCalculus (const juce::dsp::AudioBlock<float>& block) noexcept
{
    processModel (calibrating, block);
}

void SaturationProcessing::prepareModel (Models& models, double sampleRate, int maximumBlockSize, int numChannels)
{
    // The tanh and pass-through types keep no state between samples, so they match neither branch
    // here or in resetModel.
    if (type == diodeClipperModel)
        models.diode.prepare (sampleRate, numChannels, maximumBlockSize);
    else if (getTriodeSettings (type) != nullptr)
        models.triode.prepare (sampleRate, numChannels, maximumBlockSize);
}

void SaturationProcessing::resetModel (Models& models) noexcept
{
    if (type == diodeClipperModel)
        models.diode.reset();
    else if (getTriodeSettings (type) != nullptr)
        models.triode.reset();
}

// Works in place; a type that matches no branch leaves the block as it came.
void SaturationProcessing::processModel (Models& models, const juce::dsp::AudioBlock<float>& block) const noexcept
{
    if (type == tanhModel)
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* x = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                x[i] = std::tanh (x[i]);
        }
    }
    else if (type == diodeClipperModel)
    {
        block.multiplyBy (diodeLevelBefore);
        models.diode.process (block);
        block.multiplyBy (diodeLevelAfter);
    }
    else if (const auto* s = getTriodeSettings (type))
    {
        models.triode.process (block);
        block.multiplyBy (s->levelAfter);
    }
}

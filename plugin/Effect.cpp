#include "Effect.h"
#include "vedra/util/VectorOps.h"

namespace
{
// Levels at or below -100 dB become an exact zero; -6 dB gives about 0.501.
float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db, -100.0f); }

/** Output samples stay within +-2 whatever the stages produce. */
void safetyClip (float* samples, int n) noexcept { vedra::VectorOps::clip (samples, samples, -2.0f, 2.0f, n); }

/** Non-finite input becomes silence and absurd levels are bounded before anything stores them, so
    no recursive state of the chain can hold a NaN or an infinity. */
void sanitiseInput (float* samples, int n) noexcept
{
    constexpr float limit = 1000.0f; // +60 dBFS
    // The finite test has to come before the clamp: a NaN compares false with both limits and
    // would pass through jlimit unchanged.
    for (int i = 0; i < n; ++i)
        samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-limit, limit, samples[i]) : 0.0f;
}

struct PushRange
{
    // start, end and base are in the setting's own unit, while slope is in normalised range
    // position per unit of PUSH. The row order is a contract with updatePushProcessing, which
    // addresses rows by number.
    float start, end, skew, base, slope;
};

// PUSH is mapped onto each setting by sliding the base value's position in its range by slope * PUSH.
constexpr std::array<PushRange, 14> pushRanges { {
    { -60.0f, 60.0f, 1.0f, 0.0f, 0.45f },      // 0 waveshaper drive, dB
    { -60.0f, 60.0f, 1.0f, 0.0f, -0.175f },    // 1 waveshaper trim, dB
    { -80.0f, 0.0f, 1.0f, -8.0f, -0.11f },     // 2 first compressor threshold, dB
    { 1.0f, 100.0f, 0.25f, 2.0f, 0.5f },       // 3 first compressor ratio
    { -60.0f, 60.0f, 1.0f, 0.0f, -0.15f },     // 4 first make-up, dB
    { 0.1f, 2000.0f, 0.25f, 50.0f, 1.0f },     // 5 first attack, ms
    { 10.0f, 10000.0f, 0.25f, 50.0f, 0.4f },   // 6 first release, ms
    { -80.0f, 0.0f, 1.0f, -4.2f, -0.17f },     // 7 second compressor threshold, dB
    { 1.0f, 100.0f, 0.25f, 2.0f, 1.0f },       // 8 second compressor ratio
    { -60.0f, 60.0f, 1.0f, 0.0f, -0.145f },    // 9 second make-up, dB
    { 0.1f, 2000.0f, 0.25f, 5.0f, 1.0f },      // 10 second attack, ms
    { 10.0f, 10000.0f, 0.25f, 30.0f, 0.4f },   // 11 second release, ms
    { -60.0f, 60.0f, 1.0f, 0.0f, 0.1f },       // 12 limiter drive, dB
    { 0.0f, 100.0f, 1.0f, 0.0f, 1.0f },        // 13 limiter push amount x 100
} };

/** The first filter stage starts with its FOCUS section on at 50 %. */
LinearPhaseFiltering::Parameters focusStageDefaults()
{
    LinearPhaseFiltering::Parameters p;
    p.focusEnabled = true;
    p.focusAmount = 0.5f;
    return p;
}

// Lays out the table that initialize indexes: entry 0 has no stages, entries 1 to 3 have one to
// three minimum-phase IIR stages, and entries from 4 up have e - 3 linear-phase FIR stages.
// Entries 2 and 5 therefore both have two stages and differ only in phase behaviour and filter
// type.
void buildOversamplers (std::array<vedra::Oversampling, Effect::numOversamplers>& entries, float attenuationUpDb, float attenuationDownDb)
{
    for (int e = 0; e < Effect::numOversamplers; ++e)
    {
        auto& os = entries[static_cast<size_t> (e)];
        os.clearOversamplingStages();
        const bool minimumPhase = e >= 1 && e <= 3;
        const int numStages = minimumPhase ? e : (e == 0 ? 0 : e - 3);
        for (int s = 0; s < numStages; ++s)
            os.addOversamplingStage (minimumPhase ? vedra::Oversampling::polyphaseIIR : vedra::Oversampling::equirippleFIR,
                                     0.05f, attenuationUpDb, 0.05f, attenuationDownDb);
        os.setUsingIntegerLatency (minimumPhase);
    }
}
} // namespace

Effect::Effect()
    : emphasisFilter (focusStageDefaults()),
      harmonics (SaturationProcessing::createCharacterStages()),
      outputStage (std::make_unique<brickwall::OutputStage>()),
      calibrationWorker (std::make_unique<CalibrationWorker> (harmonics))
{
    for (auto* stage : { static_cast<corvane::MixableEffectBase*> (this), static_cast<corvane::MixableEffectBase*> (&inputGain),
                         static_cast<corvane::MixableEffectBase*> (&outputGain) })
        stage->rampSeconds = 0.035;
    inputGain.processor.setRampDurationSeconds (0.0);
    outputGain.processor.setRampDurationSeconds (0.0);

    // The stage after the saturation has no high-pass: its response is over within a few
    // milliseconds, so its linear-phase FIR (and latency) can be a tenth of the first stage's.
    deEmphasisFilter.setRequestedFirDuration (0.01);

    harmonicsMixer.setWetMixProportion (0.0f);
    shapers.getFirst().initLookupTable (2, 10001, -2.0f, 2.0f);
    shapers.getSecond().initLookupTable (2, 10001, -40.0f, 40.0f);
    dynamics1.applyPushStageConfiguration (SuperDynamics::PushStage::first);
    dynamics2.applyPushStageConfiguration (SuperDynamics::PushStage::second);
    dither.setType (vedra::Dither::highPassTpdf);
    dither.setAutoMute (true);

    buildOversamplers (primaryOversamplers, -90.0f, -80.0f);
    buildOversamplers (secondaryOversamplers, -80.0f, -75.0f);
}

/** Measures the HARMONICS make-up curves of the Qualities that are not running, so that a change to
    one of them finds its curves ready. Stopped (the sweep under way cancelled) by the next prepare
    and by the effect's destruction. */
class Effect::CalibrationWorker final : public juce::Thread
{
public:
    explicit CalibrationWorker (SaturationProcessing::CharacterStages& stagesToCalibrate)
        : juce::Thread ("Harmonics calibration"), stages (stagesToCalibrate)
    {
    }

    ~CalibrationWorker() override { stop(); }

    /** Preparing thread: calibrates every stage at each rate, in order. */
    void start (std::vector<double> ratesToCalibrate)
    {
        rates = std::move (ratesToCalibrate);
        cancelled = false;
        startThread (juce::Thread::Priority::low);
    }

    /** Preparing thread: cancels the sweep under way and waits for the thread to end. */
    void stop()
    {
        cancelled = true;
        stopThread (-1);
    }

    void run() override
    {
        for (const double rate : rates)
            for (auto& stage : stages)
                if (! threadShouldExit())
                    stage->calibrate (rate, &cancelled);
    }

private:
    SaturationProcessing::CharacterStages& stages;
    std::vector<double> rates;
    std::atomic<bool> cancelled { false };
};

Effect::~Effect()
{
    calibrationWorker->stop();
}

// The slide happens in normalised space, so skewed ranges move unevenly in real units. At PUSH 1,
// row 0 goes from 0.5 to 0.95, which is 54 dB. Row 3 starts at ratio 2, position 0.317, and moves
// to 0.817, which the 0.25 skew turns into a ratio of about 45. Positions are clamped to 0..1, so
// row 8 stops at 100, and an unknown index returns 0.
float Effect::getEffectiveValue (int index, float push)
{
    if (index < 0 || index >= static_cast<int> (pushRanges.size()))
        return 0.0f;
    const auto& r = pushRanges[static_cast<size_t> (index)];
    const juce::NormalisableRange<float> range (r.start, r.end, 0.0f, r.skew);
    const float e = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (r.base));
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, r.slope * push + e));
}

//==============================================================================
void Effect::initialize (const juce::dsp::ProcessSpec& processSpec)
{
    const double fs = processSpec.sampleRate;
    const int numChannels = static_cast<int> (processSpec.numChannels);
    const int blockSize = static_cast<int> (processSpec.maximumBlockSize);

    for (auto* gain : { &inputGain, &outputGain })
    {
        gain->prepareWetLevelSmoothers (numChannels, fs);
        gain->setSampleRate (fs);
        gain->initialize (processSpec);
    }

    applied = settings;
    storedSpec = processSpec;
    preparedBlockSize = blockSize;
    reserveBlock (numChannels, blockSize);

    // Everything a Quality or Linear Phase change needs is made here or from here, so that the change
    // itself (switchConfiguration, on the audio thread) only resets and selects: every oversampler,
    // stage buffers for the largest rate, the filters' FIRs for every rate (by their builders) and
    // the make-up curves of every rate (the others' by the calibration thread).
    calibrationWorker->stop();
    std::vector<vedra::FIRLinearPhaseFilterProcessor::Configuration> rates;
    for (int quality = 0; quality < numQualities; ++quality)
        rates.push_back ({ fs * (1 << quality), blockSize << quality });
    for (auto& os : primaryOversamplers)
        os.initProcessing (fs, static_cast<size_t> (blockSize));
    for (int entry : { secondaryIirEntry, secondaryFirEntry })
        secondaryOversamplers[static_cast<size_t> (entry)].initProcessing (fs, static_cast<size_t> (blockSize << (numQualities - 1)));
    setHarmonicsCalibrateWhenPreparing (false);
    prepareOversampledStages (numQualities - 1);
    outputStage->prepare ({ fs, static_cast<juce::uint32> (blockSize), 2 }, 2.5);

    // The running rate's make-up curves are measured now (once per process and rate); the other
    // Qualities' on a background thread, which a change before it is done does not wait for.
    selectEntries();
    setHarmonicsCalibrateWhenPreparing (true);
    prepareOversampledStages (applied.qualityIndex);
    setHarmonicsCalibrateWhenPreparing (false);
    // Prepared offline, a switch measures a new rate's curves itself (also should the host go live
    // without preparing again), so a render spends nothing on rates it may never run.
    measuresCurvesOnSwitch = rendersOffline;
    if (! measuresCurvesOnSwitch)
    {
        std::vector<double> otherRates;
        for (int quality = 0; quality < numQualities; ++quality)
            if (quality != applied.qualityIndex)
                otherRates.push_back (fs * (1 << quality));
        calibrationWorker->start (std::move (otherRates));
    }

    // The filters get their settings and phase mode before preparing, so that the FIR they build
    // there is the one the first block needs.
    updateProcessing();
    emphasisFilter.prepare (rates, applied.qualityIndex);
    deEmphasisFilter.prepare (rates, applied.qualityIndex);

    dither.prepare ({ fs, static_cast<juce::uint32> (blockSize), 2 });
    prepareOutputStage();
    dryDelay.prepare (fs, 2);

    updatePushProcessing();
    applyStereoLink();
    computeLatency();
    reset();
    switchFade = {};
}

void Effect::setHarmonicsCalibrateWhenPreparing (bool shouldCalibrate) noexcept
{
    for (auto& h : harmonics)
        h->setCalibratesWhenPreparing (shouldCalibrate);
}

void Effect::selectEntries() noexcept
{
    preparedQuality = applied.qualityIndex;
    preparedLinearPhase = applied.linearPhase;
    primaryIndex = (preparedLinearPhase && preparedQuality > 0) ? preparedQuality + 3 : preparedQuality;
    secondaryIndex = preparedLinearPhase ? secondaryFirEntry : secondaryIirEntry;
}

void Effect::prepareOversampledStages (int quality)
{
    const int factor = 1 << quality;
    const double rate = getSampleRate() * factor;
    const int osBlock = preparedBlockSize * factor;
    const juce::dsp::ProcessSpec osSpec { rate, static_cast<juce::uint32> (osBlock), 2 };
    dimension.prepare (osSpec);
    harmonicsMixer.prepare (rate, osBlock);
    for (auto& h : harmonics)
        h->prepare (rate, osBlock, 2);
    shaperMixer.prepare (4.0 * rate, 4 * osBlock);
    shaperScratch.setSize (2, 4 * osBlock, false, false, true);
    shapers.prepare (4.0 * rate, 4 * osBlock, 2);
    dynamics1.prepare (osSpec);
    dynamics2.prepare (osSpec);
    limiter.prepare (osSpec);
}

void Effect::prepareOutputStage()
{
    outputStage->prepare ({ getSampleRate(), static_cast<juce::uint32> (preparedBlockSize), 2 }, getOversamplingFactor() > 1 ? 1.0 : 2.5);
}

void Effect::switchConfiguration()
{
    selectEntries();
    // Offline the audio thread may wait: a rate whose make-up curves are not measured yet is
    // measured now instead of running the previous rate's curves meanwhile.
    if (rendersOffline || measuresCurvesOnSwitch)
    {
        calibrationWorker->stop();
        setHarmonicsCalibrateWhenPreparing (true);
    }
    prepareOversampledStages (preparedQuality);
    setHarmonicsCalibrateWhenPreparing (false);
    prepareOutputStage();
    updateProcessing();
    emphasisFilter.selectConfiguration (preparedQuality);
    deEmphasisFilter.selectConfiguration (preparedQuality);
    updatePushProcessing();
    applyStereoLink();
    computeLatency();
    reset();
}

void Effect::reset()
{
    inputGain.processor.reset();
    outputGain.processor.reset();
    dimension.reset();
    emphasisFilter.reset();
    deEmphasisFilter.reset();
    harmonicsMixer.reset();
    for (auto& h : harmonics)
        h->reset();
    shaperMixer.reset();
    shapers.reset();
    dynamics1.reset();
    dynamics2.reset();
    dither.reset();
    limiter.resetMainStage();
    outputStage->reset();
    dryDelay.reset();
    primaryOversamplers[static_cast<size_t> (primaryIndex)].reset();
    secondaryOversamplers[static_cast<size_t> (secondaryIndex)].reset();

    heardSinceReset = false;
    const double fs = getSampleRate();
    if (fs > 0.0)
    {
        const int rampLength = static_cast<int> (std::floor (fs * getOversamplingFactor() * 0.005));
        for (auto* g : { &shaperDrive, &shaperTrim, &makeupGain1, &makeupGain2, &limiterDrive })
        {
            g->reset (rampLength);
            g->setCurrentAndTargetValue (g->getTargetValue());
        }
    }
}

// Sums the delays in host samples. The primary oversampler and the output stage already count in
// host samples; the stages in between count at the chain rate and are divided by the factor, so
// 400 samples in the filters at factor 4 add 100. The result may be fractional.
void Effect::computeLatency() noexcept
{
    const auto factor = static_cast<float> (getOversamplingFactor());
    const auto& primary = primaryOversamplers[static_cast<size_t> (primaryIndex)];
    const auto& secondary = secondaryOversamplers[static_cast<size_t> (secondaryIndex)];
    latencySamples = primary.getLatencyInSamples()
                     + (secondary.getLatencyInSamples() + 0.25f) / factor
                     + static_cast<float> (emphasisFilter.getLatencyInSamples() + deEmphasisFilter.getLatencyInSamples()) / factor
                     + static_cast<float> (limiter.getLatencySamples()) / factor
                     + static_cast<float> (outputStage->getLatencySamples());
}

void Effect::updateProcessing()
{
    const float h = applied.harmonicsAmount;
    const auto law = SaturationProcessing::getDriveLaw (applied.harmonicsType, h);
    for (auto& stage : harmonics)
        stage->setDriveParameter (law.getDriveGain());
    harmonicsMixer.setWetMixProportion (juce::jmax (0.0f, juce::jmin (4.0f * juce::jmin (h, 0.25f), 1.0f)));

    dimension.setWidth (juce::jmin (applied.dimensionAmount, 1.0f));
    dimension.updateProcessing();

    // The emphasis band is lifted by |c| dB before the saturation and lowered by as much after it.
    const float c = law.emphasisDb;
    {
        LinearPhaseFiltering::ParameterUpdate update (emphasisFilter);
        auto& p = update.parameters;
        p.emphasisTiltEnabled = true;
        p.emphasisTiltGain = c >= 100.0f ? 0.0f : std::pow (10.0f, -c / 20.0f);
        p.focusEnabled = true;
        p.focusAmount = applied.focusAmount;
        p.lowPassEnabled = false;
        p.lowPassFrequencyHz = 1000.0f;
        p.lowPassResonance = 1.0f;
        p.lowPassSecondStage = false;
        p.highPassEnabled = true;
        p.highPassFrequencyHz = 10.0f;
        p.highPassResonance = 0.70710677f;
        p.highPassSecondStage = true;
    }
    {
        LinearPhaseFiltering::ParameterUpdate update (deEmphasisFilter);
        auto& p = update.parameters;
        p.emphasisTiltEnabled = true;
        p.emphasisTiltGain = dbToGain (c);
        p.lowPassEnabled = true;
        p.lowPassFrequencyHz = 22000.0f;
        p.lowPassResonance = 0.70710677f;
        p.lowPassSecondStage = false;
        p.highPassEnabled = false;
        p.highPassFrequencyHz = 1000.0f;
        p.highPassResonance = 1.0f;
        p.highPassSecondStage = false;
    }
    emphasisFilter.setLinearPhaseEnabled (applied.linearPhase);
    deEmphasisFilter.setLinearPhaseEnabled (applied.linearPhase);

    for (auto& stage : harmonics)
        stage->setCompensationEnabled (true);
}

void Effect::updatePushProcessing()
{
    const float p = applied.pushAmount;
    auto e = [p] (int i) { return getEffectiveValue (i, p); };

    shaperMixer.setWetMixProportion (0.5f);
    shaperDrive.setTargetValue (dbToGain (e (0)));
    shaperTrim.setTargetValue (dbToGain (e (1)));

    dynamics1.setThresholdDb (e (2));
    dynamics1.setRatio (e (3));
    makeupGain1.setTargetValue (dbToGain (e (4)));
    dynamics1.setAttackMs (e (5));
    dynamics1.setReleaseMs (e (6));

    dynamics2.setThresholdDb (e (7));
    dynamics2.setRatio (e (8));
    makeupGain2.setTargetValue (dbToGain (e (9)));
    dynamics2.setAttackMs (e (10));
    dynamics2.setReleaseMs (e (11));

    limiter.setAdaptiveRelease (true);
    limiter.setCeilingDb (applied.ceilingDb);
    limiter.setThresholdOffsetDb (0.0f);
    limiter.setClampFactor (1.0f);
    limiter.setKneeDb (5.0f);
    limiter.setLookaheadMs (5.0f);
    limiter.updateLookahead();
    limiter.setReleaseMs (50.0f);
    limiter.setAdaptiveAmount (e (13) * 0.01f);
    outputStage->setCeilingDb (applied.ceilingDb);
    outputStage->setKneeDb (0.0f);
    outputStage->setTruePeakDetection (true);
    outputStage->setTruePeakScale (1.0f);
    outputStage->setPreciseTruePeak (applied.preciseTruePeak);

    limiterDrive.setTargetValue (dbToGain (juce::jmin (e (12), 60.0f)));
    applyStereoLink();
}

void Effect::applyStereoLink() noexcept
{
    const float link = applied.stereoLink ? 1.0f : 0.0f;
    dynamics1.setStereoLink (link);
    dynamics2.setStereoLink (link);
    limiter.setStereoLink (link);
}

void Effect::applySettings()
{
    const Settings previous = applied;
    applied = settings;
    const auto changed = [&previous, this] (auto... members) { return ((previous.*members != applied.*members) || ...); };

    if (changed (&Settings::focusAmount, &Settings::harmonicsAmount, &Settings::harmonicsType, &Settings::dimensionAmount))
        updateProcessing();
    if (changed (&Settings::pushAmount, &Settings::ceilingDb, &Settings::preciseTruePeak))
        updatePushProcessing(); // the stereo link with it
    else if (changed (&Settings::stereoLink))
        applyStereoLink();
    if (changed (&Settings::qualityIndex, &Settings::linearPhase)
        && (applied.qualityIndex != preparedQuality || applied.linearPhase != preparedLinearPhase))
    {
        // Nothing heard since the last reset: nothing to fade. Otherwise the chain fades out over
        // this block and switches after it (processBuffer), then fades in once the new chain's
        // output arrives.
        if (heardSinceReset && preparedBlockSize > 0)
            switchFade.start (juce::jmax (1, static_cast<int> (std::lround (switchFadeSeconds * getSampleRate()))));
        else if (preparedBlockSize > 0)
            switchConfiguration();
    }
    computeLatency();
}

//==============================================================================
void Effect::writeAnalysis (SampleFIFO& fifo, const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const float* c0 = buffer.getReadPointer (0);
    // For a single channel both pointers are the same, so the average below is that channel
    // itself.
    const float* c1 = buffer.getReadPointer (numChannels == 2 ? 1 : 0);
    fifo.push (numSamples, [c0, c1] (int i) { return (c0[i] + c1[i]) * 0.5f; });
}

// Multiplies all the gains and the constant into one pass over the block. When none is ramping, a
// single product is enough; otherwise each gain advances sample by sample.
void Effect::applyGains (juce::dsp::AudioBlock<float>& block, float constant,
                         std::initializer_list<juce::SmoothedValue<float>*> gains) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    bool smoothing = false;
    float product = constant;
    for (auto* g : gains)
    {
        smoothing = smoothing || g->isSmoothing();
        product *= g->getCurrentValue();
    }
    if (! smoothing)
    {
        block.multiplyBy (product);
        return;
    }
    for (size_t i = 0; i < numSamples; ++i)
    {
        // The product is formed once per sample, outside the channel loop. Stepping the gains per
        // channel would make stereo ramps run twice as fast and give the two sides different
        // levels.
        float g = constant;
        for (auto* gain : gains)
            g *= gain->getNextValue();
        for (size_t ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer (ch)[i] *= g;
    }
}

void Effect::processShapers (juce::dsp::AudioBlock<float> block) noexcept
{
    // The mixer averages the hard clipper (dry) and the arctangent (wet). At steady gains one ADAA2 pass
    // mixes the two shapes by those gains; while they ramp, each shape runs and the mixer applies the ramp.
    if (const auto gains = shaperMixer.getSteadyGains())
        if (shapers.processMix (gains->second, gains->first, block))
            return;

    auto clipped = juce::dsp::AudioBlock<float> (shaperScratch).getSubsetChannelBlock (0, block.getNumChannels())
                       .getSubBlock (0, block.getNumSamples());
    shapers.process (block, clipped);
    shaperMixer.pushDrySamples (clipped);
    shaperMixer.mixWetSamples (block);
}

void Effect::processHarmonics (juce::dsp::AudioBlock<float> block) noexcept
{
    harmonicsMixer.pushDrySamples (block);
    harmonics[static_cast<size_t> (juce::jlimit (0, SaturationProcessing::numCharacters - 1, applied.harmonicsType))]->process (block);
    harmonicsMixer.mixWetSamples (block);
}

void Effect::processOversampled (juce::dsp::AudioBlock<float> host) noexcept
{
    auto& primary = primaryOversamplers[static_cast<size_t> (primaryIndex)];
    auto& secondary = secondaryOversamplers[static_cast<size_t> (secondaryIndex)];

    // Draft runs the chain at the host rate: the primary entry then has no stages.
    const bool oversampled = primary.getOversamplingFactor() > 1;
    // Without oversampling, up is a view of the host block, so each stage below writes straight
    // into it and the downsampling step is skipped.
    auto up = oversampled ? primary.processSamplesUp (host) : host;

    emphasisFilter.process (up);
    processHarmonics (up);
    dimension.process (up); // widens two channels only
    deEmphasisFilter.process (up);

    up.multiplyBy (1.1885022f); // +1.5 dB into the compressors
    dynamics1.process (up);
    applyGains (up, 1.0f, { &makeupGain1 });
    dynamics2.process (up);
    applyGains (up, 0.94406086f, { &makeupGain2, &shaperDrive }); // -0.5 dB with the make-up and the drive

    // The shapers work in the secondary oversampler's own buffer, and the next call brings the
    // result back into up.
    processShapers (secondary.processSamplesUp (up));
    secondary.processSamplesDown (up);
    applyGains (up, 1.0f, { &shaperTrim, &limiterDrive });

    limiter.process (up);
    if (oversampled)
        primary.processSamplesDown (host);
    // Runs at the host rate after downsampling, whose filtering can push peaks back above the
    // limiter's ceiling.
    outputStage->process (host);
}

void Effect::setRendersOffline (bool offline) noexcept
{
    rendersOffline = offline;
    emphasisFilter.setWaitsForNewResponses (offline);
    deEmphasisFilter.setWaitsForNewResponses (offline);
}

void Effect::processBuffer (juce::AudioBuffer<float>& buffer)
{
    wetChainRan = true;
    applySettings();
    if (preparedBlockSize <= 0)
        return;
    const int n = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int processed = (n == 2 && ! applied.stereoMode) ? 1 : juce::jmin (n, 2);

    writeAnalysis (inputFifo, buffer, processed, numSamples);

    // Blocks larger than the prepared size run in prepared-size pieces, so nothing is reallocated.
    juce::dsp::AudioBlock<float> whole (buffer.getArrayOfWritePointers(), static_cast<size_t> (processed), static_cast<size_t> (numSamples));
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processOversampled (whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (preparedBlockSize, numSamples - start))));

    if (processed < n && n == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    heardSinceReset = heardSinceReset || numSamples > 0;
    if (switchFade.apply (buffer, n, numSamples))
    {
        switchConfiguration();
        switchFade.fadeInAfter (juce::roundToInt (latencySamples));
    }

    writeAnalysis (outputFifo, buffer, n, numSamples);
    for (int ch = 0; ch < juce::jmin (n, 2); ++ch)
        safetyClip (buffer.getWritePointer (ch), numSamples);
}

// Delays the input by the chain's latency, rounded to whole samples and limited to what the delay
// line holds, so dry and processed audio line up. Settings are applied here too, because a change
// can alter that latency.
void Effect::processBufferDry (juce::AudioBuffer<float>& buffer)
{
    applySettings();
    const int d = juce::roundToInt (latencySamples);
    dryDelay.setDelay (static_cast<float> (d < 0 ? 0 : juce::jmin (d, dryDelay.getMaximumDelayInSamples())));
    if (buffer.getNumSamples() > 0)
        dryDelay.process (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (juce::jmin (2, buffer.getNumChannels()))));
}

void Effect::preProcessBuffer (juce::AudioBuffer<float>& buffer)
{
    wetChainRan = false;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        sanitiseInput (buffer.getWritePointer (ch), buffer.getNumSamples());
    inputGain.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void Effect::postProcessBuffer (juce::AudioBuffer<float>& buffer)
{
    outputGain.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    const int mode = applied.ditherMode;
    if (mode == 0 || buffer.getNumSamples() == 0)
        return;
    dither.setBitDepth (mode == 1 ? 16 : 24);
    dither.process (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, static_cast<size_t> (juce::jmin (2, buffer.getNumChannels()))));
}

void Effect::setIsPowered (bool powered, bool jump)
{
    corvane::MixableEffectBase::setIsPowered (powered, jump);
    // The output gain follows the power state together with the chain; the input gain is not
    // switched here.
    outputGain.setIsPowered (powered, jump);
}

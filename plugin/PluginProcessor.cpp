/*
 * Connects the host to the effect chain: parameters, audio blocks, metering, presets and saved
 * state. Parameter changes are delivered at the start of an audio block through the actions set up
 * in registerParameters; the block is then measured, run through the effect in place and metered.
 * prepareToPlay must have run before audio is processed, and it replays the actions so that the
 * chain starts from the current values. Host states and presets share one restore path, which
 * differs only in whose window scale survives. The state lock guards the window scale against a
 * restore on another thread.
 */
#include "PluginProcessor.h"
#include "plugin/FactoryPresets.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"

const juce::Identifier CorvaneAudioProcessor::k_stateId { "Plumora_state" };
const juce::Identifier CorvaneAudioProcessor::scaleFactorId { "scale_fac_id" };

CorvaneAudioProcessor::CorvaneAudioProcessor() : CorvaneAudioProcessor (corvane::PresetFolders::standard ("Plumora"), true) {}

CorvaneAudioProcessor::CorvaneAudioProcessor (const corvane::PresetFolders& folders, bool installFactoryPresets)
    : corvane::CorvanePluginProcessor (BusesProperties()
                                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      presetFolders (folders)
{
    registerParameters();
    parameters.initialise (*this, k_stateId);

    // The factory presets are installed before the default preset is looked up, so a default among
    // them can be loaded on the very first start. Without that file the parameters stay as
    // initialise left them.
    const auto factoryFolder = getPresetRootDirectory().getChildFile (corvane::PresetManager::FacDefaults.toString());
    if (installFactoryPresets)
        corvane::PresetInstaller::installMissing (factoryFolder, FactoryPresets::getEmbedded());
    presetManager = std::make_unique<corvane::PresetManager> (*this, parameters, getPresetRootDirectory(), ".crv");
    // Set before the default preset is loaded below, so that this load can already go through it
    // and leave the window scale alone.
    presetManager->stateLoader = [this] (const void* data, int size) { loadStateKeepingScale (data, size); };
    const auto defaultPreset = factoryFolder.getChildFile (corvane::PresetManager::Invalid.toString() + ".crv");
    if (defaultPreset.existsAsFile())
        presetManager->loadPreset ({ defaultPreset, presetManager->getCatFromLocation (defaultPreset) });

    // One channel is enough, because measureInputLevel feeds the follower the louder of the two
    // inputs. The rate here is only the 44100 default; prepareToPlay prepares it again with the
    // host's rate but does not repeat the times and mode.
    inputLevelFollower.prepare (currentSampleRate, 1);
    inputLevelFollower.setAttackTime (1.0f);
    inputLevelFollower.setHoldTime (2000.0f);
    inputLevelFollower.setReleaseTimes (4000.0f, 500.0f);
    inputLevelFollower.setMode (vedra::BallisticsHoldFilter<float>::Mode::singleRelease);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor() = default;

void CorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The chain is prepared for the settings of this moment (a state restored before, say), so that
    // its first block already runs them: no filter is rebuilt or stage re-prepared after the start.
    for (const auto& id : parameters.getRegistrationOrder())
        if (const auto& action = parameters.getParamData (id).onValueChanged)
            action (parameters.getValue (id));

    // At least one channel, and below at least one sample: a zero or negative block size from the
    // host would otherwise become zero or a huge number in the unsigned cast.
    const int numChannels = juce::jmax (1, getMainBusNumOutputChannels());
    effect.prepareWetLevelSmoothers (numChannels, sampleRate);
    effect.setSampleRate (sampleRate);
    effect.setRendersOffline (isNonRealtime());
    effect.initialize ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, samplesPerBlock)), static_cast<juce::uint32> (numChannels) });

    currentSampleRate = sampleRate;
    outputMeters.prepare (sampleRate, numChannels);
    inputLevelFollower.prepare (sampleRate, 1);
    // Read after initialize, so the host gets the latency of the chain as just prepared.
    setLatencySamples (juce::roundToInt (effect.latencySamples));
    prepared = true;
    reset();
}

// Clears signal history only; parameter values and settings stay. With audibleSinceReset false
// again, updatePower passes true as its second argument until a block with samples has run.
void CorvaneAudioProcessor::reset()
{
    effect.reset();
    audibleSinceReset = false;
    inputLevelFollower.reset();
    inputLevel.store (0.0f);
}

// The host's bypass is a parameter of its own and not the Power switch, so a host that toggles it
// leaves the user's Power setting untouched.
juce::AudioProcessorParameter* CorvaneAudioProcessor::getBypassParameter() const
{
    return parameters.getParam (ParamIDs::hostBypass);
}

// Stereo output is accepted whatever the input: with mono input, processBlock fills the second
// channel. Mono output is refused only for a stereo input, so nothing here has to mix two channels
// down.
bool CorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out == juce::AudioChannelSet::stereo())
        return true;
    return out == juce::AudioChannelSet::mono() && layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo();
}

void CorvaneAudioProcessor::updatePower()
{
    effect.setIsPowered (powerOn && ! hostBypassOn, ! audibleSinceReset);
}

// Feeds the follower the larger magnitude of the two channels, so 0.3 and -0.8 count as 0.8. With
// one channel both pointers are the same. The stored level is the follower's value after the last
// sample, not the block's maximum, so its hold and release carry a peak over later blocks.
void CorvaneAudioProcessor::measureInputLevel (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    const int n = buffer.getNumSamples();
    if (n == 0)
    {
        inputLevel.store (0.0f);
        return;
    }
    const float* c0 = buffer.getReadPointer (0);
    const float* c1 = buffer.getReadPointer (numChannels == 2 ? 1 : 0);
    float level = 0.0f;
    for (int i = 0; i < n; ++i)
        level = inputLevelFollower.processSample (0, juce::jmax (std::abs (c0[i]), std::abs (c1[i])));
    inputLevel.store (level);
}

void CorvaneAudioProcessor::serveAutoMatch()
{
    // Reads and clears the request in one step, so each press is served once. A press during
    // silence is used up as well and does not wait for a signal.
    if (! autoMatchRequest.exchange (false))
        return;

    // Silence measures nothing: the read-out shows "-Inf dB" there, and OUTPUT MAX keeps its value.
    const float level = inputLevel.load();
    if (level <= noSignalLevel)
        return;
    const float levelDb = 20.0f * std::log10 (level);
    auto* ceiling = parameters.getParam (ParamIDs::ceiling);
    // Setting a parameter through the host takes a 0 to 1 value. On the -60 to 0 dB range, a level
    // of 0.5 is about -6 dB and becomes about 0.9.
    const float normalised = juce::jlimit (0.0f, 1.0f, ceiling->convertTo0to1 (juce::jmin (levelDb, 1.0f)));

    ceiling->beginChangeGesture();
    ceiling->setValueNotifyingHost (normalised);
    ceiling->endChangeGesture();
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // Comes before the early returns, so changes are taken up even while the chain is not
    // prepared, and before measuring, so that this block runs with them.
    parameters.processPendingChanges();
    if (! prepared)
        return;

    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (numOutputs <= 0)
        return;
    // With mono input and stereo output only channel 0 holds input. It is copied before the
    // measurement and the effect, which both read two channels.
    if (getTotalNumInputChannels() < numOutputs && numOutputs > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    measureInputLevel (buffer, numOutputs);
    serveAutoMatch();
    setLatencySamples (juce::roundToInt (effect.latencySamples));
    effect.setRendersOffline (isNonRealtime());
    effect.process (buffer.getArrayOfWritePointers(), numOutputs, buffer.getNumSamples());
    // An empty block does not count, since nothing of it could be heard.
    audibleSinceReset = audibleSinceReset || buffer.getNumSamples() > 0;
    const bool wet = effect.ranWetChain(); // bypassed, the limiters take nothing; the true peak reads the sample peak
    outputMeters.process (buffer, numOutputs, wet ? effect.getLimiterGainMeter() : 1.0f, wet ? effect.getOutputStageGainMeter() : 1.0f,
                          wet ? effect.getOutputStageTruePeak() * effect.outputGain.processor.getGainLinear() : 0.0f);
}

//==============================================================================
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    destData.reset();
    // The stream writes straight into destData and trims it to the written length when it is
    // destroyed, so the block has its final size only once this method ends.
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

bool CorvaneAudioProcessor::restoreState (const void* data, int sizeInBytes, bool keepWindowScale)
{
    // Hosts call this on threads of their own (pluginval, the VST3 validators, the VST3 and LV2
    // wrappers' own message threads) and read the parameters back at once, so the state is applied
    // here rather than posted to the message thread.
    auto tree = parameters.readState (data, static_cast<size_t> (juce::jmax (0, sizeInBytes)));
    if (! tree.isValid())
        return false;
    if (tree.hasProperty (scaleFactorId))
    {
        // Checked before anything is applied, so an unreadable scale refuses the whole state, even
        // for a preset whose scale would be replaced below.
        const auto scale = corvane::ParameterManager::readStoredNumber (tree.getProperty (scaleFactorId));
        if (! scale)
            return false;
        tree.setProperty (scaleFactorId, juce::jlimit (static_cast<double> (CorvaneAudioProcessorEditor::minimumScale),
                                                       static_cast<double> (CorvaneAudioProcessorEditor::maximumScale), *scale), nullptr);
    }

    // Held from reading the current scale until the new tree is in place, so a setWindowScale on
    // another thread cannot fall in between and be lost. getWindowScale takes the same lock again,
    // which works because juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl (parameters.getStateLock());
    if (keepWindowScale)
        tree.setProperty (scaleFactorId, getWindowScale(), nullptr);
    parameters.applyState (std::move (tree));
    return true;
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false);
}

void CorvaneAudioProcessor::loadStateKeepingScale (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, true);
}

double CorvaneAudioProcessor::getWindowScale() const
{
    const juce::ScopedLock sl (parameters.getStateLock());
    return parameters.valueTreeState->state.getProperty (scaleFactorId, 1.0);
}

void CorvaneAudioProcessor::setWindowScale (double scale)
{
    const juce::ScopedLock sl (parameters.getStateLock());
    parameters.valueTreeState->state.setProperty (scaleFactorId, scale, nullptr);
}

juce::File CorvaneAudioProcessor::getPresetRootDirectory() const
{
    presetFolders.presetRoot.createDirectory();
    return presetFolders.presetRoot;
}

bool CorvaneAudioProcessor::savePreset (const juce::String& name)
{
    return presetManager->savePreset (presetManager->getUserPresetFile (name));
}

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor (*this);
}

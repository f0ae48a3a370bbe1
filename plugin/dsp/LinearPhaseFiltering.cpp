/*
 * Filters audio through a configurable chain of band limits, tilts and a focus curve, and feeds
 * impulses through a second copy of that chain to build a matching impulse response. The control
 * thread edits settings through a ParameterUpdate, which publishes them as atomic words when it
 * closes and then asks for a new response. The audio thread checks a version number at each block
 * and picks up a stable copy if it can, or keeps its current settings. The response builder may
 * wait for such a copy instead. Each side owns its filters, so only the published words, the
 * writer count and the version are shared.
 */
#include "LinearPhaseFiltering.h"
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
constexpr float butterworthQ = 0.70710677f;

float decibelsToGain (float db) { return std::pow (10.0f, db / 20.0f); }

/** A band limit at or above half the rate would make the filter unstable: keep it just below. */
float belowNyquist (float frequencyHz, double sampleRate) { return juce::jlimit (1.0f, (float) (0.49 * sampleRate), frequencyHz); }
} // namespace

LinearPhaseFiltering::ParameterUpdate::ParameterUpdate (LinearPhaseFiltering& ownerToUse) noexcept
    : parameters (ownerToUse.written), owner (ownerToUse)
{
    owner.pending.writers.fetch_add (1, std::memory_order_relaxed);
    // Orders the writer count before the field stores for a reader that sees any of them.
    std::atomic_thread_fence (std::memory_order_release);
}

// The order matters. The words are stored first and the version raised while the writer still
// counts, so a reader that finds no writer also finds the new version. The response is requested
// last, because a builder reading the settings would have to wait while this writer is open.
LinearPhaseFiltering::ParameterUpdate::~ParameterUpdate()
{
    const bool changed = ! (parameters == owner.written);
    if (changed)
    {
        owner.written = parameters;
        owner.storePending (parameters);
        owner.pending.version.fetch_add (1, std::memory_order_release);
    }
    owner.pending.writers.fetch_sub (1, std::memory_order_release);
    if (changed)
        owner.requestImpulseResponseUpdate();
}

// Decides whether an update is published at all, so a new field must be added here too, or a
// change to it alone would be dropped. Comparing field by field also ignores the padding bytes
// after the bools, which a memcmp would see.
bool LinearPhaseFiltering::Parameters::operator== (const Parameters& o) const noexcept
{
    return lowPassEnabled == o.lowPassEnabled && lowPassFrequencyHz == o.lowPassFrequencyHz && lowPassResonance == o.lowPassResonance
           && lowPassSecondStage == o.lowPassSecondStage && highPassEnabled == o.highPassEnabled
           && highPassFrequencyHz == o.highPassFrequencyHz && highPassResonance == o.highPassResonance
           && highPassSecondStage == o.highPassSecondStage && upperTiltEnabled == o.upperTiltEnabled && upperTiltGain == o.upperTiltGain
           && emphasisTiltEnabled == o.emphasisTiltEnabled && emphasisTiltGain == o.emphasisTiltGain && focusEnabled == o.focusEnabled
           && focusAmount == o.focusAmount;
}

LinearPhaseFiltering::LinearPhaseFiltering() : LinearPhaseFiltering (Parameters {}) {}

LinearPhaseFiltering::LinearPhaseFiltering (const Parameters& initial) : written (initial)
{
    // Needs no writer count or version step, as no other thread knows the object yet. The version
    // starts at 1 and appliedVersion at 0, so these settings count as not yet applied.
    storePending (initial);
}

LinearPhaseFiltering::~LinearPhaseFiltering()
{
    // Must happen here and not in the base destructor: by then analysis and pending, which the
    // builder uses through the overrides below, would already be destroyed.
    stopBuilderThread();
}

// Publishing happens at the closing brace, when update is destroyed. Equal settings end there with
// no new version and no new response.
void LinearPhaseFiltering::setParameters (const Parameters& newParameters)
{
    ParameterUpdate update (*this);
    update.parameters = newParameters;
}

static_assert (std::is_trivially_copyable_v<LinearPhaseFiltering::Parameters>, "the settings travel as raw words");

// Relaxed stores are enough, since the fence in ParameterUpdate and the version step after them
// give the order. With one-byte bools and four-byte floats Parameters takes 48 bytes, hence 12
// words.
void LinearPhaseFiltering::storePending (const Parameters& p) noexcept
{
    std::array<std::uint32_t, numWords> words {};
    std::memcpy (words.data(), &p, sizeof (Parameters));
    for (size_t i = 0; i < numWords; ++i)
        pending.words[i].store (words[i], std::memory_order_relaxed);
}

// Copies the words between two checks. A writer still open is caught by the count; one that opened
// and closed during the copy is caught by the version, say 5 before and 6 after. On false, out and
// versionRead are left untouched.
bool LinearPhaseFiltering::tryReadPending (Parameters& out, std::uint64_t& versionRead) const noexcept
{
    const auto version = pending.version.load (std::memory_order_acquire);
    if (pending.writers.load (std::memory_order_acquire) != 0)
        return false;

    std::array<std::uint32_t, numWords> words {};
    for (size_t i = 0; i < numWords; ++i)
        words[i] = pending.words[i].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);
    if (pending.writers.load (std::memory_order_relaxed) != 0 || pending.version.load (std::memory_order_relaxed) != version)
        return false;

    std::memcpy (static_cast<void*> (&out), words.data(), sizeof (Parameters));
    versionRead = version;
    return true;
}

// Must not be called by a thread that holds a ParameterUpdate open: the count would never reach
// zero and the loop would not end.
void LinearPhaseFiltering::readPendingWaiting (Parameters& out, std::uint64_t& versionRead) const
{
    while (! tryReadPending (out, versionRead))
        std::this_thread::yield();
}

// Sets what stays fixed: filter types, the two tilt centres, and the shelf's frequency and Q.
// Everything that depends on the settings is left to apply, which has to follow before the set is
// used.
void LinearPhaseFiltering::FilterSet::prepare (int channels, double rate)
{
    numChannels = channels;
    sampleRate = rate;

    upperTilt.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    upperTilt.setCutoffFrequency (800.0f);
    emphasisTilt.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    emphasisTilt.setCutoffFrequency (500.0f);
    focusHighPass.setType (vedra::TPTFilterSVFPlus<float>::highPass);
    focusShelf.setType (vedra::TPTFilterSVFPlus<float>::highShelf);
    focusShelf.setCutoffFrequency (5000.0f);
    focusShelf.setQ (butterworthQ);
    focusTilt.setType (vedra::TPTFilterSVFPlus<float>::tilt);
    focusTilt.setQ (butterworthQ);

    for (auto& f : lowPass)
        f.setType (vedra::TPTFilterSVF<float>::lowPass);
    for (auto& f : highPass)
        f.setType (vedra::TPTFilterSVF<float>::highPass);

    for (auto* f : { &upperTilt, &emphasisTilt, &focusHighPass, &focusShelf, &focusTilt })
        f->prepare (numChannels, sampleRate);
    for (auto* f : { &lowPass[0], &lowPass[1], &highPass[0], &highPass[1] })
        f->prepare (numChannels, sampleRate);
}

void LinearPhaseFiltering::FilterSet::reset()
{
    for (auto* f : { &upperTilt, &emphasisTilt, &focusHighPass, &focusShelf, &focusTilt })
        f->reset();
    for (auto* f : { &lowPass[0], &lowPass[1], &highPass[0], &highPass[1] })
        f->reset();
}

void LinearPhaseFiltering::FilterSet::apply (const Parameters& p)
{
    // The fixed-coefficient band limits compute their coefficients when prepared, which also clears
    // them; so they are prepared again only when their settings really change.
    auto setBandLimit = [this] (std::array<vedra::TPTFilterSVF<float>, 2>& stages, float frequencyHz, float resonance) {
        // At 32000 Hz a 20000 Hz limit becomes 15680 Hz. The comparison below uses this clamped
        // value; with the raw one, every apply at such a rate would see a change and clear the
        // filters.
        const float f = belowNyquist (frequencyHz, sampleRate);
        // Both stages are kept up to date even when the second is off, so enabling it needs no new
        // coefficients.
        for (auto& stage : stages)
        {
            if (stage.getCutoffFrequency() != f || stage.getResonance() != resonance)
            {
                stage.setCutoffFrequency (f);
                stage.setResonance (resonance);
                stage.prepare (numChannels, sampleRate);
            }
        }
    };
    setBandLimit (lowPass, p.lowPassFrequencyHz, p.lowPassResonance);
    setBandLimit (highPass, p.highPassFrequencyHz, p.highPassResonance);

    upperTilt.setGain (p.upperTiltGain);
    emphasisTilt.setGain (p.emphasisTiltGain);

    // Two straight segments meet at 0.5, where both give a 25 Hz high-pass, a +1 dB shelf and a 0
    // dB tilt. The tilt's frequency jumps there from 350 to 575 Hz, which goes unheard because its
    // gain is 0 dB.
    const float amount = juce::jlimit (0.0f, 1.0f, p.focusAmount);
    if (amount < 0.5f)
    {
        // For an amount of 0.25, k is 0.5: high-pass at 27.5 Hz with a Q of about 0.804, shelf at
        // +0.5 dB, tilt at -1.25 dB.
        const float k = 2.0f * amount;
        focusHighPass.setCutoffFrequency (30.0f - 5.0f * k);
        focusHighPass.setQ (0.883883476f - 0.159099042f * k);
        focusShelf.setGain (decibelsToGain (k));
        focusTilt.setCutoffFrequency (350.0f);
        focusTilt.setGain (decibelsToGain (2.5f * k - 2.5f));
    }
    else
    {
        // For an amount of 0.75, k is again 0.5: high-pass at 32.5 Hz with a Q of about 0.645,
        // shelf at +0.5 dB, tilt at +1.5 dB.
        const float k = 2.0f * (amount - 0.5f);
        focusHighPass.setCutoffFrequency (25.0f + 15.0f * k);
        focusHighPass.setQ (0.724784434f - 0.159098983f * k);
        focusShelf.setGain (decibelsToGain (1.0f - k));
        focusTilt.setCutoffFrequency (575.0f);
        focusTilt.setGain (decibelsToGain (3.0f * k));
    }

    // Rebuilt from nothing each time, so a section that was switched off drops out. A second stage
    // counts only together with its first.
    cascade.clear();
    if (p.lowPassEnabled)
    {
        cascade.add (lowPass[0]);
        if (p.lowPassSecondStage)
            cascade.add (lowPass[1]);
    }
    if (p.highPassEnabled)
    {
        cascade.add (highPass[0]);
        if (p.highPassSecondStage)
            cascade.add (highPass[1]);
    }
    if (p.upperTiltEnabled)
        cascade.add (upperTilt);
    if (p.emphasisTiltEnabled)
        cascade.add (emphasisTilt);
    if (p.focusEnabled)
    {
        cascade.add (focusHighPass);
        cascade.add (focusShelf);
        cascade.add (focusTilt);
    }
}

void LinearPhaseFiltering::FilterSet::process (juce::dsp::AudioBlock<float> block) noexcept
{
    cascade.process (block);
}

void LinearPhaseFiltering::prepareMinimumPhaseProcessing (const juce::dsp::ProcessSpec& processSpec)
{
    live.prepare ((int) processSpec.numChannels, processSpec.sampleRate);
    Parameters p;
    // Waiting is acceptable here because no audio runs yet. Storing the version as applied keeps
    // the first block from applying the same settings again.
    readPendingWaiting (p, appliedVersion);
    applyRealtimeParameters (p);
}

void LinearPhaseFiltering::resetMinimumPhaseProcessing()
{
    live.reset();
}

void LinearPhaseFiltering::applyRealtimeParameters (const Parameters& p)
{
    live.apply (p);
}

void LinearPhaseFiltering::processMinimumPhase (juce::dsp::AudioBlock<float> block) noexcept
{
    // A copy that is being written, or changed while read, waits for the next block.
    if (pending.version.load (std::memory_order_acquire) != appliedVersion)
    {
        Parameters p;
        std::uint64_t version = 0;
        if (tryReadPending (p, version))
        {
            applyRealtimeParameters (p);
            // Records the version that came with the copy, not the one compared above, as a newer
            // one may have been published in between. After a failed read it stays old, so the
            // next block tries again.
            appliedVersion = version;
        }
    }

    live.process (block);
}

void LinearPhaseFiltering::prepareImpulseResponseProcessing (double rate, int)
{
    // One channel is enough, since the settings are the same for all channels and so is the
    // response.
    analysis.prepare (1, rate);
    analysis.reset();
}

// Takes the settings once per response, so that all its blocks come from the same copy even if the
// controls move meanwhile. The reset has to follow apply, which is what starts the glides.
void LinearPhaseFiltering::beginImpulseResponseGeneration()
{
    Parameters p;
    std::uint64_t version = 0;
    readPendingWaiting (p, version);
    analysis.apply (p);
    analysis.reset(); // an impulse response without glides
}

// The filters keep their memory from call to call, so successive blocks continue one response.
// Using analysis leaves the memory of the live filters undisturbed.
void LinearPhaseFiltering::processImpulseResponseBlock (juce::dsp::AudioBlock<float> block)
{
    analysis.process (block);
}

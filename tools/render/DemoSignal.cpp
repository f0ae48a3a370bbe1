/*
 * Builds the stereo demo one sample at a time: drums, bass and pad each take the time t and return
 * their share, which is then mixed, faded and scaled to a fixed peak. The voices follow one beat
 * grid, and bass and pad also share the chord table. Their phases and filters move on by one
 * sample per call whatever t is, so each voice must be called exactly once per sample, in rising
 * order of time.
 */
#include "DemoSignal.h"
#include <array>
#include <cmath>

namespace plumora::render
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double beatsPerMinute = 120.0;
constexpr double secondsPerBeat = 60.0 / beatsPerMinute;
// Two seconds, so the ten-second demo has five bars and ends on the first chord again.
constexpr double secondsPerBar = 4.0 * secondsPerBeat;

// Equal temperament around note 69 at 440 Hz; twelve notes down halves it, so 57 gives 220 Hz and
// 45 gives 110 Hz.
double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

/** A minor-key loop, one chord per bar: Am, F, C, G (root of the bass, then the three chord notes). */
struct Chord
{
    int bassNote;
    std::array<int, 3> notes;
};
constexpr std::array<Chord, 4> progression { { { 45, { 57, 60, 64 } },
                                               { 41, { 57, 60, 65 } },
                                               { 48, { 55, 60, 64 } },
                                               { 43, { 55, 59, 62 } } } };

// Needs t >= 0, or the index would go wrong. At t = 9 s the bar is int (4.5) = 4, which wraps to
// chord 0.
const Chord& chordAt (double t) { return progression[(size_t) (int (t / secondsPerBar) % (int) progression.size())]; }

/** Drums: kick on every beat, snare on two and four, closed hi-hat on the eighths. */
class Drums
{
public:
    // One-pole coefficients, exp (-2 pi cutoff / rate): at 48 kHz about 0.46 for 6000 Hz and 0.63
    // for 3500 Hz. The closer to one, the slower the filter follows its input.
    explicit Drums (double rate) : sampleRate (rate), hatLowpass (std::exp (-twoPi * 6000.0 / rate)),
                                   snareLowpass (std::exp (-twoPi * 3500.0 / rate)) {}

    /** Mono drum sum and the hi-hat alone (panned separately). */
    std::pair<double, double> next (double t)
    {
        const double beatPosition = std::fmod (t, secondsPerBeat);
        // Counted from zero, so beats two and four are 1 and 3. At t = 1.6 s this is int (3.2) =
        // 3, with a beatPosition of 0.1 s.
        const int beat = int (t / secondsPerBeat) % 4;
        const double eighthPosition = std::fmod (t, secondsPerBeat * 0.5);

        // Kick: a sine falling from 150 Hz to 50 Hz, phase accumulated so the sweep stays click-free.
        const double kickFrequency = 50.0 + 100.0 * std::exp (-beatPosition / 0.03);
        // True only for the first sample of a beat, so the kick starts from zero phase each time
        // and its hits share one shape.
        kickPhase = beatPosition < 1.0 / sampleRate ? 0.0 : kickPhase + twoPi * kickFrequency / sampleRate;
        const double kick = std::sin (kickPhase) * std::exp (-beatPosition / 0.18);

        const double white = noise.nextDouble() * 2.0 - 1.0;
        // The filter runs on beats without a snare too, so its state is already settled when a hit
        // begins.
        snareState = white + (snareState - white) * snareLowpass;
        double snare = 0.0;
        if (beat == 1 || beat == 3)
            snare = (0.7 * snareState + 0.4 * std::sin (twoPi * 185.0 * beatPosition)) * std::exp (-beatPosition / 0.09);

        hatState = white + (hatState - white) * hatLowpass;
        // Taking the lowpassed noise away from the noise leaves the highs. The decay restarts
        // every 0.25 s, and both eighths of a beat get the same level.
        const double hat = (white - hatState) * std::exp (-eighthPosition / 0.025) * (beat % 2 == 0 ? 0.6 : 0.4);

        return { 0.9 * kick + 0.5 * snare, 0.35 * hat };
    }

private:
    double sampleRate;
    double hatLowpass, snareLowpass;
    double kickPhase = 0.0, snareState = 0.0, hatState = 0.0;
    // The fixed seed gives the same noise on each run, which the repeatable demo depends on.
    juce::Random noise { 0x506c756d };
};

/** Bass: a filtered saw on the chord root, in eighths with a short release. */
class Bass
{
public:
    explicit Bass (double rate) : sampleRate (rate), lowpass (std::exp (-twoPi * 400.0 / rate)) {}

    double next (double t)
    {
        const double eighth = secondsPerBeat * 0.5;
        const double position = std::fmod (t, eighth);
        // Every fourth eighth note jumps up an octave, which is twice in a bar.
        const int octave = (int (t / eighth) % 4 == 3) ? 12 : 0;
        // Counted in cycles from 0 to 1, not in radians. It runs on across notes, so a new pitch
        // changes the slope and not the position.
        phase = std::fmod (phase + midiToHz (chordAt (t).bassNote + octave) / sampleRate, 1.0);
        const double saw = 2.0 * phase - 1.0;
        state = saw + (state - saw) * lowpass;
        // Rises over 4 ms, decays, and falls to zero over the last 10 ms of the 0.25 s note: at
        // 0.245 s the release factor is 0.5. Pitch changes therefore fall where the bass is
        // silent.
        const double envelope = std::min (1.0, position / 0.004) * std::exp (-position / 0.35)
                              * std::min (1.0, (eighth - position) / 0.01);
        return 0.55 * state * envelope;
    }

private:
    double sampleRate;
    double lowpass;
    double phase = 0.0, state = 0.0;
};

/** Chords: three notes of a few soft harmonics each, slightly detuned between left and right. */
class Pad
{
public:
    explicit Pad (double rate) : sampleRate (rate) {}

    std::pair<double, double> next (double t)
    {
        const double barPosition = std::fmod (t, secondsPerBar);
        // Zero at both ends of the bar, so the chord changes unheard. In between it settles from
        // full level towards 0.6.
        const double envelope = std::min (1.0, barPosition / 0.08) * (0.6 + 0.4 * std::exp (-barPosition / 0.6))
                              * std::min (1.0, (secondsPerBar - barPosition) / 0.05);
        double left = 0.0, right = 0.0;
        const auto& chord = chordAt (t);
        for (size_t n = 0; n < chord.notes.size(); ++n)
        {
            const double frequency = midiToHz (chord.notes[n]);
            // A 220 Hz note plays at 219.56 Hz on the left and 220.44 Hz on the right.
            phases[n][0] = std::fmod (phases[n][0] + frequency * 0.998 / sampleRate, 1.0);
            phases[n][1] = std::fmod (phases[n][1] + frequency * 1.002 / sampleRate, 1.0);
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
            {
                // Wrapping the phase at 1 causes no jump here, because a whole harmonic number
                // turns it into whole cycles.
                left += std::sin (twoPi * harmonic * phases[n][0]) / (harmonic * harmonic);
                right += std::sin (twoPi * harmonic * phases[n][1]) / (harmonic * harmonic);
            }
        }
        return { 0.09 * envelope * left, 0.09 * envelope * right };
    }

private:
    double sampleRate;
    // Indexed by chord note, then by side (0 left, 1 right); the first size must match
    // Chord::notes.
    std::array<std::array<double, 2>, 3> phases {};
};
} // namespace

juce::AudioBuffer<float> DemoSignal::synthesise (double sampleRate)
{
    const int numSamples = (int) std::lround (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);

    Drums drums (sampleRate);
    Bass bass (sampleRate);
    Pad pad (sampleRate);
    const double fadeSeconds = 0.01;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const auto [drumSum, hat] = drums.next (t);
        const double bassSample = bass.next (t);
        const auto [padLeft, padRight] = pad.next (t);
        // Ramps the first and last 10 ms, 480 samples at 48 kHz, so the demo starts and ends
        // without a click.
        const double fade = std::min ({ 1.0, t / fadeSeconds, (lengthSeconds - t) / fadeSeconds });

        // The first bar is an intro of chords and hi-hat; drums and bass enter with the second.
        const double groove = t < secondsPerBar ? 0.0 : 1.0;
        // The voices are muted during the intro, not skipped, so their phases, filters and noise
        // run on as usual.
        const double centre = groove * (drumSum + bassSample);
        buffer.setSample (0, i, (float) (fade * (centre + padLeft + 0.7 * hat)));
        buffer.setSample (1, i, (float) (fade * (centre + padRight + 1.0 * hat)));
    }

    // The peak is taken over both channels and one gain serves both, which keeps the stereo
    // balance. The test avoids dividing by zero.
    const float peak = buffer.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (-1.0f) / peak);
    return buffer;
}
} // namespace plumora::render

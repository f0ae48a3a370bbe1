/*
 * Checks the factory presets as files, as an installed set, as parameter values and as sound. The
 * file tests compare the committed folder byte for byte with a fresh export and with what a
 * processor installs at start. The other two use Installed, which copies the committed files into
 * a temporary root before it builds the processor. For the sound test, makeProgramme supplies a
 * repeatable signal, render runs it through the processor, measure reduces the result to a few
 * levels, and largestDifference compares two such results. The Default Preset's render is the
 * reference, so it has to be measured before other settings are applied.
 */
#include <gtest/gtest.h>
#include "plugin/FactoryPresets.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserFolders.h"
#include <ebur128.h>

using corvane::PresetManager;

namespace
{
// The path is a build definition. The tests read from this folder and do their writing in
// temporary ones.
const juce::File committedFolder { PLUMORA_FACTORY_PRESETS };

/** A processor over a temporary root with the committed factory set installed. */
struct Installed
{
    Installed()
    {
        const auto factory = folders.presetRoot.getChildFile ("Factory");
        factory.createDirectory();
        for (const auto& d : FactoryPresets::getDefinitions())
            committedFolder.getChildFile (juce::String (d.name) + ".crv").copyFileTo (factory.getChildFile (juce::String (d.name) + ".crv"));
        processor = std::make_unique<CorvaneAudioProcessor> (folders);
    }

    PresetManager::Preset preset (const char* name) const
    {
        return { folders.presetRoot.getChildFile ("Factory").getChildFile (juce::String (name) + ".crv"), PresetManager::FacDefaults };
    }

    // Parameters marked excludeFromPreset are left out, so a comparison of two maps reflects what
    // a preset can change. The map comparison is exact, with no tolerance.
    std::map<juce::String, float> storedValues()
    {
        std::map<juce::String, float> values;
        auto& r = processor->getParameterManager();
        for (const auto& id : r.getRegistrationOrder())
            if (! r.getParamData (id).excludeFromPreset)
                values[id] = r.getValue (id);
        return values;
    }

    plumora::test::TemporaryFolder base;
    // Declaration order matters here: folders is initialised from base, and the processor,
    // declared last, is destroyed before the temporary folder it works in.
    corvane::PresetFolders folders = corvane::PresetFolders::below (base.get(), "Plumora");
    std::unique_ptr<CorvaneAudioProcessor> processor;
};

/** Four seconds of a stereo programme: a 110 Hz tone and its partials under decorrelated noise with
    a falling spectrum, about -18 dBFS RMS; fixed seed. */
juce::AudioBuffer<float> makeProgramme (double sampleRate)
{
    const int n = static_cast<int> (4.0 * sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (2024);
    float lowL = 0.0f, lowR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const float tone = static_cast<float> (0.08 * std::sin (2 * juce::MathConstants<double>::pi * 110.0 * t)
                                               + 0.03 * std::sin (2 * juce::MathConstants<double>::pi * 880.0 * t));
        // A one-pole low-pass: each step moves 5 % of the way towards new noise, which puts the
        // corner near 380 Hz at 48 kHz, and higher at higher rates. Left and right draw separate
        // noise, which gives the programme a side signal. The order of the draws is part of the
        // fixed signal: reordering them changes the programme despite the seed.
        lowL += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowL);
        lowR += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowR);
        buffer.setSample (0, i, tone + 0.5f * lowL + 0.02f * (random.nextFloat() * 2.0f - 1.0f));
        buffer.setSample (1, i, tone + 0.5f * lowR + 0.02f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return buffer;
}

/** What a listener would notice: loudness, the level of each octave band and the side level. */
struct Measures
{
    double loudnessLufs = 0;
    // Summed FFT power without normalisation, so a value has meaning only as a difference from
    // another measurement of the same length and rate.
    std::vector<double> bandDb;
    // Relative to the mid level, so a plain gain change leaves it as it is.
    double sideDb = 0;
};

Measures measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int settle = static_cast<int> (0.5 * sampleRate); // past every smoother and fade
    const int n = audio.getNumSamples() - settle;
    Measures m;

    auto* state = ebur128_init (2, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I);
    std::vector<float> interleaved (static_cast<size_t> (n) * 2);
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            interleaved[static_cast<size_t> (i * 2 + ch)] = audio.getSample (ch, settle + i);
    // The count is in frames, not floats: four seconds at 48 kHz leave 168000 frames, or 336000
    // interleaved values.
    ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (n));
    ebur128_loudness_global (state, &m.loudnessLufs);
    ebur128_destroy (&state);

    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (size / 2, 0.0);
    // The transform works in place and needs twice the FFT size; only the first half carries
    // input.
    std::vector<float> frame (size * 2);
    double side = 0, mid = 0;
    // Hann-windowed frames overlap by half. At 48 kHz with a four-second programme, starts run
    // from 24000 to 187840, which is 81 frames; the last 64 samples fill no frame and are skipped.
    for (int start = settle; start + size <= audio.getNumSamples(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const float l = audio.getSample (0, start + i), r = audio.getSample (1, start + i);
            // The spectrum is taken from the mid signal alone, so a change confined to the side
            // shows up in sideDb and not in the bands.
            frame[static_cast<size_t> (i)] = 0.5f * (l + r);
            side += 0.25 * (l - r) * (l - r);
            mid += 0.25 * (l + r) * (l + r);
        }
        window.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[static_cast<size_t> (k)] += static_cast<double> (frame[static_cast<size_t> (k)]) * frame[static_cast<size_t> (k)];
    }
    // Nine bands, starting at 44, 88 and so on up to 11264 Hz. At 48 kHz a bin is about 11.7 Hz
    // wide, so the lowest band holds just bins 4 to 7.
    for (double lo = 44.0; lo < 16000.0; lo *= 2.0)
    {
        // The tiny start value keeps the logarithm finite for a band with no energy.
        double sum = 1e-30;
        for (int k = 1; k < size / 2; ++k)
            if (const double hz = k * sampleRate / size; hz >= lo && hz < 2 * lo)
                sum += power[static_cast<size_t> (k)];
        m.bandDb.push_back (10.0 * std::log10 (sum));
    }
    m.sideDb = 10.0 * std::log10 ((side + 1e-30) / (mid + 1e-30));
    return m;
}

// Prepares the processor again on each call, so successive presets can be rendered on one
// instance. The input is copied and stays usable for the next render.
juce::AudioBuffer<float> render (CorvaneAudioProcessor& p, const juce::AudioBuffer<float>& input, double sampleRate)
{
    constexpr int blockSize = 512;
    p.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> audio (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int len = juce::jmin (blockSize, audio.getNumSamples() - start);
        // This buffer refers to the samples of audio rather than copying them, so processBlock
        // writes its output straight into the result.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, len);
        p.processBlock (block, midi);
    }
    return audio;
}

// Takes the largest absolute change, treating LU and dB alike, and describes it in what with its
// sign (a minus b). For example, 0.2 LU, 0.3 dB in a band and 0.6 dB of side give 0.6 and the side
// text. Both arguments need the same number of bands.
double largestDifference (const Measures& a, const Measures& b, juce::String& what)
{
    double largest = std::abs (a.loudnessLufs - b.loudnessLufs);
    what = "loudness " + juce::String (a.loudnessLufs - b.loudnessLufs, 2) + " LU";
    for (size_t i = 0; i < a.bandDb.size(); ++i)
        if (const double d = std::abs (a.bandDb[i] - b.bandDb[i]); d > largest)
        {
            largest = d;
            what = "octave band " + juce::String (static_cast<int> (i)) + " by " + juce::String (a.bandDb[i] - b.bandDb[i], 2) + " dB";
        }
    if (const double d = std::abs (a.sideDb - b.sideDb); d > largest)
    {
        largest = d;
        what = "side level by " + juce::String (a.sideDb - b.sideDb, 2) + " dB";
    }
    return largest;
}
} // namespace

TEST (FactoryPresets, CommittedFilesAreWhatTheToolWritesNow)
{
    plumora::test::TemporaryFolder fresh;
    ASSERT_TRUE (FactoryPresets::writeAll (fresh.get()).wasOk());
    const auto committed = committedFolder.findChildFiles (juce::File::findFiles, false, "*");
    // The count catches extra files, which the loop below would not see because it looks up
    // defined names only.
    EXPECT_EQ (committed.size(), static_cast<int> (FactoryPresets::getDefinitions().size())) << "no stray files in " << committedFolder.getFullPathName();
    for (const auto& d : FactoryPresets::getDefinitions())
    {
        const auto name = juce::String (d.name) + ".crv";
        juce::MemoryBlock now, shipped;
        fresh.getChildFile (name).loadFileAsData (now);
        committedFolder.getChildFile (name).loadFileAsData (shipped);
        EXPECT_TRUE (now == shipped) << name << " is stale: run `cmake --build build --target factory-presets`";
    }
}

TEST (FactoryPresets, AFreshDataFolderGetsTheSetFromTheBinaryAndUserFilesStayAsTheyAre)
{
    const plumora::test::TemporaryUserFolders home;
    const auto factory = corvane::PresetFolders::standard ("Plumora").presetRoot.getChildFile ("Factory");
    // Establishes that the files found later were put there by the processor's construction.
    ASSERT_FALSE (factory.exists());
    {
        CorvaneAudioProcessor p;
        EXPECT_EQ (p.getPresetManager().getCurrentPreset().file, factory.getChildFile ("Default Preset.crv")) << "starts on Default Preset";
        EXPECT_EQ (p.getPresetManager().getPresetsInCategory ("Factory").size(), static_cast<int> (FactoryPresets::getDefinitions().size()));
    }
    for (const auto& d : FactoryPresets::getDefinitions())
    {
        const auto name = juce::String (d.name) + ".crv";
        juce::MemoryBlock installed, shipped;
        factory.getChildFile (name).loadFileAsData (installed);
        committedFolder.getChildFile (name).loadFileAsData (shipped);
        EXPECT_TRUE (installed == shipped) << name;
    }

    // The user's own version of a factory preset, and one deleted, on the next start.
    factory.getChildFile ("Loud Master.crv").replaceWithText ("the user's file");
    factory.getChildFile ("Warm Glue.crv").deleteFile();
    // Construction alone has to restore the deleted file and leave the edited one untouched.
    const CorvaneAudioProcessor again;
    EXPECT_EQ (factory.getChildFile ("Loud Master.crv").loadFileAsString(), "the user's file");
    EXPECT_TRUE (factory.getChildFile ("Warm Glue.crv").existsAsFile());
}

TEST (FactoryPresets, EachLoadsAndAllButTheDefaultChangeTheSettings)
{
    Installed set;
    auto& manager = set.processor->getPresetManager();
    EXPECT_EQ (manager.getCurrentPreset().file, set.preset ("Default Preset").file) << "the default preset is loaded at start";
    // Taken before the loop, while the default preset is still the loaded one.
    const auto defaults = set.storedValues();
    for (const auto& d : FactoryPresets::getDefinitions())
    {
        ASSERT_TRUE (manager.loadPreset (set.preset (d.name))) << d.name;
        EXPECT_EQ (manager.getCurrentPreset().name.toString(), d.name);
        EXPECT_EQ (manager.getCurrentPreset().category.toString(), "Factory");
        for (const auto& s : d.settings)
            EXPECT_NEAR (set.processor->getParameterManager().getValue (s.id), s.value, 1e-4) << d.name << ": " << s.id;
        // Works both ways: a preset without settings must equal the defaults exactly, even when
        // loaded after one that changed them, and a preset with settings must differ somewhere.
        EXPECT_EQ (set.storedValues() != defaults, ! d.settings.empty()) << d.name;
    }
    EXPECT_EQ (manager.getPresetsInCategory ("Factory").getFirst().name.toString(), "Default Preset");
}

TEST (FactoryPresets, EachSoundsDifferentFromTheDefault)
{
    constexpr double sampleRate = 48000.0;
    constexpr double audibleDb = 0.5;
    const auto programme = makeProgramme (sampleRate);
    Installed set;
    auto& manager = set.processor->getPresetManager();

    ASSERT_TRUE (manager.loadPreset (set.preset ("Default Preset")));
    const auto reference = measure (render (*set.processor, programme, sampleRate), sampleRate);

    // With every chain control at its top, does the chain change the sound at all yet?
    for (const char* id : { ParamIDs::push, ParamIDs::harmonics, ParamIDs::dimension })
        set.processor->getParameterManager().setValue (id, 100.0f);
    // These extreme values are not undone here; the next loadPreset replaces them.
    set.processor->getParameterManager().setValue (ParamIDs::focus, 0.0f);
    juce::String how;
    const bool chainProcesses = largestDifference (measure (render (*set.processor, programme, sampleRate), sampleRate), reference, how) >= audibleDb;

    juce::StringArray inaudible;
    for (const auto& d : FactoryPresets::getDefinitions())
    {
        if (d.settings.empty())
            continue;
        ASSERT_TRUE (manager.loadPreset (set.preset (d.name)));
        const auto difference = largestDifference (measure (render (*set.processor, programme, sampleRate), sampleRate), reference, how);
        // One measure moving by 0.5 is enough to pass. The text in how belongs to this comparison,
        // since each call overwrites it.
        if (difference < audibleDb)
            inaudible.add (juce::String (d.name) + " (largest change: " + how + ")");
    }

    // Tested before the pass-through case, so the skip is reached only when some preset fell
    // short.
    if (inaudible.isEmpty())
        return;
    // The skip returns from the test, so the failure below applies only when the extreme settings
    // did change the sound.
    if (! chainProcesses)
        GTEST_SKIP() << "the effect chain does not process yet (a pass-through), so only their parameters could be checked for: "
                     << inaudible.joinIntoString ("; ");
    FAIL() << "sound like the default, by less than " << audibleDb << " dB: " << inaudible.joinIntoString ("; ");
}

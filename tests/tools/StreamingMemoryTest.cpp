// The renderer streams: the peak memory of the program does not grow with the length of the file.
#include "support/TemporaryFolder.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr double sampleRate = 48000.0;

/** A 24-bit stereo WAV of `seconds` of noise, written a second at a time. */
void writeNoise (const juce::File& file, int seconds)
{
    juce::AudioBuffer<float> second (2, (int) sampleRate);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < second.getNumSamples(); ++i)
            second.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    for (int s = 0; s < seconds; ++s)
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples()));
}

/** Runs plumora-render with `args`; its exit status and peak resident memory in kB. */
std::pair<int, long> runProgram (const std::vector<std::string>& args)
{
    std::vector<std::string> all { PLUMORA_RENDER_PROGRAM };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return { -1, 0 };

    int status = 0;
    rusage usage {};
    if (wait4 (child, &status, 0, &usage) != child)
        return { -1, 0 };
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, usage.ru_maxrss };
}
} // namespace

TEST (StreamingMemory, PeakMemoryDoesNotGrowWithTheLengthOfTheFile)
{
    plumora::test::TemporaryFolder temp;
    writeNoise (temp.getChildFile ("short.wav"), 4);
    writeNoise (temp.getChildFile ("long.wav"), 120);   // 30 times longer

    const auto path = [&temp] (const char* name) { return temp.getChildFile (name).getFullPathName().toStdString(); };

    // A loudness search reads the file again for each try instead of keeping it.
    for (const std::vector<std::string> options : { std::vector<std::string> {}, std::vector<std::string> { "--target-lufs", "-14" } })
    {
        const auto run = [&] (const char* input)
        {
            std::vector<std::string> args { path (input), "-o", path ("out.wav") };
            args.insert (args.end(), options.begin(), options.end());
            return runProgram (args);
        };
        const auto [shortStatus, shortKb] = run ("short.wav");
        const auto [longStatus, longKb] = run ("long.wav");
        const auto what = options.empty() ? "a render" : "a loudness search";
        ASSERT_EQ (shortStatus, 0) << what;
        ASSERT_EQ (longStatus, 0) << what;
        ASSERT_GT (shortKb, 0) << what;

        // Holding the long file's audio would take 2 x 116 s x 48000 x 4 bytes more: 45 MB as floats.
        std::printf ("%s: peak memory %ld kB for 4 s, %ld kB for 120 s\n", what, shortKb, longKb);
        EXPECT_LT (longKb - shortKb, 4 * 1024) << what << ": peak memory " << shortKb << " kB for 4 s, " << longKb << " kB for 120 s";
    }
}

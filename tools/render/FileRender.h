#pragma once

#include "AudioInput.h"
#include "LoudnessMeter.h"
#include "OfflineRenderer.h"
#include "SafeWavWriter.h"
#include <atomic>
#include <memory>
#include <optional>

namespace plumora::render
{
/** One render of one input through one configured processor, streamed from the input into an
    unfinished WAV file beside the output (when there is one) and measured on the way. The caller
    keeps the render by finishing its writer, or drops it (and the file) by destroying it. */
struct FileRender
{
    /** What a render is asked to do. */
    struct Request
    {
        const AudioInput* input = nullptr;
        std::optional<juce::File> output;       // none: measure only
        int bitsPerSample = 24;                 // 16, 24 or SafeWavWriter::floatBits
        int blockSize = 512;
        LoudnessMeter* inputMeter = nullptr;    // measures the input as it is read, when given
        std::atomic<juce::int64>* microsecondsDone = nullptr;   // counts the audio read, when given
    };

    LoudnessMeter outputMeter;
    LoudnessFigures output;
    std::unique_ptr<SafeWavWriter> writer;      // unfinished; null when there is no output
    OfflineRenderer::Result timing;

    /** Renders `request` through `processor` with `assignments`; one-line reason on failure. Any thread. */
    juce::Result run (juce::AudioProcessor& processor, const std::vector<ParameterAssignment>& assignments,
                      const Request& request, const std::function<void (double)>& onProgress = {});
};
} // namespace plumora::render

#pragma once

#include "AudioInput.h"
#include "BatchProgress.h"
#include "LoudnessMeter.h"
#include "OfflineRenderer.h"
#include "SafeWavWriter.h"
#include <memory>
#include <optional>

namespace plumora::render
{
/** One render of one input through one configured processor, streamed from the input into an
    unfinished WAV file beside the output (when there is one) and measured on the way. The caller
    keeps the render by finishing its writer, or drops it (and the file) by destroying it. Only the
    figures outlive the render, and the integrated-loudness meters an album needs, so what a
    finished render holds does not grow with the input's length. */
struct FileRender
{
    /** What a render is asked to do. */
    struct Request
    {
        const AudioInput* input = nullptr;
        std::optional<juce::File> output;       // none: measure only
        int bitsPerSample = 24;                 // 16, 24 or SafeWavWriter::floatBits
        int blockSize = 512;
        bool measureInput = false;              // fills `input` (and programmeInput for a programme)
        bool forProgramme = false;              // keeps meters for measuring several files as one programme
        BatchProgress* progress = nullptr;      // counts the audio read, when given
    };

    std::optional<LoudnessFigures> input;
    LoudnessFigures output;
    std::unique_ptr<LoudnessMeter> programmeInput, programmeOutput;   // integrated loudness only; see Request::forProgramme
    std::unique_ptr<SafeWavWriter> writer;      // unfinished; null when there is no output
    OfflineRenderer::Result timing;

    /** Renders `request` through `processor` with `assignments`; one-line reason on failure. Any thread. */
    juce::Result run (juce::AudioProcessor& processor, const std::vector<ParameterAssignment>& assignments, const Request& request);
};
} // namespace plumora::render

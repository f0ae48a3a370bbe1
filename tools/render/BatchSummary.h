#pragma once

#include "LoudnessMeter.h"
#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace plumora::render
{
/** The outcome of every file of a run, as the summary table prints it and --report writes it. */
struct BatchSummary
{
    struct Row
    {
        juce::String input;                     // the input's file name ("album" for the album row)
        juce::String output;                    // the output's file name; empty when nothing was written
        juce::String status;                    // "ok", "truncated" (rendered what the file holds), "failed", "target missed"
        juce::String reason;                    // why it failed, or the warning; empty when fine
        std::optional<LoudnessFigures> in, out;
        std::optional<double> gainDb;           // the input gain a loudness search chose
    };

    std::vector<Row> rows;
    std::optional<Row> album;                   // --album: all inputs and all outputs, each measured as one programme

    /** The table printed at the end, a line per file and one for the album. */
    juce::String formatTable() const;

    /** CSV with a header line, or JSON ({"files": [...], "album": {...}}) when `json`. Unknown figures are empty / null. */
    juce::String serialise (bool json) const;

    /** Writes serialise() to `file` (JSON when its name ends in .json) through a temporary file beside it. */
    juce::Result write (const juce::File& file) const;
};
} // namespace plumora::render

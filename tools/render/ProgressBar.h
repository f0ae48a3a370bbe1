#pragma once

#include <juce_core/juce_core.h>
#include <cstdio>

namespace plumora::render
{
/** A one-line progress bar on a terminal stream, redrawn in place only when the shown percentage changes. */
class ProgressBar
{
public:
    /** Draws on `stream` only when `enabled`; a disabled bar prints nothing at all. */
    ProgressBar (std::FILE* stream, bool enabled) noexcept;
    ~ProgressBar();
    ProgressBar (const ProgressBar&) = delete;
    ProgressBar& operator= (const ProgressBar&) = delete;

    /** True when `stream` is a terminal and the job is long enough (`seconds` of audio) to deserve a bar. */
    static bool isWanted (std::FILE* stream, double seconds) noexcept;

    /** Shows `fraction` done, 0 to 1, followed by `detail` (short: the line must fit the terminal). */
    void update (double fraction, const juce::String& detail = {});

private:
    std::FILE* stream;
    bool enabled;
    int shownPercent = -1;
    juce::String shownDetail;
};
} // namespace plumora::render

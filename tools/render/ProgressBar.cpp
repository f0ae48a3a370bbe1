/*
 * Draws a text bar over itself with carriage returns, skipping updates that leave the whole
 * percentage unchanged, and wipes it when destroyed.
 */
#include "ProgressBar.h"
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace plumora::render
{
namespace
{
// A drawn line is 47 characters with brackets and percentage, so the destructor's barWidth + 8
// blanks cover it.
constexpr int barWidth = 40;
constexpr double longJobSeconds = 30.0;
} // namespace

ProgressBar::ProgressBar (std::FILE* s, bool shouldDraw) noexcept : stream (s), enabled (shouldDraw && s != nullptr) {}

ProgressBar::~ProgressBar()
{
    // Leave the terminal on a fresh line, with the bar erased, so the report starts clean.
    if (enabled && shownPercent >= 0)
        std::fprintf (stream, "\r%*s\r", barWidth + 8, "");
}

bool ProgressBar::isWanted (std::FILE* s, double seconds) noexcept
{
    return s != nullptr && seconds >= longJobSeconds && isatty (fileno (s)) == 1;
}

void ProgressBar::update (double fraction) noexcept
{
    if (! enabled)
        return;
    // Rounding down keeps 100% for a finished job: 0.999 shows 99%, with 39 of the 40 cells
    // filled.
    const int percent = (int) std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent)
        return;
    shownPercent = percent;

    char bar[barWidth + 1];
    const int filled = percent * barWidth / 100;
    for (int i = 0; i < barWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    std::fprintf (stream, "\r[%s] %3d%%", bar, percent);
    std::fflush (stream);
}
} // namespace plumora::render

/*
 * Redraws a single terminal line by returning to its start and printing over it. `shownPercent`
 * and `shownDetail` remember what is on screen, both to skip needless redraws and to know how much
 * to erase.
 */
#include "ProgressBar.h"
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace plumora::render
{
namespace
{
constexpr int barWidth = 40;
constexpr double longJobSeconds = 30.0;
} // namespace

ProgressBar::ProgressBar (std::FILE* s, bool shouldDraw) noexcept : stream (s), enabled (shouldDraw && s != nullptr) {}

// The erased width covers the longest line: 40 cells, two brackets, a space, four characters of
// percentage and two spaces make 49, and barWidth + 10 is 50.
ProgressBar::~ProgressBar()
{
    // Leave the terminal on a fresh line, with the bar erased, so the report starts clean.
    if (enabled && shownPercent >= 0)
        std::fprintf (stream, "\r%*s\r", barWidth + 10 + shownDetail.length(), "");
}

bool ProgressBar::isWanted (std::FILE* s, double seconds) noexcept
{
    return s != nullptr && seconds >= longJobSeconds && isatty (fileno (s)) == 1;
}

void ProgressBar::update (double fraction, const juce::String& detail)
{
    if (! enabled)
        return;
    // Rounded down, so 0.999 shows 99% and 100% waits for the end.
    const int percent = (int) std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0);
    if (percent == shownPercent && detail == shownDetail)
        return;
    // Trailing spaces wipe what a longer previous detail would leave behind.
    const int erase = std::max (0, shownDetail.length() - detail.length());
    shownPercent = percent;
    shownDetail = detail;

    char bar[barWidth + 1];
    const int filled = percent * barWidth / 100;
    for (int i = 0; i < barWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    std::fprintf (stream, "\r[%s] %3d%%%s%s%*s", bar, percent, detail.isEmpty() ? "" : "  ", detail.toRawUTF8(), erase, "");
    std::fflush (stream);
}
} // namespace plumora::render

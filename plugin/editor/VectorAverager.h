#pragma once

#include <cmath>
#include <vector>

/** Exponential average of successive frames (spectra): out = previous * a + frame * (1 - a), where a
    gives a fall of about 40 dB (ln target -4.47) over the decay time at the frame rate. */
template <typename T>
class VectorAverager
{
public:
    explicit VectorAverager (int size = 4096) : previous (static_cast<size_t> (size), T (0)) {}

    /** Frames arrive at rate per second. */
    void setFrameRate (double rate) noexcept { frameRate = rate; update(); }
    /** Time in ms for the average to fall by the log target after the input stops. */
    void setDecayMs (float ms) noexcept { decayMs = ms; update(); }
    double getCoefficient() const noexcept { return coefficient; }

    /** Averages frame (size values) in place with the history, which then becomes the result. */
    void process (T* frame) noexcept
    {
        const auto a = static_cast<T> (coefficient);
        for (size_t i = 0; i < previous.size(); ++i)
        {
            frame[i] = previous[i] * a + frame[i] * (T (1) - a);
            previous[i] = frame[i];
        }
    }

private:
    void update() noexcept
    {
        coefficient = decayMs == 0.0f ? 0.0 : std::exp (static_cast<double> (logTarget) / (static_cast<double> (decayMs) * 0.001 * frameRate));
    }

    double frameRate = 60.0;
    double coefficient = 0.0;
    float decayMs = 1000.0f;
    float logTarget = -4.4700360f;
    std::vector<T> previous;
};

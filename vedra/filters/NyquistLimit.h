#pragma once

namespace vedra
{
/** The cutoff a filter at sampleRate realises: at or above half the rate a design is meaningless
    (the prewarped tan(pi f / fs) passes its pole and turns negative), so a cutoff there is held at
    49 % of the rate. Cutoffs below that pass unchanged, bit for bit. */
template <typename T>
T limitBelowNyquist (T cutoffHz, double sampleRate) noexcept
{
    const auto limit = static_cast<T> (0.49 * sampleRate);
    return cutoffHz < limit ? cutoffHz : limit;
}
} // namespace vedra

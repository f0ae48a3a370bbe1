#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace plumora::render
{
/** Reads numbers typed on the command line strictly: the whole text must be one finite decimal number. */
struct DecimalText
{
    /** "-14", "+3.5", "1e-3" give their value; "", "12 dB", "nan", "inf" and "3,5" give nothing. */
    static std::optional<double> parse (const juce::String& text);
};
} // namespace plumora::render

#include "DecimalText.h"
#include <cmath>
#include <cstdlib>

namespace plumora::render
{
std::optional<double> DecimalText::parse (const juce::String& text)
{
    // strtod rather than juce::String::getDoubleValue, which reads "12abc" as 12 and "abc" as 0.
    const auto utf8 = text.toStdString();
    if (utf8.empty() || std::isspace ((unsigned char) utf8.front()))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace plumora::render

#include "Fonts.h"
#include <CorvaneData.h>

namespace corvane
{
namespace
{
juce::Font makeFont (const char* data, int size)
{
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)));
}
} // namespace

const juce::Font GeneralSansSemiBold = makeFont (CorvaneData::GeneralSansSemibold_otf, CorvaneData::GeneralSansSemibold_otfSize);
const juce::Font GeneralSansRegular = makeFont (CorvaneData::GeneralSansRegular_otf, CorvaneData::GeneralSansRegular_otfSize);
const juce::Font OpenSansBold = makeFont (CorvaneData::OpenSansBold_ttf, CorvaneData::OpenSansBold_ttfSize);
const juce::Font SwitzerRegular = makeFont (CorvaneData::SwitzerRegular_otf, CorvaneData::SwitzerRegular_otfSize);
const juce::Font SwitzerBold = makeFont (CorvaneData::SwitzerBold_otf, CorvaneData::SwitzerBold_otfSize);

juce::Font captionFont (float pointHeight)
{
    return GeneralSansSemiBold.withPointHeight (pointHeight).withExtraKerningFactor (0.04f);
}
} // namespace corvane

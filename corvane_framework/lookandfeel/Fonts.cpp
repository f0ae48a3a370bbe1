/*
 * Loads the embedded font files once, on the first SharedFont::get, and hands out references into
 * that one store, which live until JUCE shuts down.
 */
#include "Fonts.h"
#include <CorvaneData.h>

namespace corvane
{
namespace
{
/** Holds the five fonts; JUCE deletes it at shutdown, before its own typeface machinery goes. */
class FontStore : public juce::DeletedAtShutdown
{
public:
    FontStore()
    {
        // The order is the contract with Fonts.h: a SharedFont holds only a position in this list,
        // so entry 2 must stay OpenSansBold.
        const std::pair<const char*, int> files[] = {
            { CorvaneData::GeneralSansSemibold_otf, CorvaneData::GeneralSansSemibold_otfSize },
            { CorvaneData::GeneralSansRegular_otf, CorvaneData::GeneralSansRegular_otfSize },
            { CorvaneData::OpenSansBold_ttf, CorvaneData::OpenSansBold_ttfSize },
            { CorvaneData::SwitzerRegular_otf, CorvaneData::SwitzerRegular_otfSize },
            { CorvaneData::SwitzerBold_otf, CorvaneData::SwitzerBold_otfSize },
        };
        for (const auto& [data, size] : files)
            fonts.emplace_back (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)));
    }

    ~FontStore() override { clearSingletonInstance(); }

    std::vector<juce::Font> fonts;

    JUCE_DECLARE_SINGLETON (FontStore, false)
};

JUCE_IMPLEMENT_SINGLETON (FontStore)
} // namespace

const juce::Font& SharedFont::get() const
{
    // An index outside the list throws std::out_of_range instead of reading past the fonts.
    return FontStore::getInstance()->fonts.at (static_cast<size_t> (index));
}

juce::Font captionFont (float pointHeight)
{
    return GeneralSansSemiBold.withPointHeight (pointHeight).withExtraKerningFactor (0.04f);
}
} // namespace corvane

/*
 * Covers the look-and-feel's colours, the lookup of colours through parent components, the
 * embedded resources and the fonts made from them. The tests share no fixture: each builds its own
 * look-and-feel or reads the global resource tables and font objects. Tables of cases drive most
 * checks, with the case's id or name in the failure message.
 */
#include <gtest/gtest.h>
#include "corvane_framework/lookandfeel/CorvaneLookAndFeel.h"
#include "corvane_framework/lookandfeel/Fonts.h"
#include <CorvaneData.h>

TEST (CorvaneLookAndFeel, GreyPaletteAndNoSettingForTheEditorOnlyIds)
{
    corvane::CorvaneLookAndFeel lnf;
    struct Case { int id; juce::uint32 expectedArgb; };
    // Values are alpha, red, green, blue. The leading B2 is about 70 % opacity and 80 about half.
    // The combo background has alpha 00, so it is fully transparent, yet its colour bits are still
    // compared.
    const Case cases[] = { { corvane::knobBodyColourId, 0xFF52525B },
                           { corvane::knobArcColourId, 0xB2E4E4E7 },
                           { corvane::tooltipTextColourId, 0xFFFAFAFA },
                           { corvane::resizeCornerColourId, 0xFF000000 },
                           { corvane::presetComboBackgroundColourId, 0x0027272A },
                           { corvane::textFieldHighlightColourId, 0x80FAFAFA } };
    for (const auto& c : cases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.expectedArgb) << "colour id 0x" << std::hex << c.id;

    // Unset ids fall back to JUCE's black (JUCE asserts on such a lookup, so only the setting is checked).
    for (const int id : { corvane::segmentSelectedColourId, corvane::segmentHoverColourId, corvane::segmentOutlineColourId,
                          corvane::segmentTextColourId, corvane::parameterLabelBackgroundColourId, corvane::parameterLabelHoverColourId,
                          corvane::parameterLabelOutlineColourId, corvane::parameterLabelTextColourId })
        EXPECT_FALSE (lnf.isColourSpecified (id)) << "colour id 0x" << std::hex << id;
}

TEST (CorvaneLookAndFeel, WidgetsTakeColoursFromTheirParentChain)
{
    corvane::CorvaneLookAndFeel window, nested;
    // Green sets the two look-and-feels apart, so the colour found tells which one was asked.
    nested.setColour (corvane::knobBodyColourId, juce::Colours::green);
    juce::Component top, middle, widget;
    top.setLookAndFeel (&window);
    top.addChildComponent (middle);
    middle.addChildComponent (widget);
    // The widget has its own look-and-feel while middle inherits the window's from top. The lookup
    // has to start at the parent to find grey here instead of green.
    widget.setLookAndFeel (&nested);

    EXPECT_EQ (corvane::CorvaneLookAndFeel::findColourFromParent (widget, corvane::knobBodyColourId), juce::Colour (0xFF52525B))
        << "the window's palette wins over the widget's own look-and-feel";
    // This colour is set on the component, not on a look-and-feel, and JUCE checks a component's
    // own colours first.
    middle.setColour (corvane::knobBodyColourId, juce::Colours::blue);
    EXPECT_EQ (corvane::CorvaneLookAndFeel::findColourFromParent (widget, corvane::knobBodyColourId), juce::Colours::blue)
        << "a colour set on an ancestor wins";
    juce::Component orphan;
    orphan.setLookAndFeel (&nested);
    EXPECT_EQ (corvane::CorvaneLookAndFeel::findColourFromParent (orphan, corvane::knobBodyColourId), juce::Colours::green)
        << "without a parent the widget asks itself";
    // Components only borrow a look-and-feel, so the links are cut while both objects still exist.
    widget.setLookAndFeel (nullptr);
    orphan.setLookAndFeel (nullptr);
    top.setLookAndFeel (nullptr);
}

TEST (CorvaneData, LooksUpResourcesByName)
{
    // Starting from 123 proves that a failed lookup writes zero instead of leaving the size alone.
    int size = 123;
    EXPECT_EQ (CorvaneData::getNamedResource ("no_such_resource", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (CorvaneData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (CorvaneData::getNamedResourceOriginalFilename ("no_such_resource"), nullptr);

    for (int i = 0; i < CorvaneData::namedResourceListSize; ++i)
    {
        const char* name = CorvaneData::namedResourceList[i];
        // Cleared on each pass so that the size of the previous resource cannot satisfy the check
        // below.
        size = 0;
        EXPECT_NE (CorvaneData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
        // The name and filename lists run in parallel: entry i of one belongs to entry i of the
        // other.
        EXPECT_STREQ (CorvaneData::getNamedResourceOriginalFilename (name), CorvaneData::originalFilenames[i]) << name;
    }

    struct Icon { const char* name; const char* fileName; float width, height; };
    const Icon icons[] = { { "help_icon_svg", "help_icon.svg", 10, 16 },
                           { "resize_icon_svg", "resize_icon.svg", 24, 24 },
                           { "preset_burger_icon_svg", "preset_burger_icon.svg", 18, 14 },
                           { "preset_next_icon_svg", "preset_next_icon.svg", 8, 14 },
                           { "preset_prev_icon_svg", "preset_prev_icon.svg", 8, 14 },
                           { "preset_close_icon_svg", "preset_close_icon.svg", 14, 14 },
                           { "preset_save_icon_svg", "preset_save_icon.svg", 18, 18 } };
    for (const auto& icon : icons)
    {
        const char* data = CorvaneData::getNamedResource (icon.name, size);
        // A fatal check, because the following lines read the data through this pointer.
        ASSERT_NE (data, nullptr) << icon.name;
        EXPECT_STREQ (CorvaneData::getNamedResourceOriginalFilename (icon.name), icon.fileName);
        auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (svg, nullptr) << icon.name;
        // The comparison is on text, so the order and spacing of the four numbers matter as well
        // as their values.
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), juce::String ("0 0 ") + juce::String (icon.width) + " " + juce::String (icon.height)) << icon.name;
        EXPECT_NE (juce::Drawable::createFromSVG (*svg), nullptr) << icon.name;
    }
}

TEST (Fonts, AreMadeFromTheEmbeddedFiles)
{
    struct Case { const corvane::SharedFont& font; const char* family; const char* resource; };
    // The family is the one the font data reports and need not resemble the variable:
    // GeneralSansRegular answers Manrope. The resource name serves the failure messages and is not
    // looked up here.
    const Case cases[] = { { corvane::GeneralSansSemiBold, "Manrope", "GeneralSansSemibold_otf" },
                           { corvane::GeneralSansRegular, "Manrope", "GeneralSansRegular_otf" },
                           { corvane::OpenSansBold, "Open Sans", "OpenSansBold_ttf" },
                           { corvane::SwitzerRegular, "Inter", "SwitzerRegular_otf" },
                           { corvane::SwitzerBold, "Inter", "SwitzerBold_otf" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.get().getTypefaceName(), c.family) << c.resource;
        EXPECT_GT (c.font.withPointHeight (11.0f).getStringWidthFloat ("PUSH"), 10.0f) << c.resource << ": the glyphs have width";
        // Comparing addresses shows that repeated calls return the same object, not an equal copy.
        EXPECT_EQ (&c.font.get(), &c.font.get()) << c.resource << ": made once";
    }
    // Both weights report the family Manrope, so the style is what shows that two different
    // typefaces were loaded.
    EXPECT_NE (corvane::GeneralSansSemiBold.get().getTypefaceStyle(), corvane::GeneralSansRegular.get().getTypefaceStyle());
    const auto caption = corvane::captionFont (11.0f);
    // JUCE applies this factor to the font height, so 0.04 adds 4 % of the height between letters.
    EXPECT_FLOAT_EQ (caption.getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (caption.getTypefaceName(), "Manrope");
}

/*
 * Checks the colours, cursors and menu drawing that the editor's look-and-feel supplies, and that
 * the images built into the binary can be loaded. The palette test places widgets in an
 * EditorHarness, because colours are resolved through a component's parent, while the cursor and
 * menu tests use a bare PluginLookAndFeel. The menu tests draw into an off-screen image and read
 * the pixels back. The last test looks up embedded resources by name and parses them.
 */
#include <gtest/gtest.h>
#include "EditorHarness.h"
#include "corvane_framework/widgets/HorizontalSlider.h"
#include "corvane_framework/widgets/RotarySlider.h"
#include "plugin/ParamIDs.h"
#include "support/Snapshot.h"
#include <BinaryData.h>

using plumora::test::Snapshot;

TEST (PluginLookAndFeel, EditorWidgetsResolveTheRedPalette)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    corvane::HorizontalSlider bar (h.registry, ParamIDs::inputGain, "IN");
    juce::Component plain;
    // The components need a parent before a colour is asked for: findColourFromParent looks there,
    // and the plain component has no look-and-feel of its own and takes its parent's.
    h.place (knob, { 17, 349, 158, 158 });
    h.place (bar, { 68, 565, 132, 30 });
    h.place (plain, { 0, 0, 10, 10 });

    struct Case { const char* what; int id; juce::uint32 expectedArgb; };
    // Whole ARGB values are compared, so alpha counts too: the knob arc has alpha 0xB2, which is
    // 178 of 255, and the hovered segment is fully transparent yet must still keep its red, green
    // and blue.
    const Case cases[] = { { "knob body", corvane::knobBodyColourId, 0xFFEF4444 },
                           { "knob inner", corvane::knobInnerColourId, 0xFFB91C1C },
                           { "knob arc", corvane::knobArcColourId, 0xB2FEF2F2 },
                           { "bar track", corvane::sliderTrackColourId, 0xFF991B1B },
                           { "bar value", corvane::sliderValueColourId, 0xB2FEF2F2 },
                           { "slider label", corvane::sliderLabelColourId, 0xFFFEF2F2 },
                           { "logo", corvane::logoColourId, 0xFFFEF2F2 },
                           { "resize corner", corvane::resizeCornerColourId, 0xFFB91C1C },
                           { "tooltip card", corvane::tooltipBackgroundColourId, 0xFF450A0A },
                           { "toggle pill", corvane::toggleButtonColourId, 0xFFB91C1C },
                           { "help on", corvane::helpButtonOnColourId, 0xFF991B1B },
                           { "help hover", corvane::helpButtonHoverColourId, 0xFFEF4444 },
                           { "selected segment", corvane::segmentSelectedColourId, 0xFF7F1D1D },
                           { "hovered segment", corvane::segmentHoverColourId, 0x00FEF2F2 },
                           { "segment outline", corvane::segmentOutlineColourId, 0xCCFCA5A5 },
                           { "read-out fill", corvane::parameterLabelBackgroundColourId, 0x00000000 },
                           { "read-out hover", corvane::parameterLabelHoverColourId, 0x20FFFFFF },
                           { "read-out outline", corvane::parameterLabelOutlineColourId, 0xE6FEF2F2 },
                           { "read-out text", corvane::parameterLabelTextColourId, 0xFF7F1D1D },
                           { "static captions", juce::Label::textColourId, 0xFFFECACA },
                           { "preset window", corvane::presetWindowBackgroundColourId, 0xFF450A0A },
                           { "text field outline", corvane::textFieldFocusedOutlineColourId, 0xFFF87171 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (corvane::CorvaneLookAndFeel::findColourFromParent (knob, c.id).getARGB(), c.expectedArgb) << c.what << " (knob)";
        EXPECT_EQ (corvane::CorvaneLookAndFeel::findColourFromParent (bar, c.id).getARGB(), c.expectedArgb) << c.what << " (bar)";
        EXPECT_EQ (plain.findColour (c.id).getARGB(), c.expectedArgb) << c.what << " (plain child)";
    }
    // Shows that the knob lookups above did not pass merely because the knob uses the editor's
    // look-and-feel: its own one gives another body colour, 0xFF52525B instead of 0xFFEF4444.
    EXPECT_EQ (knob.getLookAndFeel().findColour (corvane::knobBodyColourId).getARGB(), 0xFF52525Bu)
        << "the knob's own look-and-feel keeps the grey, which the editor never shows";
}

TEST (PluginLookAndFeel, CursorOverrideAndMenuWindowSettings)
{
    PluginLookAndFeel lnf;
    juce::Component c;
    c.setMouseCursor (juce::MouseCursor::IBeamCursor);
    EXPECT_TRUE (lnf.getMouseCursorFor (c) == juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    // With true the override replaces the component's own cursor; the same call with false lifts
    // it, and the I-beam set above comes back.
    lnf.setOverrideCursor (juce::MouseCursor::PointingHandCursor, true);
    EXPECT_TRUE (lnf.getMouseCursorFor (c) == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    lnf.setOverrideCursor (juce::MouseCursor::PointingHandCursor, false);
    EXPECT_TRUE (lnf.getMouseCursorFor (c) == juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    EXPECT_EQ (lnf.getMenuWindowFlags(), 0);
    EXPECT_EQ (lnf.getPopupMenuBorderSize(), 0);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getExtraKerningFactor(), 0.04f);
}

TEST (PluginLookAndFeel, MirroredMenuItemsPutTheArrowLeftAndTheTextRight)
{
    // Where the item draws: the first and last columns holding ink, for a sub-menu item with no text
    // (the arrow alone) and for a plain item (the text alone).
    const auto inkColumns = [] (bool mirrored, bool hasSubMenu, const juce::String& text)
    {
        PluginLookAndFeel lnf;
        lnf.setMirroredMenus (mirrored);
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        {
            // The Graphics lives in its own scope so that drawing is finished before the pixels
            // are read.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            const auto white = juce::Colours::white;
            // The four flags before hasSubMenu are separator, active, highlighted and ticked. Only
            // active is set, so no highlight or tick adds ink, and the white text colour stands
            // out against the black fill.
            lnf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, false, hasSubMenu, text, {}, nullptr, &white);
        }
        // -1 means that no ink was found. Columns are scanned from left to right, so first is set
        // once while last is overwritten up to the rightmost inked column.
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    first = first < 0 ? x : first;
                    last = x;
                }
        Snapshot::write (image, juce::String ("menu_item_") + (mirrored ? "mirrored" : "normal") + (hasSubMenu ? "_submenu" : "_text"));
        return std::pair<int, int> (first, last);
    };

    const auto normalArrow = inkColumns (false, true, {}), mirroredArrow = inkColumns (true, true, {});
    EXPECT_GT (normalArrow.first, 180) << "normal layout: the arrow at the right edge";
    // Testing the last column here, and the first one for the normal layout, puts the whole arrow
    // within the outer 20 of the 200 columns.
    EXPECT_LT (mirroredArrow.second, 20) << "mirrored layout: the arrow at the left edge";
    // Also rejects a blank image, whose first column would be -1.
    EXPECT_GE (mirroredArrow.first, 4) << "3 units in from the left";

    const auto normalText = inkColumns (false, false, "QUALITY"), mirroredText = inkColumns (true, false, "QUALITY");
    EXPECT_LT (normalText.first, 40) << "normal layout: text left-aligned after the icon column";
    EXPECT_GT (mirroredText.first, 100) << "mirrored layout: text right-aligned";
    // The end is checked as well as the start, because text that begins past column 100 could
    // still stop well short of the right edge.
    EXPECT_GT (mirroredText.second, 180);
}

TEST (PluginLookAndFeel, MenuBackgroundUsesItsOwnSettingOnly)
{
    PluginLookAndFeel lnf;
    // The image starts fully transparent, so an alpha of 0 in the corner means that drawing the
    // background left that pixel alone.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        lnf.drawPopupMenuBackground (g, 40, 40);
    }
    EXPECT_EQ (image.getPixelAt (20, 20), lnf.findColour (juce::PopupMenu::backgroundColourId));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners";
}

TEST (BinaryData, HoldsThePluginImages)
{
    // A start value other than 0 shows that the failed lookup itself writes the 0.
    int size = 7;
    EXPECT_EQ (BinaryData::getNamedResource ("no_such_image", size), nullptr);
    EXPECT_EQ (size, 0);
    for (const char* name : { "plugin_logo_svg", "settings_svg" })
    {
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        const auto drawable = juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
        ASSERT_NE (drawable, nullptr) << name;
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;
    }
    auto logo = juce::parseXML (juce::String::fromUTF8 (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize));
    EXPECT_EQ (logo->getStringAttribute ("viewBox"), "0 0 171 32");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("settings_svg"), "settings.svg");
}

// Every control drawn at its editor size in its main states, written as PNG artefacts and checked
// for the colours where they belong (colours are sampled away from anti-aliased edges).
#include <gtest/gtest.h>
#include "EditorHarness.h"
#include "corvane_framework/widgets/HelpToggleButton.h"
#include "corvane_framework/widgets/HorizontalSlider.h"
#include "corvane_framework/widgets/ParameterLabel.h"
#include "corvane_framework/widgets/RotarySlider.h"
#include "corvane_framework/widgets/SegmentedChoice.h"
#include "corvane_framework/widgets/SliderAttachedLabel.h"
#include "corvane_framework/widgets/StaticLabel.h"
#include "corvane_framework/widgets/TextToggleButton.h"
#include "plugin/ParamIDs.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"

using plumora::test::Snapshot;

namespace
{
// The colour expected wherever a control leaves its background uncovered: the knob's corner, an
// unselected segment, the inside of the read-out pill.
const juce::Colour panel = EditorHarness::panelColour;
const juce::Colour red50 { 0xFFFEF2F2 }, red500 { 0xFFEF4444 }, red700 { 0xFFB91C1C }, red800 { 0xFF991B1B }, red900 { 0xFF7F1D1D };
// A translucent light stroke over the knob body: 0xB2 is 178 of 255, about 70 %, so green rises
// from 68 to roughly 68 + 0.7 * (242 - 68) = 190. That is far enough from plain red500 to tell a
// lit arc from a bare one at the default tolerance.
const juce::Colour arcOnBody = red500.overlaidWith (red50.withAlpha (static_cast<juce::uint8> (0xB2)));
// The same stroke over the darker inner disc, where the pointer is drawn.
const juce::Colour pointerOnInner = red700.overlaidWith (red50.withAlpha (static_cast<juce::uint8> (0xB2)));

/** Checks the pixel at p against expected within tolerance, naming the place. */
void expectPixel (const juce::Image& image, juce::Point<int> p, juce::Colour expected, const char* where, int tolerance = 6)
{
    // The position is in image pixels, so callers have to work out points for the size at which
    // they placed the control.
    const auto seen = image.getPixelAt (p.x, p.y);
    // Expects rather than asserts, so one wrong pixel does not hide the remaining places of the
    // same snapshot.
    EXPECT_LE (Snapshot::distance (seen, expected), tolerance)
        << where << " at (" << p.x << ", " << p.y << "): seen #" << seen.toDisplayString (true) << ", expected #" << expected.toDisplayString (true);
}

/** The point at radius r and clockwise angle a (0 = twelve o'clock) around the knob's centre. */
juce::Point<int> onKnob (float radius, float angle)
{
    // Image y grows downwards, hence the minus before the cosine. The centre 79 is half of 158, so
    // this holds just for a 158 px knob: radius 60.16 gives (79, 139) at pi and (139, 79) at half
    // pi.
    return { juce::roundToInt (79.0f + radius * std::sin (angle)), juce::roundToInt (79.0f - radius * std::cos (angle)) };
}
} // namespace

// Samples the value arc at clock positions for the lowest, middle and highest value. The arc
// starts at six o'clock and runs clockwise through nine, twelve and three, so each quarter turn is
// worth 25 %.
TEST (Rendering, KnobFacesShowTheValueArc)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    constexpr float pi = juce::MathConstants<float>::pi;
    // Works out as 64 - 3.84 = 60.16, the middle of the 7.68 px stroke, as far as possible from
    // both of its soft edges.
    const float arcRadius = 64.0f - 0.06f * 128.0f * 0.5f; // R - t/2 for the 128 px disc of a 158 px knob
    // Works out as 64 - 23.04 - 6 = 34.96 px from the centre, a point that the pointer covers and
    // the arc does not reach.
    const float pointerRadius = 64.0f - 0.18f * 128.0f - 6.0f;

    // One place on the arc and whether it has to carry the light stroke at the value of its case.
    struct Lit { const char* where; float angle; bool lit; };
    struct Case { const char* name; float percent; std::vector<Lit> arc; float pointerAngle; };
    // At 0 % a dot stays lit at six. At 50 % the arc ends at twelve, so that place is not sampled
    // there, and "five" (0.8 pi, reached at 90 %) has to be bare. The pointer stands at pi for
    // both 0 % and 100 %, so those two faces differ by their arcs.
    const Case cases[] = {
        { "knob_min", 0.0f, { { "six o'clock dot", pi, true }, { "nine", 1.5f * pi, false }, { "twelve", 0.0f, false }, { "three", 0.5f * pi, false } }, pi },
        { "knob_mid", 50.0f, { { "six", pi, true }, { "nine", 1.5f * pi, true }, { "three", 0.5f * pi, false }, { "five", 0.8f * pi, false } }, 0.0f },
        { "knob_max", 100.0f, { { "six", pi, true }, { "nine", 1.5f * pi, true }, { "twelve", 0.0f, true }, { "three", 0.5f * pi, true } }, pi },
    };
    for (const auto& c : cases)
    {
        // The value goes in through the registry, not the knob, so the picture also shows that the
        // knob follows its parameter.
        h.registry.setValue (ParamIDs::push, c.percent);
        const auto image = h.snapshot (knob);
        EXPECT_TRUE (Snapshot::write (image, c.name));
        for (const auto& l : c.arc)
            expectPixel (image, onKnob (arcRadius, l.angle), l.lit ? arcOnBody : red500, (std::string (c.name) + ": arc " + l.where).c_str());
        expectPixel (image, onKnob (pointerRadius, c.pointerAngle), pointerOnInner, (std::string (c.name) + ": pointer").c_str());
        // Half a turn away from the pointer, so the sample meets the plain disc at whichever value
        // is set; at 50 % it lies at (79, 99).
        expectPixel (image, onKnob (20.0f, c.pointerAngle + pi), red700, (std::string (c.name) + ": inner disc").c_str());
        // About 109 px from the centre while the disc's radius is 64. The tolerance is twice the
        // default here.
        expectPixel (image, { 2, 2 }, panel, (std::string (c.name) + ": corner outside the shadow").c_str(), 12);
    }
}

// Checks the alternative face by counting its colours over the whole image, which leaves the
// places of the toppings free, then goes back to the normal face to check the disabled look.
TEST (Rendering, PizzaFaceAndDisabledKnob)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    // Has to come before the key press below, which is meant to change the face.
    knob.setKeyboardFaceSwitchEnabled (true);
    h.registry.setValue (ParamIDs::push, 30.0f);
    // Handing the key straight to the knob needs neither a window nor keyboard focus.
    knob.keyPressed (juce::KeyPress ('p', {}, 'p'));
    const auto pizza = h.snapshot (knob);
    EXPECT_TRUE (Snapshot::write (pizza, "knob_pizza"));
    const auto all = pizza.getBounds();
    EXPECT_GT (Snapshot::countNear (pizza, juce::Colour (0xFF97481D), 4, all), 200) << "crust";
    EXPECT_GT (Snapshot::countNear (pizza, juce::Colour (0xFFCE4330), 4, all), 200) << "pepperoni";
    EXPECT_GT (Snapshot::countNear (pizza, juce::Colour (0xFF4F7734), 4, all), 10) << "herbs";
    // The inner disc of the normal face is red700, so a single close match would mean that both
    // faces were drawn.
    EXPECT_EQ (Snapshot::countNear (pizza, red700, 2, all), 0) << "no normal face left";

    // The second press brings the normal face back; the disabled check below samples its inner
    // disc.
    knob.keyPressed (juce::KeyPress ('p', {}, 'p'));
    knob.setEnabled (false);
    const auto disabled = h.snapshot (knob);
    EXPECT_TRUE (Snapshot::write (disabled, "knob_disabled"));
    // At 30 % the pointer stands at 1.6 pi, so twelve o'clock at radius 20 is plain disc. Halfway
    // between panel and red700 is what half opacity over the panel gives.
    expectPixel (disabled, onKnob (20.0f, 0.0f), panel.interpolatedWith (red700, 0.5f), "disabled inner disc at half opacity");
}

// Guards the caching of the shadow image: a value change has to reuse it, a size change has to
// replace it.
TEST (Rendering, ShadowIsRenderedOncePerSize)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    // Relies on the shadow being the knob's first child. The cast gives null for another type, and
    // the assertion then stops the test before the pointer is used.
    const auto* shadow = dynamic_cast<corvane::DropshadowComponent*> (knob.getChildComponent (0));
    ASSERT_NE (shadow, nullptr);
    EXPECT_FALSE (shadow->isVisible()) << "the knob draws the shadow itself";
    // The address of the pixel data stands for the identity of the rendering, so reuse can be told
    // from drawing an equal picture again.
    const auto* first = shadow->getImage().getPixelData();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (shadow->getImage().getBounds(), juce::Rectangle<int> (158, 158));

    h.registry.setValue (ParamIDs::push, 80.0f);
    // The picture itself is not needed; painting at the new value gives the knob its chance to
    // render the shadow again.
    h.snapshot (knob);
    EXPECT_EQ (shadow->getImage().getPixelData(), first) << "turning the knob keeps the rendered shadow";
    knob.setSize (120, 120);
    EXPECT_NE (shadow->getImage().getPixelData(), first) << "a new size renders it again";
    EXPECT_EQ (shadow->getImage().getBounds(), juce::Rectangle<int> (120, 120));
    // 54 px below the centre of the 120 px image. Just the alpha is checked, as the shadow image
    // is read here without a background.
    const auto below = shadow->getImage().getPixelAt (60, 60 + 50 + 4);
    EXPECT_GT (below.getAlpha(), 0) << "the shadow lies under the disc's lower edge";
}

// A bipolar slider fills from the centre to the value, an ordinary one from the left end; both are
// sampled along the middle of the track.
TEST (Rendering, FocusBarFromTheCentreAndGainBarFromTheLeft)
{
    EditorHarness h;
    corvane::HorizontalSlider focus (h.registry, ParamIDs::focus, "FOCUS");
    focus.setBipolar (true);
    h.place (focus, { 60, 256, 480, 30 });
    corvane::HorizontalSlider gain (h.registry, ParamIDs::inputGain, "IN");
    h.place (gain, { 68, 565, 132, 30 });
    const auto valueOnTrack = red800.overlaidWith (red50.withAlpha (static_cast<juce::uint8> (0xB2)));
    // The track is inset by 8 px at either end, and y 15 is the middle of a 30 px control. For the
    // 480 px slider, 0.25 becomes 8 + 464 * 0.25 = 124.
    const auto at = [] (int width, double proportion) { return juce::Point<int> (8 + juce::roundToInt ((width - 16) * proportion), 15); };

    struct Sample { double proportion; bool value; };
    struct Case { const char* name; float percent; std::vector<Sample> samples; };
    // At 0 % the left half is filled and at 100 % the right half. At 50 % a narrow mark remains in
    // the centre: 0.5 is lit, while 0.53, about 14 px to the right, is already bare.
    const Case cases[] = { { "focus_min", 0.0f, { { 0.02, true }, { 0.25, true }, { 0.75, false } } },
                           { "focus_centre", 50.0f, { { 0.5, true }, { 0.25, false }, { 0.53, false }, { 0.75, false } } },
                           { "focus_max", 100.0f, { { 0.25, false }, { 0.75, true }, { 0.98, true } } } };
    for (const auto& c : cases)
    {
        h.registry.setValue (ParamIDs::focus, c.percent);
        const auto image = h.snapshot (focus);
        EXPECT_TRUE (Snapshot::write (image, c.name));
        for (const auto& s : c.samples)
            expectPixel (image, at (480, s.proportion), s.value ? valueOnTrack : red800, (std::string (c.name) + (s.value ? ": value bar" : ": bare track")).c_str());
        expectPixel (image, { 240, 3 }, panel, (std::string (c.name) + ": above the track").c_str());
    }

    // The gain parameter is not set in this test, so this shows its default of 0 dB, which sits in
    // the middle of the range.
    const auto image = h.snapshot (gain);
    EXPECT_TRUE (Snapshot::write (image, "in_slider_default"));
    expectPixel (image, at (132, 0.25), valueOnTrack, "0 dB fills the left half");
    expectPixel (image, at (132, 0.75), red800, "and leaves the right half bare");
}

// Checks texts by counting pixels near their colour rather than by comparing glyphs, so small
// differences in font rendering do not matter.
TEST (Rendering, LabelsDrawTheirTexts)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    // The label listens through the knob's emitter. Being declared after the knob, it is destroyed
    // before it.
    corvane::SliderAttachedLabel valueLabel (knob.getEmitter());
    h.place (valueLabel, { 17, 497, 158, 20 });
    corvane::ParameterLabel outputMax (h.registry, ParamIDs::ceiling);
    h.place (outputMax, { 405, 318, 110, 24 });
    corvane::StaticLabel caption;
    caption.setText ("OUT MAX", juce::dontSendNotification);
    h.place (caption, { 520, 318, 100, 24 });

    // Has to be taken before the enter event below, because that event replaces the caption by the
    // value.
    const auto captionImage = h.snapshot (valueLabel);
    // A made-up event sent straight to the knob: the label is expected to switch although no real
    // pointer moves.
    knob.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &knob, &knob,
                                       juce::Time(), {}, juce::Time(), 0, false));
    const auto hoverImage = h.snapshot (valueLabel);
    EXPECT_TRUE (Snapshot::write (captionImage, "knob_label_caption"));
    EXPECT_TRUE (Snapshot::write (hoverImage, "knob_label_hovered"));
    EXPECT_GT (Snapshot::countNear (captionImage, red50, 30, captionImage.getBounds()), 15) << "\"PUSH\" in the label colour";
    EXPECT_GT (Snapshot::countNear (hoverImage, red50, 30, hoverImage.getBounds()), 8) << "\"0%\" in the label colour";
    // This strip lies 11 to 21 px left of the label's middle at x 79. The wide caption reaches
    // into it and the short value does not, which proves that the two pictures hold different
    // texts.
    EXPECT_GT (Snapshot::countNear (captionImage, red50, 30, { 58, 0, 10, 20 }), 0) << "\"PUSH\" is wider than \"0%\"";
    EXPECT_EQ (Snapshot::countNear (hoverImage, red50, 30, { 58, 0, 10, 20 }), 0);

    const auto readout = h.snapshot (outputMax);
    EXPECT_TRUE (Snapshot::write (readout, "output_max"));
    // The area is drawn in from the edges to keep the pill's outline out of the count.
    EXPECT_GT (Snapshot::countNear (readout, red900, 30, { 10, 4, 90, 16 }), 15) << "\"-0.1 dB\" in the read-out text colour";
    // The outline is red50 at about 90 % (0xE6) over the panel. Two rows of 70 pixels make 140
    // candidates, of which more than 40 have to match, so a softened line still passes.
    EXPECT_GT (Snapshot::countNear (readout, panel.overlaidWith (red50.withAlpha (static_cast<juce::uint8> (0xE6))), 40, { 20, 0, 70, 2 }), 40)
        << "the pill's outline along the top";
    expectPixel (readout, { 55, 6 }, panel, "transparent fill inside the pill");

    valueLabel.setEnabled (false);
    const auto disabledLabel = h.snapshot (valueLabel);
    // Both counts are needed: this one rules out text at full strength, the next one rules out
    // that the text vanished altogether.
    EXPECT_EQ (Snapshot::countNear (disabledLabel, red50, 30, disabledLabel.getBounds()), 0) << "disabled: no text at full alpha";
    EXPECT_GT (Snapshot::countNear (disabledLabel, Snapshot::over (panel, red50.withAlpha (static_cast<juce::uint8> (0x80))), 30,
                                    disabledLabel.getBounds()), 5) << "disabled: text at alpha 0x80";

    const auto captionLabel = h.snapshot (caption);
    EXPECT_TRUE (Snapshot::write (captionLabel, "static_caption"));
    EXPECT_GT (Snapshot::countNear (captionLabel, juce::Colour (0xFFFECACA), 30, captionLabel.getBounds()), 15) << "\"OUT MAX\"";
}

// Takes one picture for each selection and looks at all three segments in each, so a pill left
// behind on an old segment is noticed too.
TEST (Rendering, SegmentedChoiceShowsEachSelection)
{
    EditorHarness h;
    corvane::SegmentedChoice choice (h.registry, ParamIDs::harmonicsType);
    h.place (choice, { 220, 524, 160, 28 });
    // The 1.5 px are taken off the width before it is divided: s is about 52.83, which puts the
    // segments' left edges at 0, 53 and 106.
    const float s = (160.0f - 1.5f) / 3.0f;
    for (int selected = 0; selected < 3; ++selected)
    {
        h.registry.setValue (ParamIDs::harmonicsType, static_cast<float> (selected));
        const auto image = h.snapshot (choice);
        const auto name = "harmonics_type_" + juce::String (selected);
        EXPECT_TRUE (Snapshot::write (image, name));
        for (int segment = 0; segment < 3; ++segment)
        {
            const auto left = juce::roundToInt (s * static_cast<float> (segment));
            expectPixel (image, { left + 9, 6 }, segment == selected ? red900 : panel,
                         (name + (segment == selected ? ": selected pill" : ": unselected segment")).toRawUTF8());
            // The names keep the same light colour whether selected or not, so the same count
            // applies to each segment.
            EXPECT_GT (Snapshot::countNear (image, red50, 40, { left + 4, 6, juce::roundToInt (s) - 8, 16 }), 10)
                << name << ": the name of choice " << segment;
        }
    }
}

// The parameter is left at its default, for which the second segment is selected; hence the sample
// at 53 + 9 = 62.
TEST (Rendering, DisabledReadoutAndChoiceDrawAtHalfOpacity)
{
    EditorHarness h;
    corvane::SegmentedChoice choice (h.registry, ParamIDs::harmonicsType);
    h.place (choice, { 220, 524, 160, 28 });
    corvane::ParameterLabel outputMax (h.registry, ParamIDs::ceiling);
    h.place (outputMax, { 405, 318, 110, 24 });
    choice.setEnabled (false);
    outputMax.setEnabled (false);

    const auto selector = h.snapshot (choice);
    EXPECT_TRUE (Snapshot::write (selector, "harmonics_type_disabled"));
    const auto left = juce::roundToInt ((160.0f - 1.5f) / 3.0f);
    expectPixel (selector, { left + 9, 6 }, Snapshot::over (panel, red900.withAlpha (0.5f)), "selected pill at half alpha");

    const auto readout = h.snapshot (outputMax);
    EXPECT_TRUE (Snapshot::write (readout, "output_max_disabled"));
    // With tolerance 20, text blended halfway into the panel no longer counts as red900, so a
    // match would mean that disabling did not fade it.
    EXPECT_EQ (Snapshot::countNear (readout, red900, 20, readout.getBounds()), 0) << "no text at full strength";
    EXPECT_GT (Snapshot::countNear (readout, Snapshot::over (panel, red900.withAlpha (0.5f)), 20, readout.getBounds()), 5) << "text at half alpha";
}

TEST (Rendering, ToggleButtonsOnOffAndPressed)
{
    EditorHarness h;
    corvane::TextToggleButton bypass (h.registry, ParamIDs::power, "BYPASS");
    h.place (bypass, { 255, 564, 90, 32 });
    corvane::HelpToggleButton help (h.registry, ParamIDs::help);
    h.place (help, { 520, 8, 32, 32 });

    struct Case { const char* name; float power; juce::Button::ButtonState state; juce::Colour fill; };
    // The button works the other way round from its parameter: power 1 means running and leaves it
    // unfilled, power 0 fills it. The pressed case keeps power at 1, so its fill comes from the
    // button state alone.
    const Case cases[] = { { "bypass_running", 1.0f, juce::Button::buttonNormal, panel },
                           { "bypass_bypassed", 0.0f, juce::Button::buttonNormal, red700 },
                           { "bypass_pressed", 1.0f, juce::Button::buttonDown, red700.brighter (0.05f) } };
    for (const auto& c : cases)
    {
        h.registry.setValue (ParamIDs::power, c.power);
        // Sets the look without a click, so the parameter keeps the value given just above.
        bypass.setState (c.state);
        const auto image = h.snapshot (bypass);
        EXPECT_TRUE (Snapshot::write (image, c.name));
        expectPixel (image, { 14, 11 }, c.fill, c.name);
        EXPECT_GT (Snapshot::countNear (image, red50, 40, { 20, 8, 50, 16 }), 15) << c.name << ": the caption";
    }
    // The last case left the button pressed, and the outline has to be seen on an unfilled button.
    bypass.setState (juce::Button::buttonNormal);
    h.registry.setValue (ParamIDs::power, 1.0f);
    EXPECT_GT (Snapshot::countNear (h.snapshot (bypass), red700, 40, { 5, 4, 80, 2 }), 30) << "running: a thin outline";

    struct HelpCase { const char* name; float on; juce::Button::ButtonState state; juce::Colour circle; };
    // Hovering is tried with the parameter off and the on state without hovering, so each colour
    // has a single cause.
    const HelpCase helpCases[] = { { "help_off", 0.0f, juce::Button::buttonNormal, panel },
                                   { "help_hover", 0.0f, juce::Button::buttonOver, red500 },
                                   { "help_on", 1.0f, juce::Button::buttonNormal, red800 } };
    for (const auto& c : helpCases)
    {
        h.registry.setValue (ParamIDs::help, c.on);
        help.setState (c.state);
        const auto image = h.snapshot (help);
        EXPECT_TRUE (Snapshot::write (image, c.name));
        // Left of the area from x 11 to 20 in which the question mark is counted next.
        expectPixel (image, { 6, 16 }, c.circle, c.name);
        EXPECT_GT (Snapshot::countNear (image, red50, 40, { 11, 8, 10, 16 }), 12) << c.name << ": the question mark";
    }
}

// Moves the real pointer, so hovering is found by the window's own mouse handling instead of a
// state set by hand.
TEST (Rendering, HoverStatesUnderARealPointer)
{
    EditorHarness h (EditorHarness::hoverScreenPosition);
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    corvane::HorizontalSlider gain (h.registry, ParamIDs::inputGain, "IN");
    h.place (gain, { 68, 565, 132, 30 });
    corvane::ParameterLabel outputMax (h.registry, ParamIDs::ceiling);
    h.place (outputMax, { 405, 318, 110, 24 });
    const float arcRadius = 64.0f - 0.06f * 128.0f * 0.5f;
    // 3.5 px outside the 64 px disc at three o'clock, where the hover ring shows over the panel.
    const auto ringAt = onKnob (64.0f + 3.5f, 0.5f * juce::MathConstants<float>::pi);
    // The brightening applies to the translucent stroke before it is laid over the body, and the
    // order matters for the resulting colour.
    const auto brightArc = red500.overlaidWith (red50.withAlpha (static_cast<juce::uint8> (0xB2)).brighter (0.3f));
    const auto hoverRing = Snapshot::over (panel, juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x12)));

    h.pointAt (knob, { 79, 79 });
    const auto hovered = h.snapshot (knob);
    EXPECT_TRUE (Snapshot::write (hovered, "knob_hovered"));
    EXPECT_TRUE (knob.isMouseOver());
    expectPixel (hovered, onKnob (arcRadius, juce::MathConstants<float>::pi), brightArc, "hovered: the arc brightens");
    expectPixel (hovered, ringAt, hoverRing, "hovered: the dark ring around the knob", 10);

    knob.setEnabled (false);
    // The pointer is put on the knob again, so the missing highlight has to come from the disabled
    // state and not from a pointer that went elsewhere.
    h.pointAt (knob, { 79, 79 });
    const auto disabled = h.snapshot (knob);
    expectPixel (disabled, onKnob (arcRadius, juce::MathConstants<float>::pi), panel.interpolatedWith (arcOnBody, 0.5f),
                 "disabled: no brightened arc, half opacity", 8);

    h.pointAt (gain, { 66, 15 });
    const auto bar = h.snapshot (gain);
    EXPECT_TRUE (Snapshot::write (bar, "in_slider_hovered"));
    // Sampled 7 px above the middle of the bar, where the highlight, black at about 10 % (0x1A),
    // lies directly on the panel.
    expectPixel (bar, { 66, 8 }, Snapshot::over (panel, juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x1A))), "bar highlight line");

    h.pointAt (outputMax, { 55, 12 });
    const auto readout = h.snapshot (outputMax);
    EXPECT_TRUE (Snapshot::write (readout, "output_max_hovered"));
    // The same point is plain panel in LabelsDrawTheirTexts, where nothing hovers; here a white
    // glaze of about 12 % lies over it.
    expectPixel (readout, { 55, 6 }, Snapshot::over (panel, juce::Colour (0x20FFFFFF)), "read-out hover glaze");
    // The pointer is shared by the whole process, so it is moved away before another test takes
    // its pictures.
    EditorHarness::parkPointer();
}

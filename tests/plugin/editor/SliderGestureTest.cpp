/*
 * Drives rotary knobs and the horizontal FOCUS bar with synthetic mouse and key input, then checks
 * the parameter registry, the gestures reported to the host and the attached label's text. A test
 * builds an EditorHarness first, since the sliders bind to its registry by parameter ID, then
 * places a control and sends it events through a MouseGesture. Expected values follow from the
 * drag extents: 250 px for a knob, 400 px with a factor of 2.5 for vertical moves on the bar, and
 * ten times as far under Ctrl or Command.
 */
#include <gtest/gtest.h>
#include "EditorHarness.h"
#include "corvane_framework/widgets/HorizontalSlider.h"
#include "corvane_framework/widgets/RotarySlider.h"
#include "corvane_framework/widgets/SliderAttachedLabel.h"
#include "plugin/ParamIDs.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseGesture.h"

using plumora::test::MouseGesture;
using Mods = juce::ModifierKeys;

namespace
{
// The middle of the 158 x 158 bounds given to the knobs below, in the knob's own coordinates; if
// those bounds change, this must change with them.
const juce::Point<float> knobCentre { 79.0f, 79.0f };

/** The FOCUS bar as the editor sets it up. */
struct FocusBar
{
    explicit FocusBar (EditorHarness& h) : bar (h.registry, ParamIDs::focus, "FOCUS")
    {
        h.place (bar, { 60, 256, 480, 30 });
        bar.setBipolar (true);
        bar.setJumpToClick (true);
        bar.setAbsoluteHorizontalDrag (true);
        bar.setVerticalDragsAllowed (true);
        bar.setVerticalDragFactor (2.5f);
        bar.setMouseDragSensitivity (400);
    }
    /** The pixel x of a proportion along the track. */
    float xAt (double proportion) const
    {
        // Taking both ends from the bar itself avoids assuming that the track fills the whole 480
        // px component.
        const auto x0 = bar.getPositionOfValue (bar.getMinimum()), x1 = bar.getPositionOfValue (bar.getMaximum());
        return x0 + static_cast<float> (proportion) * (x1 - x0);
    }
    corvane::HorizontalSlider bar;
};
} // namespace

TEST (SliderGestures, KnobFullDragExtents)
{
    // move is an offset from the press point, and y grows downwards, so a negative y is a drag up.
    // The axes are summed: 50 px right and 50 px up make 100 of 250 px, or 40%. Ctrl stretches the
    // extent to 2500 px.
    struct Case { const char* what; Mods mods; juce::Point<float> move; float expectedPercent; };
    const Case cases[] = { { "250 px up covers the range", {}, { 0, -250 }, 100.0f },
                           { "250 px right covers the range", {}, { 250, 0 }, 100.0f },
                           { "up and right add", {}, { 50, -50 }, 40.0f },
                           { "down from the minimum holds it", {}, { 0, 100 }, 0.0f },
                           { "Ctrl: 250 px is a tenth", Mods::ctrlModifier, { 0, -250 }, 10.0f },
                           { "Ctrl: 2500 px covers the range", Mods::ctrlModifier, { 0, -2500 }, 100.0f },
                           { "Command: 1250 px is half", Mods::commandModifier, { 1250, 0 }, 50.0f } };
    for (const auto& c : cases)
    {
        // A new harness per case puts the parameter back at its default of 0, so no case starts
        // from the result of another.
        EditorHarness h;
        corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
        h.place (knob, { 17, 349, 158, 158 });
        EditorHarness::applyEditorDragSetup (knob);
        MouseGesture gesture (knob);
        gesture.press (knobCentre, c.mods);
        gesture.drag (knobCentre + c.move, c.mods);
        gesture.release (c.mods);
        EXPECT_NEAR (h.registry.getValue (ParamIDs::push), c.expectedPercent, 0.051f) << c.what;
        EXPECT_EQ (knob.getMouseDragSensitivity(), 250) << c.what << ": the release restores the normal extent";
    }
}

// Distances count from where the modifier changed, not from the press: 100 px up give 40%, the
// next 100 px under Ctrl add 100 / 2500 = 4%, and the last 50 px without it add 50 / 250 = 20%,
// which makes 64%.
TEST (SliderGestures, KnobSwitchesToFineDragMidGestureWithoutAJump)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    EditorHarness::applyEditorDragSetup (knob);
    plumora::test::HostRecorder host (h.processor);
    MouseGesture gesture (knob);

    gesture.press (knobCentre);
    gesture.drag (knobCentre + juce::Point<float> (0, -100));
    EXPECT_NEAR (knob.getValue(), 40.0, 0.051);
    // The pointer stays put while the modifier changes. Measuring the whole drag anew with the
    // long extent would drop the value from 40% to 4%, and this step would show it.
    gesture.drag (knobCentre + juce::Point<float> (0, -100), Mods::ctrlModifier);
    EXPECT_NEAR (knob.getValue(), 40.0, 0.051) << "pressing Ctrl keeps the current value";
    gesture.drag (knobCentre + juce::Point<float> (0, -200), Mods::ctrlModifier);
    EXPECT_NEAR (knob.getValue(), 44.0, 0.051) << "then 100 px are a tenth of 40%";
    gesture.drag (knobCentre + juce::Point<float> (0, -200));
    gesture.drag (knobCentre + juce::Point<float> (0, -250));
    EXPECT_NEAR (knob.getValue(), 64.0, 0.051) << "releasing Ctrl returns to 250 px for the range";
    gesture.release();

    // Three begins and three ends match the three stretches of the drag: normal, fine, normal. A
    // modifier change therefore closes one host gesture and opens the next.
    const auto seq = host.sequence (h.hostIndex (ParamIDs::push));
    EXPECT_EQ (std::count (seq.begin(), seq.end(), 'b'), 3) << seq;
    EXPECT_EQ (std::count (seq.begin(), seq.end(), 'e'), 3) << seq;
    EXPECT_EQ (seq.front(), 'b');
    EXPECT_EQ (seq.back(), 'e');
}

TEST (SliderGestures, FocusBarJumpDeadZoneAndVerticalDrag)
{
    // Horizontal moves are given as fractions of the track, vertical ones in pixels.
    struct Step { double dxTrack; float dyPx; Mods mods; };
    // Steps are offsets from the press point, not from the step before. In the Command case the
    // first 4 px up add 4 * 2.5 / 400 = 2.5%; the further 40 px count a tenth and add another
    // 2.5%, so 50% becomes 55%.
    struct Case { const char* what; double pressAt; std::vector<Step> steps; float expectedPercent; };
    // The first move past the dead zone fixes the axis: after a sideways move of 0.01 of the
    // track, 100 px up no longer count and the value stays at 51%. A drag of 400 px up would add
    // 250%, so it is held at 100%.
    const Case cases[] = {
        { "a click at a quarter of the track jumps there", 0.25, {}, 25.0f },
        { "2 px after the press change nothing", 0.5, { { 0.0, -2.0f, {} } }, 50.0f },
        { "40 px up add 0.25 (extent 400, factor 2.5)", 0.5, { { 0.0, -40.0f, {} } }, 75.0f },
        { "with Command held 40 px up add 0.025", 0.5, { { 0.0, -4.0f, {} }, { 0.0, -44.0f, Mods::commandModifier } }, 55.0f },
        { "a horizontal drag follows the pointer", 0.5, { { 0.2, 0.0f, {} } }, 70.0f },
        { "the first 3 px decide: horizontal stays horizontal", 0.5, { { 0.01, 0.0f, {} }, { 0.01, -100.0f, {} } }, 51.0f },
        { "dragging past the end holds the maximum", 0.5, { { 0.0, -400.0f, {} } }, 100.0f },
    };
    for (const auto& c : cases)
    {
        EditorHarness h;
        FocusBar focus (h);
        const juce::Point<float> start { focus.xAt (c.pressAt), 15.0f };
        MouseGesture gesture (focus.bar);
        gesture.press (start);
        for (const auto& s : c.steps)
            gesture.drag ({ focus.xAt (c.pressAt + s.dxTrack), start.y + s.dyPx }, s.mods);
        gesture.release();
        EXPECT_NEAR (h.registry.getValue (ParamIDs::focus), c.expectedPercent, 0.051f) << c.what;
    }
}

// Calls keyPressed directly, so no window or focus is needed. The second identical press tells a
// toggle from a latch; for a key that must be refused, both checks expect the normal face.
TEST (SliderGestures, PKeyTogglesTheAlternateFaceOnlyOnTheFocusedPushKnob)
{
    struct Case { const char* what; bool switchEnabled; juce::KeyPress key; bool toggles; };
    const Case cases[] = { { "P", true, juce::KeyPress ('p', {}, 'P'), true },
                           { "p", true, juce::KeyPress ('p', {}, 'p'), true },
                           { "key code only", true, juce::KeyPress ('P', {}, 0), true },
                           { "Ctrl+P", true, juce::KeyPress ('p', Mods::ctrlModifier, 'p'), false },
                           { "Alt+P", true, juce::KeyPress ('p', Mods::altModifier, 'p'), false },
                           { "Command+P", true, juce::KeyPress ('p', Mods::commandModifier, 'p'), false },
                           { "another letter", true, juce::KeyPress ('o', {}, 'o'), false },
                           { "a knob without the switch", false, juce::KeyPress ('p', {}, 'p'), false } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
        h.place (knob, { 17, 349, 158, 158 });
        knob.setKeyboardFaceSwitchEnabled (c.switchEnabled);
        EXPECT_EQ (knob.getWantsKeyboardFocus(), c.switchEnabled) << c.what;
        knob.keyPressed (c.key);
        EXPECT_EQ (knob.isAlternateFaceShown(), c.toggles) << c.what;
        knob.keyPressed (c.key);
        EXPECT_FALSE (knob.isAlternateFaceShown()) << c.what << ": a second press switches back";
    }
}

TEST (SliderGestures, PressingThePushKnobTakesTheKeyboardFocus)
{
    EditorHarness h;
    corvane::RotarySlider push (h.registry, ParamIDs::push, "PUSH");
    corvane::RotarySlider harmonics (h.registry, ParamIDs::harmonics, "HARMONICS");
    h.place (push, { 17, 349, 158, 158 });
    h.place (harmonics, { 221, 349, 158, 158 });
    push.setKeyboardFaceSwitchEnabled (true);

    // HARMONICS is clicked first, before a click has given PUSH the focus. The same local point
    // fits both knobs because they are equally large.
    MouseGesture (harmonics).clickSeries (knobCentre, 1);
    EXPECT_FALSE (harmonics.hasKeyboardFocus (false)) << "knobs without the switch never take the focus";
    MouseGesture (push).clickSeries (knobCentre, 1);
    EXPECT_TRUE (push.hasKeyboardFocus (false));
    EXPECT_TRUE (push.keyPressed (juce::KeyPress ('p', {}, 'p')));
    EXPECT_TRUE (push.isAlternateFaceShown());
    EXPECT_FALSE (harmonics.isAlternateFaceShown());
}

TEST (SliderGestures, LabelShowsCaptionUntilHoverAndRevertsWithinTheDelay)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    corvane::SliderAttachedLabel label (knob.getEmitter());
    h.place (label, { 17, 497, 158, 20 });
    EXPECT_EQ (label.getText(), "PUSH");

    h.registry.setValue (ParamIDs::push, 30.0f);
    EXPECT_EQ (label.getText(), "PUSH") << "a change while the pointer is away leaves the caption";

    MouseGesture pointer (knob);
    pointer.enter (knobCentre);
    EXPECT_EQ (label.getText(), "30%") << "entering shows the value text at once";
    h.registry.setValue (ParamIDs::push, 31.0f);
    EXPECT_EQ (label.getText(), "31%") << "changes show at once while hovered";

    pointer.exit();
    // The value text must still be there right after the exit: the caption is put back by a timer,
    // which gets its turn once messages are pumped.
    EXPECT_EQ (label.getText(), "31%");
    ASSERT_TRUE (plumora::test::pumpMessagesPastTimer (500));
    EXPECT_EQ (label.getText(), "PUSH") << "the caption returns within 500 ms";
}

TEST (SliderGestures, DisabledSlidersIgnoreGestures)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    FocusBar focus (h);
    corvane::SliderAttachedLabel label (knob.getEmitter());
    knob.setEnabled (false);
    focus.bar.setEnabled (false);

    MouseGesture knobGesture (knob);
    knobGesture.enter (knobCentre);
    knobGesture.press (knobCentre);
    knobGesture.drag (knobCentre + juce::Point<float> (0, -100));
    knobGesture.release();
    // On an enabled bar this press would jump to 90%, so an unchanged 50% shows that the press
    // itself was refused and not just the drag.
    MouseGesture barGesture (focus.bar);
    barGesture.press ({ focus.xAt (0.9), 15 });
    barGesture.drag ({ focus.xAt (0.9), -30 });
    barGesture.release();

    EXPECT_EQ (h.registry.getValue (ParamIDs::push), 0.0f);
    EXPECT_EQ (h.registry.getValue (ParamIDs::focus), 50.0f);
    EXPECT_EQ (label.getText(), "PUSH") << "a disabled knob takes no hover";
    EXPECT_NEAR (knob.getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (focus.bar.getAlpha(), 0.5f, 0.01f);
    knob.setEnabled (true);
    EXPECT_NEAR (knob.getAlpha(), 1.0f, 0.01f);
}

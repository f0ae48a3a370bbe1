/*
 * Drives a parameter read-out and a segmented choice with simulated mouse gestures and typed text,
 * and compares the value in the parameter registry and the sequence the host recorded with what is
 * expected. The tests that change a value case by case build a fresh EditorHarness and widget each
 * time, so no case inherits another's value or host record. Results that arrive through a timer or
 * a posted message need the message loop to run before they are checked. Two tests change a
 * parameter from an audio thread instead and expect the widget to follow.
 */
#include <gtest/gtest.h>
#include "EditorHarness.h"
#include "corvane_framework/widgets/ParameterLabel.h"
#include "corvane_framework/widgets/SegmentedChoice.h"
#include "plugin/ParamIDs.h"
#include "support/AudioThread.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseGesture.h"

using plumora::test::HostRecorder;
using plumora::test::MouseGesture;
using Mods = juce::ModifierKeys;

namespace
{
// Half of the 110 x 24 size that the labels in these tests are placed with.
const juce::Point<float> labelCentre { 55.0f, 12.0f };

/** OUTPUT MAX as the editor places it, with a host listening. */
struct OutputMax
{
    // Keeps a reference to the harness, which must therefore be declared first and outlive this
    // struct. h is the first member because the other initialisers read it.
    explicit OutputMax (EditorHarness& harness)
        : h (harness), label (h.registry, ParamIDs::ceiling), host (h.processor), index (h.hostIndex (ParamIDs::ceiling))
    {
        h.place (label, { 405, 318, 110, 24 });
    }
    EditorHarness& h;
    corvane::ParameterLabel label;
    HostRecorder host;
    int index;
};
} // namespace

TEST (ParameterLabel, DragChangesTheValueInOneGesture)
{
    struct Case { const char* what; float startDb; float upPx; Mods mods; float expectedDb; const char* hostSeq; };
    // The range of -60 to 0 dB spans 200 px, so 1 px is 0.3 dB: 3 px give 0.9 dB, and -60 becomes
    // -59.1. With Ctrl or Command the step is a tenth, so 200 px give 6 dB, and -30 becomes -24.
    // Results past an end are clamped: 400 px up from -30 would reach +90 dB and stays at 0.
    const Case cases[] = { { "2 px do nothing", -60.0f, 2.0f, {}, -60.0f, "" },
                           { "3 px start a gesture", -60.0f, 3.0f, {}, -59.1f, "bce" },
                           { "200 px up from the minimum reach the maximum", -60.0f, 200.0f, {}, 0.0f, "bce" },
                           { "with Ctrl 200 px move a tenth", -60.0f, 200.0f, Mods::ctrlModifier, -54.0f, "bce" },
                           { "with Command 200 px move a tenth", -30.0f, 200.0f, Mods::commandModifier, -24.0f, "bce" },
                           { "200 px down from the default reach the minimum", -0.1f, -200.0f, {}, -60.0f, "bce" },
                           { "past the top the value holds", -30.0f, 400.0f, {}, 0.0f, "bce" } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        OutputMax out (h);
        h.registry.setValue (ParamIDs::ceiling, c.startDb);
        // Drops anything the set-up call sent, so that the sequence holds only the gesture.
        out.host.clear();
        int dragCalls = 0;
        out.label.onDrag = [&] { ++dragCalls; };

        MouseGesture gesture (out.label);
        gesture.press (labelCentre);
        // y grows downwards, so a positive upPx is subtracted to move up, and a negative one moves
        // down.
        gesture.drag (labelCentre - juce::Point<float> (0, c.upPx), c.mods);
        gesture.release();
        EXPECT_NEAR (h.registry.getValue (ParamIDs::ceiling), c.expectedDb, 0.051f) << c.what;
        EXPECT_EQ (out.host.sequence (out.index), c.hostSeq) << c.what;
        EXPECT_EQ (dragCalls, std::string (c.hostSeq).empty() ? 0 : 1) << c.what;
    }
}

TEST (ParameterLabel, DoubleClickResetsAfter50msAndTextEntryOpensOtherwise)
{
    struct Case { const char* what; int clicks; Mods mods; bool resets; bool opensField; };
    // The start value of -12 dB differs from the default of -0.1 dB, so a reset cannot go
    // unnoticed. The triple-click row also shows that the reset a double-click brings does not
    // happen when a third click follows.
    const Case cases[] = { { "double-click resets to the default", 2, {}, true, false },
                           { "triple-click opens the text field", 3, {}, false, true },
                           { "Shift-double-click opens the field and keeps the value", 2, Mods::shiftModifier, false, true },
                           { "Ctrl-double-click does nothing", 2, Mods::ctrlModifier, false, false },
                           { "a single click does nothing", 1, {}, false, false } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        OutputMax out (h);
        h.registry.setValue (ParamIDs::ceiling, -12.0f);
        out.host.clear();

        MouseGesture (out.label).clickSeries (labelCentre, c.clicks, c.mods);
        EXPECT_NEAR (h.registry.getValue (ParamIDs::ceiling), -12.0f, 1.0e-4f) << c.what << ": nothing changes at the release";
        // Looked at before the message loop runs: other test programs on the same display may take
        // the keyboard focus, which closes an open field.
        EXPECT_EQ (out.label.isBeingEdited(), c.opensField) << c.what;
        // A reset due 50 ms after the release has fired once a 50 ms timer started now has.
        ASSERT_TRUE (plumora::test::pumpMessagesPastTimer (50)) << c.what;
        EXPECT_NEAR (h.registry.getValue (ParamIDs::ceiling), c.resets ? -0.1f : -12.0f, 1.0e-4f) << c.what;
        EXPECT_EQ (out.host.sequence (out.index), c.resets ? "bce" : "") << c.what;
    }
}

TEST (ParameterLabel, ResetAtTheDefaultSendsNothing)
{
    EditorHarness h;
    OutputMax out (h);
    MouseGesture (out.label).clickSeries (labelCentre, 2);
    // Without waiting past the timer, the empty sequence could hold merely because the reset was
    // not due yet.
    ASSERT_TRUE (plumora::test::pumpMessagesPastTimer (50));
    EXPECT_EQ (out.host.sequence (out.index), "") << "no empty host gesture";
}

TEST (ParameterLabel, TypedTextGoesThroughTheParser)
{
    struct Case { const char* what; const char* typed; float expectedDb; const char* shown; };
    const Case cases[] = { { "letters restore the old text", "abc", -12.0f, "-12.0 dB" },
                           { "empty text restores it", "   ", -12.0f, "-12.0 dB" },
                           { "a number sets the value", "-3.5", -3.5f, "-3.5 dB" },
                           { "a number with its unit", " -6 dB ", -6.0f, "-6.0 dB" },
                           { "beyond the range is clamped", "12", 0.0f, "0.0 dB" } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        OutputMax out (h);
        h.registry.setValue (ParamIDs::ceiling, -12.0f);
        // The new value reaches the label's text through the message loop. It must be there before
        // typing starts, since the first two cases expect the old text back.
        plumora::test::pumpMessagesUntil ([&] { return out.label.getText() == "-12.0 dB"; });
        ASSERT_EQ (out.label.getText(), "-12.0 dB");
        out.label.showEditor();
        ASSERT_NE (out.label.getCurrentTextEditor(), nullptr);
        out.label.getCurrentTextEditor()->setText (c.typed);
        // false commits what was typed; true would discard the edit.
        out.label.hideEditor (false);
        ASSERT_TRUE (plumora::test::deliverPostedMessages());
        EXPECT_NEAR (h.registry.getValue (ParamIDs::ceiling), c.expectedDb, 1.0e-4f) << c.what;
        // The text is checked besides the value because the label rewrites it: "-3.5" is shown as
        // "-3.5 dB", and "12", above the 0 dB maximum, as "0.0 dB".
        EXPECT_EQ (out.label.getText(), c.shown) << c.what;
    }
}

TEST (ParameterLabel, FollowsHostChangesAndAnEmptyIdIsAPassiveReadout)
{
    EditorHarness h;
    OutputMax out (h);
    {
        plumora::test::AudioThread audio (h.processor);
        auto* param = h.registry.getParam (ParamIDs::ceiling);
        // setValueNotifyingHost expects a value from 0 to 1, hence the conversion. The change is
        // made on the audio thread, and the text is then waited for on the message loop.
        audio.runAndWait ([param] { param->setValueNotifyingHost (param->convertTo0to1 (-24.0f)); });
    }
    plumora::test::pumpMessagesUntil ([&] { return out.label.getText() == "-24.0 dB"; });
    EXPECT_EQ (out.label.getText(), "-24.0 dB");

    // An empty id leaves the label without a parameter. On a bound label the 50 px drag would be
    // worth 15 dB and the triple-click would open the field; here the text stays and no parameter
    // id is attached.
    corvane::ParameterLabel readout (h.registry, "");
    h.place (readout, { 85, 318, 110, 24 });
    readout.setText ("-2.4 dB", juce::dontSendNotification);
    MouseGesture gesture (readout);
    gesture.press (labelCentre);
    gesture.drag (labelCentre - juce::Point<float> (0, 50));
    gesture.release();
    MouseGesture (readout).clickSeries (labelCentre, 3);
    EXPECT_EQ (readout.getText(), "-2.4 dB");
    EXPECT_FALSE (readout.isBeingEdited());
    EXPECT_TRUE (readout.getProperties()[corvane::ParameterManager::COMPONENT_PARAM_ID].isVoid());
}

TEST (ParameterLabel, DisabledLabelIgnoresGestures)
{
    EditorHarness h;
    OutputMax out (h);
    out.label.setEnabled (false);
    MouseGesture gesture (out.label);
    gesture.press (labelCentre);
    gesture.drag (labelCentre - juce::Point<float> (0, 100));
    gesture.release();
    MouseGesture (out.label).clickSeries (labelCentre, 3);
    ASSERT_TRUE (plumora::test::pumpMessagesPastTimer (50));
    EXPECT_EQ (out.host.sequence (out.index), "");
    EXPECT_FALSE (out.label.isBeingEdited());
}

TEST (SegmentedChoice, ClickingASegmentSelectsItOnce)
{
    struct Case { const char* what; float x; int before; int expected; const char* hostSeq; };
    // Three segments share 160 px, about 53.3 px each: x = 150 falls in segment 2, 0.5 in segment
    // 0 and 80 in segment 1, while 170 is past the right edge.
    const Case cases[] = { { "the right third selects the third choice", 150.0f, 1, 2, "bce" },
                           { "the left edge selects the first", 0.5f, 1, 0, "bce" },
                           { "clicking the selected segment sends nothing", 80.0f, 1, 1, "" },
                           { "outside the bounds nothing", 170.0f, 1, 1, "" } };
    for (const auto& c : cases)
    {
        EditorHarness h;
        corvane::SegmentedChoice choice (h.registry, ParamIDs::harmonicsType);
        h.place (choice, { 220, 524, 160, 28 });
        h.registry.setValue (ParamIDs::harmonicsType, static_cast<float> (c.before));
        // Created after the start value is set, so it records only the click.
        HostRecorder host (h.processor);
        MouseGesture gesture (choice);
        gesture.press ({ c.x, 14.0f });
        gesture.release();
        EXPECT_EQ (static_cast<int> (h.registry.getValue (ParamIDs::harmonicsType)), c.expected) << c.what;
        EXPECT_EQ (host.sequence (h.hostIndex (ParamIDs::harmonicsType)), c.hostSeq) << c.what;
    }
}

TEST (SegmentedChoice, AHostChangeOnTheAudioThreadRepaintsOnTheNextTurn)
{
    struct CountingChoice : corvane::SegmentedChoice
    {
        using corvane::SegmentedChoice::SegmentedChoice;
        void paint (juce::Graphics& g) override { ++paints; corvane::SegmentedChoice::paint (g); }
        int paints = 0;
    };
    EditorHarness h;
    CountingChoice choice (h.registry, ParamIDs::harmonicsType);
    h.place (choice, { 220, 524, 160, 28 });
    plumora::test::AudioThread audio (h.processor);
    // Lets the paints caused by placing the component happen first, so that those counted from 0
    // can be put down to the parameter change.
    plumora::test::pumpMessages (100);
    choice.paints = 0;

    auto* param = h.registry.getParam (ParamIDs::harmonicsType);
    audio.runAndWait ([param] { param->setValueNotifyingHost (1.0f); });
    plumora::test::pumpMessagesUntil ([&] { return choice.paints >= 1; });
    EXPECT_GE (choice.paints, 1);
}

TEST (SegmentedChoice, HoverFollowsThePointerAndDisabledIgnoresClicks)
{
    EditorHarness h;
    corvane::SegmentedChoice choice (h.registry, ParamIDs::harmonicsType);
    h.place (choice, { 220, 524, 160, 28 });
    // The inner edges are at about 53.3 and 106.7, so 60 lies in segment 1. 159 is still inside
    // the 160 px width and 161 is not, which gives -1.
    const std::pair<float, int> hovers[] = { { 10.0f, 0 }, { 60.0f, 1 }, { 159.0f, 2 }, { 161.0f, -1 } };
    for (const auto& [x, segment] : hovers)
    {
        // The event is built by hand and given straight to mouseMove, so the real pointer need not
        // move.
        choice.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 14.0f }, {}, 1.0f, 0, 0, 0, 0,
                                            &choice, &choice, juce::Time(), { x, 14.0f }, juce::Time(), 0, false));
        EXPECT_EQ (choice.getHoverSegment(), segment) << "x = " << x;
    }

    choice.setEnabled (false);
    MouseGesture gesture (choice);
    gesture.press ({ 150.0f, 14.0f });
    gesture.release();
    // A click at x = 150 would select segment 2 if enabled; the value stays at 1, where the
    // parameter started.
    EXPECT_EQ (static_cast<int> (h.registry.getValue (ParamIDs::harmonicsType)), 1);
}

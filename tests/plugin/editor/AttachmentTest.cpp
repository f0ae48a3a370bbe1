/*
 * Checks both directions of the link between a parameter and its control: a parameter change must
 * reach the control, and a user's action must reach the host without an echo. Each test builds an
 * EditorHarness, ties controls or attachments to its registry, and reads back values, texts or the
 * host's recorded events. Changes made on the audio thread show up only once the posted messages
 * are delivered, so the order of change, delivery and check is part of what is tested.
 */
#include <gtest/gtest.h>
#include "EditorHarness.h"
#include "corvane_framework/attachments/ParameterManagerAttachment.h"
#include "corvane_framework/widgets/HelpToggleButton.h"
#include "corvane_framework/widgets/RotarySlider.h"
#include "corvane_framework/widgets/TextToggleButton.h"
#include "plugin/ParamIDs.h"
#include "support/AudioThread.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseGesture.h"

using plumora::test::HostRecorder;

namespace
{
struct ValueCounter : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { ++count; last = s->getValue(); }
    int count = 0;
    double last = 0.0;
};
} // namespace

TEST (Attachments, ChangesFromOtherThreadsAreCoalescedAndMessageThreadChangesAreImmediate)
{
    EditorHarness h;
    std::vector<float> calls;
    // Held by pointer so the test can destroy it while an update is still pending. The setter
    // writes to calls by reference, so calls is declared first and outlives it.
    auto attachment = std::make_unique<corvane::ParameterManagerAttachment> (h.registry, ParamIDs::dimension, [&] (float v) { calls.push_back (v); });
    plumora::test::AudioThread audio (h.processor);
    auto* param = h.registry.getParam (ParamIDs::dimension);
    EXPECT_TRUE (calls.empty()) << "construction does not call the setter";

    h.registry.setValue (ParamIDs::dimension, 25.0f);
    ASSERT_EQ (calls.size(), 1u) << "a change on the message thread reaches the setter at once";
    EXPECT_FLOAT_EQ (calls.back(), 25.0f);

    // The audio thread tells the listeners once more with its next block; that call is not counted below.
    audio.waitForBlocks (2);
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    // Emptied only after the late listener call has been delivered; otherwise that call would be
    // added to the count of the ten changes.
    calls.clear();
    // Normalised values run from 0.1 to 1.0. Only the last may survive the merge, and 1.0 reads as
    // 100 in the parameter's own range.
    audio.runAndWait ([param] { for (int i = 1; i <= 10; ++i) param->setValueNotifyingHost (static_cast<float> (i) * 0.1f); });
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    ASSERT_EQ (calls.size(), 1u) << "ten changes before the message loop runs: one setter call";
    EXPECT_FLOAT_EQ (calls.back(), 100.0f);

    calls.clear();
    audio.runAndWait ([param] { param->setValueNotifyingHost (0.3f); });
    // No messages are delivered between the change and this reset, so the update is still queued
    // when its target goes away.
    attachment.reset();
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_TRUE (calls.empty()) << "a pending update is cancelled with the attachment";
}

TEST (Attachments, UserDragWritesOncePerChangeInOneGestureAndIsNotWrittenBack)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::push, "PUSH");
    h.place (knob, { 17, 349, 158, 158 });
    EditorHarness::applyEditorDragSetup (knob);
    plumora::test::AudioThread audio (h.processor);
    HostRecorder host (h.processor);
    const int push = h.hostIndex (ParamIDs::push);

    plumora::test::MouseGesture gesture (knob);
    gesture.press ({ 79, 79 });
    // The pointer climbs from y = 79 to 29. Each 10 px is 10 / 250 of the range, or 4 %, so five
    // steps add up to 20 %, counted from a knob at 0.
    for (int step = 1; step <= 5; ++step)
        gesture.drag ({ 79, 79.0f - 10.0f * static_cast<float> (step) });
    gesture.release();

    // Let the audio thread hand every change back to the listeners, and the message loop run.
    audio.waitForBlocks (4);
    ASSERT_TRUE (plumora::test::deliverPostedMessages());

    // One letter per host event: b opens the gesture, each c is a value change, e closes it. A
    // write-back during the delivery above would add another c.
    EXPECT_EQ (host.sequence (push), "bccccce") << "five 10 px steps: one write each, inside one gesture";
    EXPECT_NEAR (h.registry.getValue (ParamIDs::push), 20.0f, 1.0e-4f) << "50 px of the 250 px extent, in %";
    EXPECT_NEAR (knob.getValue(), 20.0, 1.0e-4);
}

TEST (Attachments, TenHostChangesInOneTurnGiveOneSliderUpdateWithTheLastValue)
{
    EditorHarness h;
    corvane::RotarySlider knob (h.registry, ParamIDs::harmonics, "HARMONICS");
    h.place (knob, { 221, 349, 158, 158 });
    ValueCounter counter;
    knob.addListener (&counter);
    plumora::test::AudioThread audio (h.processor);
    HostRecorder host (h.processor);
    auto* param = h.registry.getParam (ParamIDs::harmonics);

    // The last value sent is 10 * 0.05 = 0.5, hence the 50 % expected below. An update that kept
    // the first value would show 5 %.
    audio.runAndWait ([param]
    {
        for (int i = 1; i <= 10; ++i)
            param->setValueNotifyingHost (static_cast<float> (i) * 0.05f);
    });
    EXPECT_EQ (counter.count, 0) << "the slider moves on the message thread only";

    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_EQ (counter.count, 1);
    EXPECT_NEAR (knob.getValue(), 50.0, 1.0e-4) << "the last of the ten values, in %";
    // The ten changes were made on the audio thread, so an event flagged with the message thread
    // can only come from the slider reacting to its update.
    for (const auto& e : host.events())
        EXPECT_FALSE (e.onMessageThread) << "the slider wrote the host's value back";
    // The counter is declared after the knob and destroyed before it, so it has to leave the
    // listener list first.
    knob.removeListener (&counter);
}

TEST (Attachments, SlidersShowAndParseTheParametersTexts)
{
    EditorHarness h;
    // Declared ahead of the attachments, so these sliders outlive the attachments that refer to
    // them.
    juce::Slider choice, power, push;
    corvane::SliderAttachment choiceAttachment (h.registry, ParamIDs::harmonicsType, choice);
    corvane::SliderAttachment powerAttachment (h.registry, ParamIDs::power, power);
    corvane::SliderAttachment pushAttachment (h.registry, ParamIDs::push, push);

    struct TextCase { const char* what; juce::Slider& slider; double value; const char* text; };
    // The choice indices are 0 GRIT, 1 PURE, 2 WARM. The value 1.7 must give PURE; rounding would
    // give WARM instead.
    const TextCase shown[] = { { "choice name", choice, 2.0, "WARM" },
                               { "choice index truncated", choice, 1.7, "PURE" },
                               { "switch on", power, 1.0, "On" },
                               { "switch off", power, 0.0, "Off" },
                               { "percent", push, 42.0, "42%" } };
    for (const auto& c : shown)
        EXPECT_EQ (c.slider.getTextFromValue (c.value), c.text) << c.what;

    struct ParseCase { const char* what; juce::Slider& slider; const char* text; double value; };
    // Names match whatever their case, and a bare number is taken as a zero-based index, so "2"
    // means WARM.
    const ParseCase parsed[] = { { "choice name in lower case", choice, "warm", 2.0 },
                                 { "choice name mixed case", choice, "gRiT", 0.0 },
                                 { "choice index 2 is the third", choice, "2", 2.0 },
                                 { "switch text", power, "off", 0.0 },
                                 { "number with unit", push, "37%", 37.0 } };
    for (const auto& c : parsed)
        EXPECT_DOUBLE_EQ (c.slider.getValueFromText (c.text), c.value) << c.what;

    EXPECT_EQ (choice.getMaximum(), 2.0) << "the choice range";
    EXPECT_THROW (corvane::SliderAttachment (h.registry, "no_such_parameter", push), std::out_of_range);
}

TEST (Attachments, DoubleClickAndAltClickResetToTheDefault)
{
    struct Case { const char* what; int clicks; juce::ModifierKeys mods; };
    const Case cases[] = { { "double-click", 2, {} }, { "Alt-click", 1, juce::ModifierKeys::altModifier } };
    // A new harness for each case keeps the first reset from hiding a failure of the second.
    for (const auto& c : cases)
    {
        EditorHarness h;
        corvane::RotarySlider knob (h.registry, ParamIDs::dimension, "DIMENSION");
        h.place (knob, { 425, 349, 158, 158 });
        EditorHarness::applyEditorDragSetup (knob);
        // Moves away from the default of 0 first, or the reset would have nothing to change and
        // the test would pass without it.
        h.registry.setValue (ParamIDs::dimension, 64.0f);
        ASSERT_NEAR (knob.getValue(), 64.0, 1.0e-4);

        plumora::test::MouseGesture (knob).clickSeries ({ 79, 79 }, c.clicks, c.mods);
        EXPECT_NEAR (h.registry.getValue (ParamIDs::dimension), 0.0f, 1.0e-6f) << c.what;
    }
}

TEST (Attachments, ButtonFollowsTheValueAndClicksWriteInsideAGesture)
{
    EditorHarness h;
    corvane::HelpToggleButton help (h.registry, ParamIDs::help);
    struct Case { float value; bool on; };
    // On starts above 0.5, not at it. The cases alternate between on and off, so each one needs a
    // real change of state and a button that ignores updates fails.
    for (const auto& c : { Case { 0.6f, true }, Case { 0.5f, false }, Case { 1.0f, true }, Case { 0.0f, false } })
    {
        h.registry.setValue (ParamIDs::help, c.value);
        EXPECT_EQ (help.getToggleState(), c.on) << "value " << c.value;
    }

    corvane::TextToggleButton bypass (h.registry, ParamIDs::power, "BYPASS");
    h.place (bypass, { 255, 564, 90, 32 });
    ASSERT_TRUE (bypass.getToggleState()) << "power is on by default";
    HostRecorder host (h.processor);
    const int power = h.hostIndex (ParamIDs::power);

    // JUCE posts the click as a message instead of running it here, so the state is checked after
    // delivery.
    bypass.triggerClick();
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_EQ (host.sequence (power), "bce");
    EXPECT_EQ (h.registry.getValue (ParamIDs::power), 0.0f);
    EXPECT_FALSE (bypass.getToggleState());

    // Drops the click's events, so the sequence below holds just the registry change and whatever
    // the button might add to it.
    host.clear();
    h.registry.setValue (ParamIDs::power, 1.0f);
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_EQ (host.sequence (power), "c") << "a parameter change is not written back by the button";
}

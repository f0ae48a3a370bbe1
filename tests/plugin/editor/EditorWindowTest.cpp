/*
 * Opens the editor on a live processor and checks its size and stored scale, its layout and
 * stacking, the bypass veil, the preset browser, the read-outs and repeated opening while audio
 * runs. The fixture owns the processor; a test opens editors through openEditor() and finds
 * controls by component ID through child(). Button clicks are posted rather than run at once, so
 * messages are pumped before their effect is checked. Size, stored scale and content transform
 * follow one rule: size is 600 times the scale, held between 450 and 900. An editor has to be
 * closed before the fixture destroys the processor.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/AudioThread.h"
#include "support/HostRecorder.h"
#include "support/MessagePump.h"
#include "support/MouseGesture.h"
#include "support/Snapshot.h"
#include "support/TemporaryUserFolders.h"
#include <thread>

using plumora::test::MouseGesture;

namespace
{
/** A prepared processor in temporary preset folders. */
struct ProcessorFixture : testing::Test
{
    ProcessorFixture() { processor.prepareToPlay (44100.0, 64); }

    // The live tree, not a copy: a scale written here is what the next openEditor() starts from,
    // and a resize stores its scale in the same property.
    juce::ValueTree& state() { return processor.getParameterManager().valueTreeState->state; }
    std::unique_ptr<CorvaneAudioProcessorEditor> openEditor()
    {
        // The caller owns the raw pointer from createEditor(), so it goes straight into a
        // unique_ptr. The cast is unchecked and relies on the processor creating exactly this
        // editor type.
        return std::unique_ptr<CorvaneAudioProcessorEditor> (static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    }
    juce::Component& child (CorvaneAudioProcessorEditor& editor, const juce::String& id)
    {
        // The search covers direct children of the content, not deeper descendants.
        auto* c = editor.getContent().findChildWithID (id);
        EXPECT_NE (c, nullptr) << id;
        // A missing ID is recorded as a failure, and the content stands in so that the caller
        // still gets a valid reference. ASSERT_NE is no option here because it needs a function
        // that returns void.
        return c != nullptr ? *c : editor.getContent();
    }
    // The ID must belong to a host parameter, because the looked-up pointer is dereferenced
    // without a check.
    int hostIndex (const juce::String& id) { return processor.getParameterManager().getParam (id)->getParameterIndex(); }

    // Declared before the processor so that the temporary folders exist when it is constructed and
    // outlast its destruction.
    plumora::test::TemporaryUserFolders folders;
    CorvaneAudioProcessor processor;
};

using EditorWindow = ProcessorFixture;
} // namespace

TEST_F (EditorWindow, OpensAtTheStoredScale)
{
    struct Case { const char* what; juce::var stored; int expectedSize; };
    // At a design size of 600, a scale of 2.0 asks for 1200 and is cut to 900, 0.5 asks for 300
    // and is raised to 450, and 1.25 gives 750 unchanged.
    const Case cases[] = {
        { "no stored scale", juce::var(), 600 },
        { "2.0 is clamped to the largest window", 2.0, 900 },
        { "0.5 is clamped to the smallest window", 0.5, 450 },
        { "1.25", 1.25, 750 },
    };
    for (const auto& c : cases)
    {
        // A void value means that the property is absent. It is removed rather than set to void,
        // so the editor meets the state of a first start.
        if (c.stored.isVoid())
            state().removeProperty (CorvaneAudioProcessor::scaleFactorId, nullptr);
        else
            state().setProperty (CorvaneAudioProcessor::scaleFactorId, c.stored, nullptr);
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.expectedSize) << c.what;
        EXPECT_EQ (editor->getHeight(), c.expectedSize) << c.what;
        // The content keeps its 600 x 600 layout at each window size; the transform alone does the
        // scaling. A 750 px window gives 750 / 600 = 1.25.
        EXPECT_EQ (editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 600, 600)) << c.what;
        EXPECT_NEAR (editor->getContent().getTransform().mat00, c.expectedSize / 600.0f, 1e-6f) << c.what;
    }
}

TEST_F (EditorWindow, ResizesOnlySquareWithinItsLimitsAndStoresTheScale)
{
    auto editor = openEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* constrainer = editor->getConstrainer();
    // Fatal, because the loop below calls through this pointer.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());

    struct Case { const char* what; juce::Rectangle<int> asked; int expectedSize; };
    // The cases run in turn on one editor, so each starts from the size the case before it left.
    // The longer side decides the square: 800 x 700 becomes 800.
    const Case cases[] = {
        { "the corner dragged to 750", { 0, 0, 750, 750 }, 750 },
        { "wider than tall becomes square", { 0, 0, 800, 700 }, 800 },
        { "larger than 900", { 0, 0, 1200, 1200 }, 900 },
        { "smaller than 450", { 0, 0, 200, 200 }, 450 },
    };
    // The four flags of the call below name the edges being stretched: top, left, bottom, right.
    // Bottom and right are set, as when the lower right corner is dragged.
    for (const auto& c : cases)
    {
        // The host's resize and the corner's drag both go through the editor's constrainer.
        constrainer->setBoundsForComponent (editor.get(), c.asked, false, false, true, true);
        EXPECT_EQ (editor->getWidth(), editor->getHeight()) << c.what;
        EXPECT_EQ (editor->getWidth(), c.expectedSize) << c.what;
        // The stored scale has to follow the size after the limits, not the size asked for: a
        // request for 1200 stores 900 / 600 = 1.5.
        const double stored = state().getProperty (CorvaneAudioProcessor::scaleFactorId);
        EXPECT_NEAR (stored, c.expectedSize / 600.0, 1e-6) << c.what;
        // The corner handle is 4 % of the window's side and sits flush in the lower right: at 750
        // it is 30 px wide and starts at 720.
        const int corner = juce::roundToInt (c.expectedSize * 0.04f);
        EXPECT_EQ (editor->getResizeCorner().getBounds(), juce::Rectangle<int> (c.expectedSize - corner, c.expectedSize - corner, corner, corner))
            << c.what;
    }
    // A plain setSize without the constrainer has to move the handle too. It also leaves 750 as
    // the last size for the reopening below.
    editor->setSize (750, 750);
    EXPECT_EQ (editor->getResizeCorner().getWidth(), 30);

    // A new window opens where the last one was left.
    editor.reset();
    EXPECT_EQ (openEditor()->getWidth(), 750);
}

TEST_F (EditorWindow, EveryControlSitsAtItsDesignBounds)
{
    auto editor = openEditor();
    struct Case { const char* id; juce::Rectangle<int> bounds; };
    // Bounds are in the content's own 600 x 600 coordinates, so the window's scale does not enter.
    // Neighbours share edges: the focus slider spans x 60 to 540 between captions that end at 60
    // and begin at 540. Some overlap on purpose of the layout: a knob ends at y 507 while its
    // value label begins at 497, so a change of stacking order can hide a part.
    const Case cases[] = {
        { "logo", { 2, 8, 220, 32 } },
        { "presetSelector", { 219, 8, 293, 32 } },
        { "presetBrowser", { 150, 8, 370, 480 } },
        { "windowCloser", { 0, 0, 600, 600 } },
        { "saveScreen", { 0, 0, 600, 600 } },
        { "deleteDialog", { 0, 0, 600, 600 } },
        { "tooltipSwitch", { 520, 8, 32, 32 } },
        { "settings", { 558, 10, 28, 28 } },
        { "graph", { 0, 48, 492, 200 } },
        { "gainReduction", { 0, 48, 492, 56 } },
        { "meters", { 492, 48, 108, 200 } },
        { ParamIDs::focus, { 60, 256, 480, 30 } },
        { "focusLeftCaption", { 10, 256, 50, 30 } },
        { "focusRightCaption", { 540, 256, 50, 30 } },
        { "inputLevel", { 85, 318, 110, 24 } },
        { "inputLevelCaption", { 15, 318, 100, 24 } },
        { "autoMatch", { 245, 314, 110, 32 } },
        { "outputMax", { 405, 318, 110, 24 } },
        { "outputMaxCaption", { 520, 318, 100, 24 } },
        { ParamIDs::push, { 17, 349, 158, 158 } },
        { ParamIDs::harmonics, { 221, 349, 158, 158 } },
        { ParamIDs::dimension, { 425, 349, 158, 158 } },
        { "pushValue", { 17, 497, 158, 20 } },
        { "harmonicsValue", { 221, 497, 158, 20 } },
        { "dimensionValue", { 425, 497, 158, 20 } },
        { "harmonicsType", { 220, 524, 160, 28 } },
        { "in", { 68, 565, 132, 30 } },
        { "inValue", { 8, 565, 60, 30 } },
        { "bypass", { 255, 564, 90, 32 } },
        { "out", { 400, 565, 132, 30 } },
        { "outValue", { 532, 565, 60, 30 } },
        { "bypassVeil", { 0, 0, 600, 600 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (child (*editor, c.id).getBounds(), c.bounds) << c.id;

    // Later children lie above earlier ones: the veil above the knobs, BYPASS and the header above the veil.
    auto& content = editor->getContent();
    // An ID that is not found yields index -1, since the content is not its own child. The failure
    // recorded in child() still fails the test, even where -1 would satisfy the comparison.
    auto z = [&] (const char* id) { return content.getIndexOfChildComponent (&child (*editor, id)); };
    EXPECT_LT (z (ParamIDs::push), z ("bypassVeil"));
    EXPECT_LT (z ("bypassVeil"), z ("bypass"));
    EXPECT_LT (z ("bypassVeil"), z ("tooltipSwitch"));
    EXPECT_LT (z ("bypassVeil"), z ("settings"));
}

TEST_F (EditorWindow, ControlParameterIndexComesFromTheControlOrItsParent)
{
    auto editor = openEditor();
    auto& knob = child (*editor, ParamIDs::harmonics);
    EXPECT_EQ (editor->getControlParameterIndex (knob), hostIndex (ParamIDs::harmonics));
    // The value label has no parameter ID of its own, so the lookup goes on to its parent, the
    // content, and finds none there either.
    EXPECT_EQ (editor->getControlParameterIndex (child (*editor, "harmonicsValue")), -1) << "the content carries no ID";
    EXPECT_EQ (editor->getControlParameterIndex (child (*editor, "graph")), -1);

    // Carries no parameter ID, so the right index can only come from the knob it is placed in.
    juce::Component inner;
    knob.addChildComponent (inner);
    EXPECT_EQ (editor->getControlParameterIndex (inner), hostIndex (ParamIDs::harmonics)) << "a part of the knob answers for it";
    knob.removeChildComponent (&inner);

    // Has no parent, so the property set on it alone decides the answer: first an ID that does not
    // exist, then a known one without a host index.
    juce::Component unknown;
    unknown.getProperties().set (corvane::ParameterManager::COMPONENT_PARAM_ID, "no_such_id");
    EXPECT_EQ (editor->getControlParameterIndex (unknown), -1);
    unknown.getProperties().set (corvane::ParameterManager::COMPONENT_PARAM_ID, ParamIDs::help);
    EXPECT_EQ (editor->getControlParameterIndex (unknown), -1) << "a hidden value has no host parameter";
}

TEST_F (EditorWindow, BypassVeilBlocksTheControlsBelowTheHeader)
{
    auto editor = openEditor();
    auto& content = editor->getContent();
    auto& veil = child (*editor, "bypassVeil");
    // A reference cast throws if the control is not a button, so a wrong type ends the test
    // instead of giving a null pointer.
    auto& bypass = dynamic_cast<juce::Button&> (child (*editor, "bypass"));
    EXPECT_FALSE (veil.isVisible()) << "power is on by default";

    // triggerClick() posts the click as a message; nothing has changed yet when it returns.
    bypass.triggerClick();
    plumora::test::pumpMessagesUntil ([&] { return veil.isVisible(); });
    EXPECT_EQ (processor.getParameterManager().getValue (ParamIDs::power), 0.0f);
    // Repeats the condition of the wait, so that a wait which ended without it is reported as a
    // failure.
    EXPECT_TRUE (veil.isVisible());
    // Asks which component a mouse at the control's centre would reach. Child bounds are already
    // in the content's coordinates, so the centre needs no conversion; for BYPASS it is (300,
    // 580). The veil's bounds span the whole content, so a control stays reachable only by lying
    // above it or by the veil not taking hits there.
    auto at = [&] (const char* id) { return content.getComponentAt (child (*editor, id).getBounds().getCentre()); };
    EXPECT_EQ (at (ParamIDs::push), &veil) << "the knob cannot be reached";
    EXPECT_EQ (at (ParamIDs::focus), &veil);
    EXPECT_EQ (at ("bypass"), &bypass) << "BYPASS stays usable";
    EXPECT_EQ (at ("tooltipSwitch"), &child (*editor, "tooltipSwitch"));
    EXPECT_EQ (at ("settings"), &child (*editor, "settings"));
    EXPECT_EQ (at ("logo"), &child (*editor, "logo")) << "the header band is not veiled";

    // The second click has to undo both effects of the first: the parameter's value and the veil.
    bypass.triggerClick();
    plumora::test::pumpMessagesUntil ([&] { return ! veil.isVisible(); });
    EXPECT_EQ (processor.getParameterManager().getValue (ParamIDs::power), 1.0f);
    EXPECT_FALSE (veil.isVisible());
}

TEST_F (EditorWindow, BypassAndTheOutsideClickCloseThePresetBrowser)
{
    auto editor = openEditor();
    auto& browser = editor->getContent().getPresetBrowser();
    browser.setVisible (true);
    dynamic_cast<juce::Button&> (child (*editor, "bypass")).triggerClick();
    plumora::test::pumpMessagesUntil ([&] { return ! browser.isVisible(); });
    EXPECT_FALSE (browser.isVisible());

    // Shown again because BYPASS has just closed it; without this the check after the press would
    // hold for no reason.
    browser.setVisible (true);
    auto& closer = child (*editor, "windowCloser");
    closer.setVisible (true);
    // The point (10, 500) is outside the browser, which covers x 150 to 520 and y 8 to 488. The
    // press acts synchronously, so no messages are pumped before the checks.
    MouseGesture (closer).press ({ 10.0f, 500.0f });
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (closer.isVisible());

    // Fatal, since calling an empty callback on the next line would throw.
    ASSERT_NE (browser.onSaveRequest, nullptr);
    browser.onSaveRequest();
    EXPECT_TRUE (editor->getContent().getSaveScreen().isVisible()) << "the browser's save icon opens the save screen";
}

TEST_F (EditorWindow, AutoMatchStaysLitAndRaisesTheRequestOnEachClick)
{
    auto editor = openEditor();
    auto& autoMatch = dynamic_cast<juce::Button&> (child (*editor, "autoMatch"));
    // Three clicks, because a button that simply toggled would alternate between lit and unlit and
    // pass a single check by luck.
    for (int i = 0; i < 3; ++i)
    {
        // No audio runs here, so nothing else takes the request. Clearing it first proves that
        // this click raised it again.
        processor.autoMatchRequest = false;
        autoMatch.triggerClick();
        plumora::test::pumpMessagesUntil ([&] { return processor.autoMatchRequest.load(); });
        EXPECT_TRUE (processor.autoMatchRequest.load()) << "click " << i;
        EXPECT_TRUE (autoMatch.getToggleState()) << "click " << i;
    }
}

TEST_F (EditorWindow, InputReadoutShowsThePeakLevel)
{
    struct Case { float level; const char* text; };
    // Levels up to 1.0e-4, which is -80 dB, read as -Inf, negative ones included. Just above,
    // 1.1e-4 gives 20 log10 (1.1e-4) = -79.17, shown as -79.2. Levels above 1.0 carry no plus
    // sign.
    const Case cases[] = { { 0.0f, "-Inf dB" }, { -0.5f, "-Inf dB" }, { 1.0e-4f, "-Inf dB" }, { 1.1e-4f, "-79.2 dB" },
                           { 0.5f, "-6.0 dB" }, { 1.0f, "0.0 dB" }, { 2.0f, "6.0 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ (CorvaneEditorComponent::levelText (c.level), c.text) << c.level;

    // Through the read-out timer, as the user sees it.
    auto editor = openEditor();
    auto& readout = dynamic_cast<juce::Label&> (child (*editor, "inputLevel"));
    // Has to come before messages are pumped: the first timer tick replaces this initial text.
    EXPECT_EQ (readout.getText(), "-2.4 dB") << "before the first tick";
    // No audio is processed in this test, so the value stays until the timer has read it.
    processor.inputLevel = 0.5f;
    plumora::test::pumpMessagesUntil ([&] { return readout.getText() == "-6.0 dB"; });
    EXPECT_EQ (readout.getText(), "-6.0 dB");
    processor.inputLevel = 0.0f;
    plumora::test::pumpMessagesUntil ([&] { return readout.getText() == "-Inf dB"; });
    EXPECT_EQ (readout.getText(), "-Inf dB");
    EXPECT_EQ (dynamic_cast<juce::Label&> (child (*editor, "focusLeftCaption")).getText(), "DEEP");
    EXPECT_EQ (dynamic_cast<juce::Label&> (child (*editor, "focusRightCaption")).getText(), "OPEN");
}

TEST_F (EditorWindow, FocusSliderDrivesTheGraphCurve)
{
    auto editor = openEditor();
    auto& graph = editor->getContent().getGraph();
    // The parameter runs from 0 to 100, the graph's amount from 0 to 1.
    EXPECT_NEAR (graph.getFocusAmount(), processor.getParameterManager().getValue (ParamIDs::focus) * 0.01f, 1e-6f);
    auto& focus = dynamic_cast<juce::Slider&> (child (*editor, ParamIDs::focus));
    // Synchronous notification calls the listeners inside setValue, so the graph can be checked on
    // the next line without pumping.
    focus.setValue (80.0, juce::sendNotificationSync);
    EXPECT_NEAR (graph.getFocusAmount(), 0.8f, 1e-6f);

    // The curve is computed when the graph paints, so this snapshot brings it up to date before
    // the count is taken as the baseline.
    plumora::test::Snapshot::of (graph);
    const int computed = graph.getCurveComputations();
    dynamic_cast<juce::Slider&> (child (*editor, ParamIDs::push)).setValue (70.0, juce::sendNotificationSync);
    plumora::test::Snapshot::of (graph);
    EXPECT_EQ (graph.getCurveComputations(), computed) << "another control does not recompute the curve";
    focus.setValue (20.0, juce::sendNotificationSync);
    plumora::test::Snapshot::of (graph);
    // Exactly one more: the new value of 20 is computed once, in the paint that follows it.
    EXPECT_EQ (graph.getCurveComputations(), computed + 1);
}

TEST_F (EditorWindow, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    // Declared before the loop's editors, so audio is running through each opening and closing.
    plumora::test::AudioThread audio (processor);
    double slowestCloseMs = 0.0;
    for (int i = 0; i < 100; ++i)
    {
        auto editor = openEditor();
        // Times the destruction alone and keeps the worst of the hundred rounds.
        const auto close = [&] {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            editor.reset();
            slowestCloseMs = std::max (slowestCloseMs, juce::Time::getMillisecondCounterHiRes() - start);
        };
        // Every tenth round puts the editor in a real window, at sizes growing from 450 to 450 +
        // 45 * 9 = 855, all within the limits. The other rounds never reach the desktop.
        if (i % 10 == 0)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            editor->setSize (450 + 45 * (i / 10), 450 + 45 * (i / 10));
        }
        // Rounds 0, 25, 50 and 75 leave a menu open while the editor closes; of these, 0 and 50
        // have a window and 25 and 75 do not.
        if (i % 25 == 0)
            editor->getContent().openSettingsMenu();
        // Windowed rounds get 40 ms for messages; the others close after 2 ms, while the editor
        // has barely started.
        plumora::test::pumpMessages (i % 10 == 0 ? 40 : 2);
        close();
    }
    // The analysers' workers wait at most one frame (17 ms) between looks at their stop flag.
    EXPECT_LT (slowestCloseMs, 500.0) << "ms to close the editor while audio runs";
    // Blocks must still arrive after the last editor has gone, so closing has not stalled the
    // audio thread.
    audio.waitForBlocks (10);
    // A menu whose editor closed leaves the modal stack at once and is deleted on a later turn.
    plumora::test::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    ASSERT_TRUE (plumora::test::deliverPostedMessages());
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu outlives its editor";
}

TEST_F (EditorWindow, ScreenshotsAtDefaultAndLargestSize)
{
    // Noise into the analysers' FIFOs as a running chain would stream it: white before, darker after.
    auto& effect = processor.getEffect();
    std::atomic<bool> stop { false };
    std::thread feeder ([&] {
        // The fixed seed gives the same noise sequence in each run.
        juce::Random random (7);
        float lowPassed = 0.0f;
        while (! stop)
        {
            // The input FIFO's fill level sets the pace for both: each pass pushes one sample to
            // either FIFO.
            while (effect.inputFifo.getNumReady() < 4096)
            {
                const float x = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
                // A one-pole low-pass that moves a tenth of the way to each new sample, which
                // darkens the noise for the output side.
                lowPassed += 0.1f * (x - lowPassed);
                effect.inputFifo.push (x);
                effect.outputFifo.push (2.0f * lowPassed);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    for (int size : { 600, 900 })
    {
        auto editor = openEditor();
        editor->setSize (size, size);
        if (size == 900)
        {
            editor->getContent().getPresetBrowser().setVisible (true);
            child (*editor, "windowCloser").setVisible (true);
        }
        // Time for the analysers to average several frames before the picture is taken.
        plumora::test::pumpMessages (600);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), size);
        EXPECT_TRUE (plumora::test::Snapshot::write (image, "editor_" + juce::String (size)));
        // The header band and the panel's red where nothing else is drawn.
        const float s = size / 600.0f;
        // Takes design coordinates and returns the scaled pixel: x 540 is read at 810 in the 900
        // px image.
        auto at = [&] (int x, int y) { return image.getPixelAt (juce::roundToInt (x * s), juce::roundToInt (y * s)); };
        EXPECT_LE (plumora::test::Snapshot::distance (at (540, 30), juce::Colour (0xFFB91C1C)), 8);
        // Both sample points lie outside the browser's x range of 150 to 520, so the colours hold
        // with it open as well. The tolerance of 8 allows for small differences in rendering.
        EXPECT_LE (plumora::test::Snapshot::distance (at (10, 300), juce::Colour (0xFFDC2626)), 8);
    }
    stop = true;
    feeder.join();
}

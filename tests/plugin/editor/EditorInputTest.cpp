// The whole editor in a window on the display, driven through its peer as a user drives it: the
// save screen, the outside-click catcher, BYPASS over an open browser, AUTO MATCH and the
// modified mark on the preset name.
#include <gtest/gtest.h>
#include "PresetUiHarness.h"
#include "WindowInput.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"
#include "support/Snapshot.h"
#include "support/TemporaryFolder.h"

namespace
{
// An editor in a real window with its own preset folder. The members depend on one another in
// order: the processor reads the folder, the editor belongs to the processor, and the input drives
// the editor. Destruction runs the other way round, so keep the declaration order.
struct OpenEditor
{
    OpenEditor()
    {
        processor.prepareToPlay (48000.0, 480);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        PresetUiHarness::settle();
    }
    // Runs before the members are destroyed, so the window is gone while the editor is still
    // whole.
    ~OpenEditor() { editor->removeFromDesktop(); }

    CorvaneEditorComponent& content() { return editor->getContent(); }
    // An unknown id records a failure and falls back to the content component, so the caller still
    // gets a valid reference and the test can go on.
    juce::Component& child (const juce::String& id)
    {
        auto* c = content().findChildWithID (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? *c : content();
    }
    // A negative x, as in the default, stands for the centre of the control. Other points are
    // local to that control.
    void click (const juce::String& id, juce::Point<float> at = { -1.0f, -1.0f })
    {
        auto& c = child (id);
        input.click (c, at.x < 0.0f ? c.getLocalBounds().getCentre().toFloat() : at);
        PresetUiHarness::settle();
    }
    void openBrowser() { click ("presetSelector", { 60.0f, 16.0f }); }
    // Unlike click(), this does not settle afterwards; a caller that needs that must do it.
    void clickSaveIcon() { input.click (content().getPresetBrowser(), content().getPresetBrowser().getSaveArea().getCentre()); }
    float value (const char* id) { return processor.getParameterManager().getValue (id); }
    // Feeds count blocks of a constant level to both channels. A block of 480 samples at 48 kHz
    // lasts 10 ms, so 20 blocks are 200 ms.
    void runBlocks (float level, int count)
    {
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            // Refilled for each block, because processBlock works in place and leaves its output
            // in the buffer.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, 480);
            processor.processBlock (buffer, midi);
        }
    }
    // A cast to a reference throws std::bad_cast on a component of another type, so a wrong child
    // ends the test here.
    corvane::PresetCombo& selector() { return dynamic_cast<corvane::PresetCombo&> (child ("presetSelector")); }

    plumora::test::TemporaryFolder base;
    CorvaneAudioProcessor processor { PresetUiHarness::makePresetTree (base.get()) };
    std::unique_ptr<CorvaneAudioProcessorEditor> editor { static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()) };
    WindowInput input { *editor };
};
} // namespace

TEST (EditorInput, TheSaveScreenTakesTypingAtOnceAndTheNextClickReachesItsControl)
{
    OpenEditor e;
    auto& screen = e.content().getSaveScreen();
    auto& closer = e.child ("windowCloser");
    // The cases share one editor and run in order, so each also shows that the one before left the
    // window usable. The typed names all differ, so a file found on disk can only come from its
    // own case.
    struct Case { const char* what; juce::String typed; std::function<void()> finish; bool saves; };
    const Case cases[] = {
        { "Return saves", "Night Drive", [&] { e.input.key (juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        { "Escape cancels", "Not Saved", [&] { e.input.key (juce::KeyPress (juce::KeyPress::escapeKey)); }, false },
        { "CANCEL cancels", "Not Saved Either", [&] { e.input.click (screen.getCancelButton(), { 20.0f, 10.0f }); }, false },
        { "SAVE saves", "Day Drive", [&] { e.input.click (screen.getSaveButton(), { 20.0f, 10.0f }); }, true },
    };
    for (const auto& c : cases)
    {
        e.openBrowser();
        ASSERT_TRUE (e.content().getPresetBrowser().isVisible()) << c.what;
        e.clickSaveIcon();
        ASSERT_TRUE (screen.isVisible()) << c.what;
        EXPECT_FALSE (closer.isVisible()) << c.what << ": no catcher is left over the window";

        e.input.type (c.typed); // no click into the field first
        EXPECT_EQ (screen.getNameField().getText(), c.typed) << c.what << ": the typed name replaces the offered one";
        c.finish();
        PresetUiHarness::settle();
        EXPECT_FALSE (screen.isVisible()) << c.what;
        const auto file = e.processor.getPresetRootDirectory().getChildFile ("User/" + c.typed + ".crv");
        EXPECT_EQ (file.existsAsFile(), c.saves) << c.what;
        if (c.saves)
            EXPECT_EQ (e.processor.getPresetManager().getCurrentPreset().file, file) << c.what;

        // Compared with the value before the click, not with a fixed one. The second click puts
        // the power back for the next case.
        const float power = e.value (ParamIDs::power);
        e.click ("bypass");
        EXPECT_NE (e.value (ParamIDs::power), power) << c.what << ": the very next click reaches BYPASS";
        e.click ("bypass");
    }
}

TEST (EditorInput, AClickOutsideTheBrowserClosesItAndOneOnBypassAlsoSwitches)
{
    OpenEditor e;
    auto& browser = e.content().getPresetBrowser();
    // The same spot on the slider is clicked twice: the first click must leave this value alone
    // and the second must change it, which proves that the spot does act on the slider.
    const float focus = e.value (ParamIDs::focus);
    e.openBrowser();
    ASSERT_TRUE (browser.isVisible());
    e.click (ParamIDs::focus, { 40.0f, 15.0f }); // left of the browser
    EXPECT_FALSE (browser.isVisible()) << "a click outside closes the browser";
    EXPECT_FALSE (e.child ("windowCloser").isVisible());
    EXPECT_EQ (e.value (ParamIDs::focus), focus) << "and is taken by the catcher";
    e.click (ParamIDs::focus, { 40.0f, 15.0f }); // left of the browser
    EXPECT_NE (e.value (ParamIDs::focus), focus) << "the next click reaches the slider";

    e.openBrowser();
    ASSERT_TRUE (browser.isVisible());
    e.click ("bypass");
    EXPECT_FALSE (browser.isVisible()) << "BYPASS closes the browser";
    EXPECT_FALSE (e.child ("windowCloser").isVisible());
    EXPECT_EQ (e.value (ParamIDs::power), 0.0f) << "and switches the effect off, as clicked";
}

TEST (EditorInput, AutoMatchOnSilenceLeavesOutputMaxAsItWas)
{
    OpenEditor e;
    // A known starting value, so a match made on silence would show as a move away from -3.
    e.processor.getParameterManager().setValue (ParamIDs::ceiling, -3.0f);
    e.runBlocks (0.0f, 20);
    e.click ("autoMatch");
    // The request is taken up while audio is processed, so blocks have to run after the click
    // before either check means anything.
    e.runBlocks (0.0f, 2);
    EXPECT_FLOAT_EQ (e.value (ParamIDs::ceiling), -3.0f);
    EXPECT_FALSE (e.processor.autoMatchRequest.load()) << "the request is used up, not kept for later audio";

    e.runBlocks (0.5f, 20);
    e.click ("autoMatch");
    e.runBlocks (0.5f, 1);
    // A level of 0.5 is about -6.02 dB, and the tolerance leaves no room for those 0.02 dB: the
    // parameter is expected to hold -6.0 itself.
    EXPECT_NEAR (e.value (ParamIDs::ceiling), -6.0f, 1e-4f) << "with signal it matches the peak";
}

TEST (EditorInput, TheModifiedMarkAppearsOnAChangeAndGoesOnSave)
{
    OpenEditor e;
    auto& selector = e.selector();
    const juce::Rectangle<int> header { 0, 0, 600, 48 };
    // Taken before any change, as the base for the pixel comparison below.
    const auto clean = e.content().createComponentSnapshot (header);
    EXPECT_FALSE (selector.showsModifiedMark());

    e.click ("harmonicsType", { 135.0f, 14.0f }); // WARM
    ASSERT_EQ (e.value (ParamIDs::harmonicsType), 2.0f);
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return selector.showsModifiedMark(); }, 2000));
    const auto marked = e.content().createComponentSnapshot (header);
    EXPECT_TRUE (plumora::test::Snapshot::write (marked, "editor_header_modified"));
    // The selector is a direct child of the content and the header starts at 0, 0, so its bounds
    // also index the snapshots. The width stops at the name field, so changes elsewhere in the
    // selector do not count.
    const auto nameArea = selector.getBounds().withWidth (juce::roundToInt (selector.getNameFieldWidth()));
    int differing = 0;
    for (int y = nameArea.getY(); y < nameArea.getBottom(); ++y)
        for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
            differing += clean.getPixelAt (x, y) != marked.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20) << "the mark is drawn in the name field";

    e.openBrowser();
    e.clickSaveIcon();
    e.input.type ("Warm Take");
    e.input.key (juce::KeyPress (juce::KeyPress::returnKey));
    // The field shows names in capitals. Waiting for the new name ensures that the save has gone
    // through before the mark is checked.
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return selector.getShownText() == "WARM TAKE"; }, 2000));
    EXPECT_FALSE (selector.showsModifiedMark()) << "a save clears it";

    // WARM was just saved, so GRIT differs from the stored preset and brings the mark back for the
    // load to clear.
    e.click ("harmonicsType", { 25.0f, 14.0f }); // GRIT
    ASSERT_TRUE (PresetUiHarness::waitFor ([&] { return selector.showsModifiedMark(); }, 2000));
    e.input.click (selector, selector.getNextArea().getCentre());
    PresetUiHarness::settle();
    EXPECT_FALSE (selector.showsModifiedMark()) << "a load clears it";
}

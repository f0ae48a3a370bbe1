/*
 * Checks the editor's tooltips from the text of a tip to the drawn card. The fixture creates a
 * real processor and editor, and most checks ask the tooltip window directly for a control's tip,
 * which needs no pointer or delay. Two tests put the editor on the desktop, one to step the
 * polling timer by hand and one to open the settings menu. Layout and drawing are tested through
 * the look-and-feel with fixed areas and sizes.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"
#include "support/TemporaryUserFolders.h"
#include <thread>

namespace
{
struct Tooltips : testing::Test
{
    Tooltips()
    {
        processor.prepareToPlay (44100.0, 64);
        // createEditor hands over ownership, so the pointer goes straight into the unique_ptr.
        editor.reset (static_cast<CorvaneAudioProcessorEditor*> (processor.createEditor()));
    }
    // The id must belong to a direct child of the content component: findChildWithID doesn't
    // search deeper, and its result is dereferenced at once.
    juce::Component& child (const juce::String& id) { return *editor->getContent().findChildWithID (id); }
    void setHelp (bool on)
    {
        processor.getParameterManager().setValue (ParamIDs::help, on ? 1.0f : 0.0f);
        // The tooltip window follows the parameter with a delay, so messages are pumped until it
        // has caught up.
        plumora::test::pumpMessagesUntil ([&] { return tips().getShowTips() == on; });
        // A failed ASSERT leaves just this helper; the calling test carries on after it.
        ASSERT_EQ (tips().getShowTips(), on);
    }
    corvane::TooltipWindowComponent& tips() { return editor->getContent().getTooltipWindow(); }
    juce::String tipFor (const char* id) { return tips().getTipFor (child (id)); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so folders is in place before the processor is constructed, and the editor is
    // deleted while its processor still exists, as JUCE requires.
    plumora::test::TemporaryUserFolders folders;
    CorvaneAudioProcessor processor;
    std::unique_ptr<CorvaneAudioProcessorEditor> editor;
};
} // namespace

TEST_F (Tooltips, OnlyTheSwitchAndTheLogoExplainThemselvesWhileHelpIsOff)
{
    setHelp (false);
    EXPECT_EQ (tipFor (ParamIDs::push), "");
    EXPECT_EQ (tipFor ("tooltipSwitch"), "TOOLTIPS : Toggle Tooltips on/off.");
    EXPECT_EQ (tipFor ("logo"), "PLUGIN INFO : Version 1.0");
    EXPECT_EQ (corvane::TooltipWindowComponent::titleOf (tipFor ("logo")).trim(), "PLUGIN INFO");
    EXPECT_EQ (corvane::TooltipWindowComponent::bodyOf (tipFor ("logo")).trim(), "Version 1.0");

    setHelp (true);
    struct Case { const char* id; const char* tip; };
    // The strings are compared in full, including the trailing space that many of them carry. The
    // graph is listed to show that a child may have no tip even with help on.
    const Case cases[] = {
        { ParamIDs::push, "PUSH : Adds intensity and impact. " },
        { ParamIDs::harmonics, "HARMONICS : Adds color and saturation. " },
        { ParamIDs::dimension, "DIMENSION : Adds width and spatial enhancement. " },
        { "in", "INPUT : Sets the global input level. Higher levels can drive the processing harder. " },
        { "out", "OUTPUT : Sets the global output level. " },
        { ParamIDs::focus, "FOCUS : Makes tonal adjustments to shape where the sound feels most present. " },
        { "harmonicsType", "HARMONICS TYPE : Switches between harmonic coloration modes. " },
        { "inputLevel", "INPUT LEVEL : Displays the current peak input level. " },
        { "outputMax", "OUTPUT MAX : Sets the maximum peak level of the processed output (dB). " },
        { "autoMatch", "AUTO MATCH : Sets Out Max to match the peak input level; needs signal at the input. " },
        { "bypass", "BYPASS : Bypasses the plugin." },
        { "settings", "SETTINGS : Provides access to several additional parameters. " },
        { "graph", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tipFor (c.id), c.tip) << c.id;

    child (ParamIDs::push).setEnabled (false);
    EXPECT_EQ (tipFor (ParamIDs::push), "") << "a disabled control explains nothing";
    // Disabling a parent disables its children in JUCE, although the switch's own flag is
    // untouched. This comes last because it silences the whole window.
    editor->getContent().setEnabled (false);
    EXPECT_EQ (tipFor ("tooltipSwitch"), "") << "nor does the switch inside a disabled window";
}

TEST_F (Tooltips, APressKeepsTheTipAwayUntilThePointerReachesAnotherControl)
{
    setHelp (true);
    EXPECT_NE (tipFor (ParamIDs::push), "");
    // The event is handed to the content component but names PUSH as its source, as if the content
    // had heard a press on its child.
    editor->getContent().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                                      0.0f, &child (ParamIDs::push), &child (ParamIDs::push), juce::Time::getCurrentTime(), {},
                                                      juce::Time::getCurrentTime(), 1, false));
    EXPECT_TRUE (tips().isDismissed());
    EXPECT_EQ (tipFor (ParamIDs::push), "") << "still over PUSH";
    // getTipFor changes state, so the order of these calls is the test. Asking again for PUSH must
    // not lift the dismissal; asking for HARMONICS lifts it, and PUSH then has its tip back.
    EXPECT_EQ (tipFor (ParamIDs::push), "");
    EXPECT_NE (tipFor (ParamIDs::harmonics), "");
    EXPECT_EQ (tipFor (ParamIDs::push), "PUSH : Adds intensity and impact. ") << "back from HARMONICS";
}

TEST_F (Tooltips, CardAppearsAfterItsDelayUnderARealPointer)
{
    setHelp (true);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setTopLeftPosition (20, 20);
    editor->setVisible (true);
    plumora::test::pumpMessages (100);
    auto& push = child (ParamIDs::push);
    // JUCE's polling timer is a private base; a C-style cast is the one way to reach it.
    auto& timer = (juce::Timer&) tips();

    // The pointer reaches PUSH; JUCE's polling is driven here, not by the clock, so no message
    // from another program on the display can move it between the steps.
    const juce::Point<float> local { 79.0f, 40.0f };
    // The source's position and the peer's event are both set to the same spot, so JUCE finds PUSH
    // under the pointer however it looks.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (push.localPointToGlobal (local));
    editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&push, local), {},
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::Time::currentTimeMillis());
    const auto start = juce::Time::getMillisecondCounter();
    timer.timerCallback();
    timer.timerCallback();
    // On a slow machine the 250 ms may already have passed here, and a visible card would then be
    // correct; the check is made just when less than 200 ms went by.
    if (juce::Time::getMillisecondCounter() - start < 200)
        EXPECT_FALSE (tips().isVisible()) << "not before 250 ms";
    // Sleeping rather than pumping keeps the message thread still, so the next callback is the one
    // made by hand, well after 250 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    timer.timerCallback();
    ASSERT_TRUE (tips().isVisible()) << "after 250 ms";
    EXPECT_EQ (tips().getParentComponent(), &editor->getContent());
    EXPECT_EQ (tips().getWidth(), 206);
    const auto pointer = editor->getContent().getLocalPoint (&push, local).roundToInt();
    EXPECT_EQ (tips().getPosition(), pointer) << "the card opens at the pointer";

    // The pointer is still over PUSH, so without the dismissal being remembered the next poll
    // could open the card again.
    tips().dismiss();
    timer.timerCallback();
    EXPECT_FALSE (tips().isVisible());
    editor->removeFromDesktop();
}

TEST_F (Tooltips, CardsStayInsideTheWindowAndGrowWithTheirWrappedBody)
{
    using Lnf = corvane::TooltipWindowComponent::TooltipWindowLnf;
    Lnf lnf (tips());
    const juce::Rectangle<int> area (0, 0, 600, 600);
    const juce::String shortTip = "PUSH : Adds intensity and impact. ";
    const juce::String longTip = "INPUT : Sets the global input level. Higher levels can drive the processing harder. ";

    const auto oneLine = Lnf::layoutTooltipText (corvane::TooltipWindowComponent::bodyOf (shortTip), juce::Colours::black);
    const auto wrapped = Lnf::layoutTooltipText (corvane::TooltipWindowComponent::bodyOf (longTip), juce::Colours::black);
    EXPECT_EQ (oneLine.getNumLines(), 1);
    EXPECT_GE (wrapped.getNumLines(), 3) << "the INPUT text wraps within 174 units";
    EXPECT_LE (wrapped.getWidth(), 174.0f);

    // A card opens at the pointer and is moved back just far enough to fit. At x = 500 a width of
    // 206 would end at 706, so x becomes 600 - 206 = 394. At y = 560 the 51 units around the body
    // alone pass 600, so the card moves up whatever the font measures.
    struct Case { const char* what; const juce::String& tip; juce::Point<int> pointer; bool pushedLeft, pushedUp; };
    const Case cases[] = {
        { "middle", shortTip, { 200, 200 }, false, false },
        { "right edge", shortTip, { 500, 200 }, true, false },
        { "bottom edge", longTip, { 200, 560 }, false, true },
        { "bottom-right corner", longTip, { 590, 590 }, true, true },
    };
    for (const auto& c : cases)
    {
        const auto layout = Lnf::layoutTooltipText (corvane::TooltipWindowComponent::bodyOf (c.tip), juce::Colours::black);
        const auto card = lnf.getTooltipBounds (c.tip, c.pointer, area);
        EXPECT_EQ (card.getWidth(), 206) << c.what;
        // The height is the wrapped body plus a fixed 51 units, with the fraction cut off by the
        // cast.
        EXPECT_EQ (card.getHeight(), static_cast<int> (layout.getHeight() + 51.0f)) << c.what;
        EXPECT_TRUE (area.contains (card)) << c.what << ": " << card.toString();
        EXPECT_EQ (card.getX(), c.pushedLeft ? 600 - 206 : c.pointer.x) << c.what;
        EXPECT_EQ (card.getY(), c.pushedUp ? 600 - card.getHeight() : c.pointer.y) << c.what;
    }
    EXPECT_GT (lnf.getTooltipBounds (longTip, { 0, 0 }, area).getHeight(), lnf.getTooltipBounds (shortTip, { 0, 0 }, area).getHeight());
}

TEST_F (Tooltips, CardIsDrawnInThePanelsDarkColours)
{
    auto& window = tips();
    window.setSize (206, 80);
    juce::Image image (juce::Image::ARGB, 206, 80, true);
    {
        // The inner scope ends the Graphics before any pixel is read, so drawing is finished by
        // then.
        juce::Graphics g (image);
        window.getLookAndFeel().drawTooltip (g, "PUSH : Adds intensity and impact. ", 206, 80);
    }
    EXPECT_EQ (image.getPixelAt (103, 70), juce::Colour (0xFF450A0A)) << "card background";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    int light = 0;
    // Counts bright pixels where the title starts instead of comparing one exact colour, because
    // glyph edges are blended. The background's brightness is 0x45 / 255, about 0.27, so it stays
    // below the 0.6 limit and can't add to the count.
    for (int y = 16; y < 28; ++y)
        for (int x = 16; x < 60; ++x)
            light += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (light, 10) << "the title is drawn in the light text colour";
}

TEST_F (Tooltips, AMenuRowIsExplainedBesideTheMenuNotOverItsRows)
{
    setHelp (true);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto& content = editor->getContent();
    content.grabKeyboardFocus(); // a menu closes while none of the program's windows has the focus
    plumora::test::pumpMessagesUntil ([&] { return content.hasKeyboardFocus (true); });
    content.openSettingsMenu();
    plumora::test::pumpMessages (100);
    ASSERT_TRUE (content.isSettingsMenuOpen());

    juce::Component* chevron = nullptr;
    // A std::function lets the lambda call itself. The search doesn't stop at a match, so with
    // several matching buttons the last one visited would be kept.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<juce::Button*> (&c); b != nullptr && b->getTooltip() == "Next Dither")
            chevron = b;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (content);
    ASSERT_NE (chevron, nullptr);
    auto* menu = chevron;
    // Climbs to the ancestor that is a direct child of the content, which is the menu as a whole.
    // The loop must end, since the button was found by descending from the content.
    while (menu->getParentComponent() != &content)
        menu = menu->getParentComponent();

    const auto tip = tips().getTipFor (*chevron);
    ASSERT_EQ (tip, "Next Dither");
    const auto pointer = content.getLocalPoint (chevron, chevron->getLocalBounds().getCentre());
    // The same call that opens other cards at the pointer has to place this one beside the menu;
    // all rectangles compared below are in the content's coordinates.
    const auto card = tips().getLookAndFeel().getTooltipBounds (tip, pointer, content.getLocalBounds());
    EXPECT_FALSE (card.intersects (menu->getBounds())) << card.toString() << " over the menu at " << menu->getBounds().toString();
    EXPECT_LT (card.getRight(), menu->getX()) << "left of the menu, which sits at the right edge";
    const auto row = content.getLocalArea (chevron->getParentComponent(), chevron->getParentComponent()->getLocalBounds());
    EXPECT_EQ (card.getY(), row.getY()) << "level with its row";
    EXPECT_TRUE (content.getLocalBounds().contains (card));

    // Shows the card at once for the snapshot, without the hover delay. displayTip takes a screen
    // position, unlike the bounds above.
    tips().displayTip (chevron->localPointToGlobal (chevron->getLocalBounds().getCentre()), tip);
    plumora::test::pumpMessages (50);
    plumora::test::Snapshot::write (editor->createComponentSnapshot (editor->getLocalBounds()), "editor_settings_menu_tooltip");
    juce::PopupMenu::dismissAllActiveMenus();
    // Gives the menu's closing messages time to run before the window leaves the desktop.
    plumora::test::pumpMessages (100);
    editor->removeFromDesktop();
}

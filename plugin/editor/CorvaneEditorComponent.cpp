/*
 * Builds the plugin's main panel: it stacks the controls, wires them together, places them in
 * pixels and paints the background they sit on. Controls given a parameter ID are tied to it
 * through the shared registry, while links between components are callbacks set in the
 * constructor. A repeating timer pulls the input level from the processor and asks the meters and
 * analysers for new frames. The settings menu opens asynchronously, and the settingsMenuOpen flag
 * tells paint to draw a highlight until it closes.
 */
#include "CorvaneEditorComponent.h"
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/SettingsMenu.h"
#include <BinaryData.h>
#include <CorvaneData.h>

namespace
{
// Null when JUCE can't read the data as an image; the settings button is then left without one.
std::unique_ptr<juce::Drawable> drawableOf (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, static_cast<size_t> (size));
}

/** Velocity dragging off, and no modifier key may switch it on. */
void disableVelocityDrag (juce::Slider& slider)
{
    // Both calls are needed: the first turns the mode off, and the false in the second stops a
    // held modifier key from swapping it back on.
    slider.setVelocityBasedMode (false);
    slider.setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);
}
} // namespace

// Members are built in the order the class declares them, not the order listed here, so each
// slider must be declared before the value label that takes its emitter.
CorvaneEditorComponent::CorvaneEditorComponent (CorvaneAudioProcessor& p)
    : processor (p),
      registry (p.getParameterManager()),
      presetBrowser (p.getPresetManager(), p.getFavouritesFile(), windowCloser, deleteDialog),
      presetSelector (p.getPresetManager(), presetBrowser, windowCloser),
      saveScreen (p),
      tooltipSwitch (registry, ParamIDs::help),
      tooltipWindow (250),
      graph (p),
      meterPanel (p.getOutputMeters(), registry, gainReduction),
      pushKnob (registry, ParamIDs::push, "PUSH"),
      harmonicsKnob (registry, ParamIDs::harmonics, "HARMONICS"),
      dimensionKnob (registry, ParamIDs::dimension, "DIMENSION"),
      pushValue (pushKnob.getEmitter()),
      harmonicsValue (harmonicsKnob.getEmitter()),
      dimensionValue (dimensionKnob.getEmitter()),
      focusSlider (registry, ParamIDs::focus, "FOCUS"),
      inSlider (registry, ParamIDs::inputGain, "IN"),
      outSlider (registry, ParamIDs::outputGain, "OUT"),
      inValue (inSlider.getEmitter()),
      outValue (outSlider.getEmitter()),
      harmonicsType (registry, ParamIDs::harmonicsType),
      inputLevel (registry, {}),
      outputMax (registry, ParamIDs::ceiling),
      bypassButton (registry, ParamIDs::power, "BYPASS"),
      autoMatchButton (registry, {}, "AUTO MATCH")
{
    // The three knobs and the focus slider use their parameter's ID as component ID, so a change
    // in ParamIDs changes these too; the others have names of their own.
    const std::pair<juce::Component*, const char*> roles[] = {
        { &presetSelector, "presetSelector" }, { &presetBrowser, "presetBrowser" }, { &windowCloser, "windowCloser" },
        { &saveScreen, "saveScreen" }, { &deleteDialog, "deleteDialog" }, { &tooltipSwitch, "tooltipSwitch" },
        { &settingsButton, "settings" }, { &bypassVeil, "bypassVeil" }, { &logo, "logo" }, { &graph, "graph" },
        { &gainReduction, "gainReduction" }, { &meterPanel, "meters" },
        { &pushKnob, ParamIDs::push }, { &harmonicsKnob, ParamIDs::harmonics }, { &dimensionKnob, ParamIDs::dimension },
        { &pushValue, "pushValue" }, { &harmonicsValue, "harmonicsValue" }, { &dimensionValue, "dimensionValue" },
        { &focusSlider, ParamIDs::focus }, { &focusLeftCaption, "focusLeftCaption" }, { &focusRightCaption, "focusRightCaption" },
        { &inSlider, "in" }, { &inValue, "inValue" }, { &outSlider, "out" }, { &outValue, "outValue" },
        { &harmonicsType, "harmonicsType" }, { &inputLevel, "inputLevel" }, { &inputLevelCaption, "inputLevelCaption" },
        { &autoMatchButton, "autoMatch" }, { &outputMax, "outputMax" }, { &outputMaxCaption, "outputMaxCaption" },
        { &bypassButton, "bypass" }, { &tooltipWindow, "tooltipWindow" },
    };
    for (const auto& [component, id] : roles)
        component->setComponentID (id);

    settingsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (auto image = drawableOf (BinaryData::settings_svg, BinaryData::settings_svgSize))
        settingsButton.setImages (image.get());
    logo.setDrawable (drawableOf (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize));

    for (auto* slider : std::initializer_list<juce::Slider*> { &pushKnob, &harmonicsKnob, &dimensionKnob, &inSlider, &outSlider })
        disableVelocityDrag (*slider);
    pushKnob.setKeyboardFaceSwitchEnabled (true);

    focusSlider.setBipolar (true);
    focusSlider.setJumpToClick (true);
    focusSlider.setAbsoluteHorizontalDrag (true);
    focusSlider.setVerticalDragsAllowed (true);
    focusSlider.setVerticalDragFactor (2.5f);
    focusSlider.setMouseDragSensitivity (400);

    // The button stays in its on state: a click runs onClick but doesn't flip it.
    autoMatchButton.setToggleState (true, juce::dontSendNotification);
    autoMatchButton.setClickingTogglesState (false);

    menuLookAndFeel->setMirroredMenus (true);
    menuLookAndFeel->setOverrideCursor (juce::MouseCursor::PointingHandCursor, true);

    setWantsKeyboardFocus (true);
    // With true the editor also hears the mouse events of its nested children, which is how
    // mouseDown learns of a press on a control.
    addMouseListener (this, true);

    // The order of adding is the stacking order, back to front. The veil must follow the controls
    // it covers, gainReduction must follow the graph it overlaps, and presetSelector comes after
    // the veil so that it stays above it.
    for (auto* child : std::initializer_list<juce::Component*> {
             &graph, &gainReduction, &meterPanel, &pushKnob, &pushValue, &harmonicsKnob, &harmonicsValue, &dimensionKnob, &dimensionValue, &inSlider, &inValue,
             &outSlider, &outValue, &focusSlider, &focusLeftCaption, &focusRightCaption, &harmonicsType, &inputLevelCaption,
             &outputMaxCaption, &inputLevel, &outputMax, &logo, &autoMatchButton, &bypassVeil, &presetSelector })
        addAndMakeVisible (child);
    // addChildComponent adds without showing, so this catcher doesn't swallow clicks from the
    // start. It must come before presetBrowser, or it would cover the browser too.
    addChildComponent (windowCloser);
    // Above the catcher: a click on BYPASS while the browser is open closes it and still switches.
    addAndMakeVisible (bypassButton);
    addChildComponent (presetBrowser);
    addChildComponent (deleteDialog);
    addAndMakeVisible (tooltipSwitch);
    // Hidden until it has a tip: JUCE shows a tip at once, without its delay, while the window is visible.
    addChildComponent (tooltipWindow);
    addAndMakeVisible (settingsButton);
    // Added last, so that it covers everything, including the tooltip switch and the settings
    // button, which lie above the browser and the delete dialog.
    addChildComponent (saveScreen);

    pushKnob.setTooltip ("PUSH : Adds intensity and impact. ");
    harmonicsKnob.setTooltip ("HARMONICS : Adds color and saturation. ");
    dimensionKnob.setTooltip ("DIMENSION : Adds width and spatial enhancement. ");
    inSlider.setTooltip ("INPUT : Sets the global input level. Higher levels can drive the processing harder. ");
    outSlider.setTooltip ("OUTPUT : Sets the global output level. ");
    focusSlider.setTooltip ("FOCUS : Makes tonal adjustments to shape where the sound feels most present. ");
    harmonicsType.setTooltip ("HARMONICS TYPE : Switches between harmonic coloration modes. ");
    inputLevel.setTooltip ("INPUT LEVEL : Displays the current peak input level. ");
    outputMax.setTooltip ("OUTPUT MAX : Sets the maximum peak level of the processed output (dB). ");
    autoMatchButton.setTooltip ("AUTO MATCH : Sets Out Max to match the peak input level; needs signal at the input. ");
    bypassButton.setTooltip ("BYPASS : Bypasses the plugin.");
    tooltipSwitch.setTooltip ("TOOLTIPS : Toggle Tooltips on/off.");
    settingsButton.setTooltip ("SETTINGS : Provides access to several additional parameters. ");
    logo.setTooltip ("PLUGIN INFO : Version " PLUMORA_VERSION_TEXT);

    // The slider's value is scaled by a hundredth for the graph: 50 becomes 0.5. The same scaling
    // is repeated at the end of the constructor and must stay equal to this one.
    focusSlider.onValueChange = [this] { graph.setFocusAmount (static_cast<float> (focusSlider.getValue()) * 0.01f); };
    // A click only raises a flag on the processor; no matching is done in the editor.
    autoMatchButton.onClick = [this] { processor.autoMatchRequest = true; };
    // The button is tied to the power parameter, so its on state means the effect is running and
    // the veil is hidden.
    bypassButton.onStateChange = [this] { bypassVeil.setVisible (! bypassButton.getToggleState()); };
    // The button lies above the catcher, so a click on it doesn't reach windowCloser, and the
    // browser has to be closed here.
    bypassButton.onClick = [this] {
        if (presetBrowser.isVisible())
            presetBrowser.setVisible (false);
    };
    windowCloser.onClose = [this] { presetBrowser.setVisible (false); };
    presetBrowser.onSaveRequest = [this] { saveScreen.show (processor.getPresetManager().getCurrentPreset()); };
    tooltipSwitch.onStateChange = [this] { tooltipWindow.setShowTips (tooltipSwitch.getToggleState()); };
    settingsButton.onStateChange = [this] {
        settingsButton.setAlpha (settingsButton.isOver() || settingsButton.isDown() ? 0.85f : 1.0f);
        repaint();
    };
    settingsButton.onClick = [this] { openSettingsMenu(); };

    inputLevelCaption.setText ("IN LEVEL", juce::dontSendNotification);
    outputMaxCaption.setText ("OUT MAX", juce::dontSendNotification);
    // Stands only until the first timer tick writes the processor's level over it.
    inputLevel.setText ("-2.4 dB", juce::dontSendNotification);

    // Assigning a callback doesn't run it, so these are called once by hand to bring the tooltips,
    // the veil and the graph in line with the starting values. They must come after the
    // assignments above, since calling an empty std::function throws.
    tooltipSwitch.onStateChange();
    bypassButton.onStateChange();
    graph.setFocusAmount (static_cast<float> (focusSlider.getValue()) * 0.01f);

    // A change of size calls resized at once, so the children get their bounds here.
    setSize (designWidth, designHeight);
    // The owner is this editor: timerCallback asks the meter panel and both analysers for their
    // frames, so they are told before the timer starts.
    meterPanel.driveFramesFromOwner();
    graph.getInputAnalyser().driveFramesFromOwner();
    graph.getOutputAnalyser().driveFramesFromOwner();
    startTimer (readoutTimerId, readoutTimerMs);
}

CorvaneEditorComponent::~CorvaneEditorComponent()
{
    // The members are destroyed after this body, so the timer is stopped first and can't call back
    // into them.
    stopTimer (readoutTimerId);
    removeMouseListener (this);
}

// Many positions are plain pixel numbers that paint repeats for its bands and brackets, so a
// control moved here may need its background moved there as well.
void CorvaneEditorComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    presetSelector.setBounds (219, 8, 293, 32);
    presetBrowser.setBounds (150, 8, 370, 480);
    // These cover the whole editor, header included; the veil's own hitTest decides which clicks
    // it takes.
    for (auto* whole : std::initializer_list<juce::Component*> { &windowCloser, &saveScreen, &deleteDialog, &bypassVeil })
        whole->setBounds (getLocalBounds());
    logo.setBounds (2, 8, 220, 32);
    tooltipSwitch.setBounds (520, 8, 32, 32);
    settingsButton.setBounds (558, 10, 28, 28);
    // The header takes the top 48 pixels, the same figure as in paint and
    // BypassComponent::headerHeight. The graph leaves meterWidth free at the right for the meter
    // panel, and gainReduction lies over the graph's top 56 pixels.
    graph.setBounds (0, 48, w - meterWidth, 200);
    gainReduction.setBounds (0, 48, graph.getWidth(), 56);
    meterPanel.setBounds (graph.getRight(), 48, meterWidth, 200);

    focusSlider.setBounds (60, 256, 480, 30);
    focusLeftCaption.setBounds (focusSlider.getX() - 50, 256, 50, 30);
    focusRightCaption.setBounds (focusSlider.getRight(), 256, 50, 30);

    inputLevel.setBounds (w / 2 - 215, h - 282, 110, 24);
    // The caption starts 70 pixels left of the readout but is 100 wide, so its last 30 pixels lie
    // beneath inputLevel, which was added later.
    inputLevelCaption.setBounds (inputLevel.getX() - 70, inputLevel.getY(), 100, 24);
    autoMatchButton.setBounds (w / 2 - 55, h - 286, 110, 32);
    outputMax.setBounds (w / 2 + 105, h - 282, 110, 24);
    outputMaxCaption.setBounds (outputMax.getRight() + 5, outputMax.getY(), 100, 24);

    corvane::RotarySlider* knobs[] = { &pushKnob, &harmonicsKnob, &dimensionKnob };
    corvane::SliderAttachedLabel* knobValues[] = { &pushValue, &harmonicsValue, &dimensionValue };
    // A step of 204 puts the knobs at x = 17, 221 and 425, with 46 pixels between them. Each value
    // label starts 10 pixels above its knob's bottom edge and is seen over it because it was added
    // after the knob.
    for (int i = 0; i < 3; ++i)
    {
        knobs[i]->setBounds (17 + 204 * i, 349, 158, 158);
        knobValues[i]->setBounds (knobs[i]->getX(), knobs[i]->getBottom() - 10, knobs[i]->getWidth(), 20);
    }

    harmonicsType.setBounds (w / 2 - 80, h - 76, 160, 28);
    inSlider.setBounds (68, h - 35, 132, 30);
    inValue.setBounds (inSlider.getX() - 60, inSlider.getY(), 60, 30);
    bypassButton.setBounds (255, h - 36, 90, 32);
    outSlider.setBounds (400, h - 35, 132, 30);
    outValue.setBounds (outSlider.getRight(), outSlider.getY(), 60, 30);
}

void CorvaneEditorComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.fillAll (juce::Colour (0xFFDC2626));
    const juce::Colour dark { 0xFFB91C1C };
    g.setColour (dark);
    g.fillRect (0.0f, 0.0f, w, 48.0f);
    // Backs the focus row: it runs from y = 249 to 294 around the slider at 256 to 286, and starts
    // one pixel below the graph.
    g.fillRect (0.0f, 249.0f, w, 45.0f);

    auto bracket = [&g] (float x1, float x2, float y) {
        juce::Path p;
        p.startNewSubPath (x1, y + 1.0f);
        p.lineTo (x1, y);
        p.lineTo (x2, y);
        p.lineTo (x2, y + 1.0f);
        p.closeSubPath();
        g.strokePath (p, juce::PathStrokeType (1.0f));
    };
    // The first two join neighbouring knobs: 168 to 228 spans the gap from 175 to 221 and reaches
    // 7 pixels into the bounds of each knob.
    bracket (168.0f, 228.0f, 430.0f);
    bracket (372.0f, 432.0f, 430.0f);
    bracket (212.0f, 242.0f, 580.0f);
    bracket (359.0f, 389.0f, 580.0f);
    // These two sit in the 50-pixel gaps on either side of the AUTO MATCH button, 10 pixels clear
    // of it and of the readouts, at the row's middle height.
    bracket (w / 2.0f - 95.0f, w / 2.0f - 65.0f, h - 270.0f);
    bracket (w / 2.0f + 65.0f, w / 2.0f + 95.0f, h - 270.0f);

    // The disc is drawn behind the settings button, which is a child and so painted later; it
    // shows 2 to 3 pixels beyond the button's bounds.
    if (settingsMenuOpen)
    {
        g.setColour (juce::Colour (0xFF991B1B));
        g.fillEllipse (556.0f, 8.0f, 33.0f, 33.0f);
    }
}

// Runs for presses on child components as well, so a click on a control also dismisses the tip.
void CorvaneEditorComponent::mouseDown (const juce::MouseEvent&)
{
    tooltipWindow.dismiss();
}

// Turns a linear level into text: 0.5 gives "-6.0 dB", while 0.00005, about -86 dB, falls under
// the -80 dB floor and gives "-Inf dB". Testing for more than 0 first keeps zero, negative and NaN
// levels away from the logarithm.
juce::String CorvaneEditorComponent::levelText (float level)
{
    if (level > 0.0f)
    {
        const float db = 20.0f * std::log10 (level);
        if (db > -80.0f)
            return juce::String (db, 1) + " dB";
    }
    return "-Inf dB";
}

void CorvaneEditorComponent::timerCallback (int timerId)
{
    if (timerId != readoutTimerId)
        return;
    focusLeftCaption.setText ("DEEP", juce::dontSendNotification);
    focusRightCaption.setText ("OPEN", juce::dontSendNotification);
    inputLevel.setText (levelText (processor.inputLevel.load()), juce::dontSendNotification);
    // One frame for the meters and the analysers: what changed repaints together, in one paint.
    meterPanel.update();
    graph.getInputAnalyser().paintNewFrame();
    graph.getOutputAnalyser().paintNewFrame();
}

void CorvaneEditorComponent::openSettingsMenu()
{
    auto menu = SettingsMenu::build (registry, *menuLookAndFeel);
    corvane::ForegroundWindow::claim (*this);
    settingsMenuOpen = true;
    repaint();
    // The menu outlives this call and the editor may be deleted while it is open, so the callback
    // holds a pointer that turns null instead of a bare this.
    juce::Component::SafePointer<CorvaneEditorComponent> safeThis (this);
    // With the editor as parent, the menu is shown inside it and not in a desktop window of its
    // own.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&settingsButton)
                            .withParentComponent (this)
                            .withDeletionCheck (*this)
                            .withMaximumNumColumns (1)
                            .withStandardItemHeight (30),
                        [safeThis, lookAndFeelInUse = menuLookAndFeel] (int) {
                            if (safeThis == nullptr)
                                return;
                            // The result is ignored because the callback also runs when the menu
                            // is dismissed without a choice, and the highlight has to go either
                            // way.
                            safeThis->settingsMenuOpen = false;
                            safeThis->repaint();
                        });
}

/*
 * Stands up a prepared processor and a desktop window for the controls under test. The constructor
 * makes the window, place fills it, and snapshot and pointAt then work on controls already placed
 * there.
 */
#include "EditorHarness.h"

const juce::Colour EditorHarness::panelColour { 0xFFDC2626 };

EditorHarness::EditorHarness (juce::Point<int> screenPosition) : registry (processor.getParameterManager())
{
    processor.prepareToPlay (44100.0, 64);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds ({ screenPosition.x, screenPosition.y, 600, 600 });
    // On the (virtual) desktop, so text fields and knobs can take the keyboard focus.
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
}

EditorHarness::~EditorHarness()
{
    panel.removeFromDesktop();
    panel.setLookAndFeel (nullptr);
}

void EditorHarness::place (juce::Component& control, juce::Rectangle<int> bounds)
{
    panel.addAndMakeVisible (control);
    control.setBounds (bounds);
}

juce::Image EditorHarness::snapshot (juce::Component& control)
{
    return panel.createComponentSnapshot (control.getBounds(), true, 1.0f);
}

void EditorHarness::pointAt (juce::Component& target, juce::Point<float> local)
{
    // Moves the pointer, then hands the window an event at the same spot with no button down, so
    // the hover does not wait for the window system.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (target.localPointToGlobal (local));
    panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, panel.getLocalPoint (&target, local), {},
                                       juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                       juce::Time::currentTimeMillis());
}

void EditorHarness::parkPointer()
{
    // A window at hoverScreenPosition spans 640 to 1240 by 400 to 1000, so this point lies beyond
    // it.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1270.0f, 1015.0f });
}

int EditorHarness::hostIndex (const juce::String& id)
{
    return registry.getParam (id)->getParameterIndex();
}

void EditorHarness::applyEditorDragSetup (juce::Slider& slider)
{
    slider.setVelocityBasedMode (false);
    // The false denies the swap key, so the modifiers after it have no effect.
    slider.setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::ctrlAltCommandModifiers);
}

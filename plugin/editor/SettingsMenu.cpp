/*
 * Builds the settings menu from the registered parameters. Rows start from the values at the time
 * of building and write back through callbacks, so a later change from elsewhere doesn't reach an
 * open menu. Host parameters are written as gestures, while the true-peak setting goes through the
 * registry. The callbacks hold plain pointers and a reference, so the parameters and the registry
 * must outlive the menu.
 */
#include "SettingsMenu.h"
#include "corvane_framework/params/ParameterManager.h"
#include "plugin/ParamIDs.h"
#include "plugin/editor/PopupMenuChoiceItem.h"
#include "plugin/editor/PopupMenuToggleItem.h"

namespace
{
juce::RangedAudioParameter* hostParameter (corvane::ParameterManager& registry, const juce::String& id)
{
    // Null means either an unregistered id or one registered without a host parameter; build
    // treats the two differently for the true-peak setting.
    return registry.isRegistered (id) ? registry.getParam (id) : nullptr;
}

void writeAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin and end calls mark the click as one complete edit for the host. setValue alone
    // doesn't tell the listeners, hence the separate message. The value is normalised, 0 to 1.
    parameter.beginChangeGesture();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    parameter.endChangeGesture();
}
} // namespace

juce::PopupMenu SettingsMenu::build (corvane::ParameterManager& registry, juce::LookAndFeel& lookAndFeel)
{
    juce::PopupMenu menu;
    // The menu doesn't own the look-and-feel, so the caller has to keep it alive while the menu is
    // in use.
    menu.setLookAndFeel (&lookAndFeel);

    struct SwitchRow { int itemId; const char* label; const char* parameterId; };
    for (const auto& row : { SwitchRow { linearPhaseId, "Linear Phase", ParamIDs::linearPhase }, SwitchRow { stereoId, "Stereo Processing", ParamIDs::stereoMode },
                             SwitchRow { stereoLinkId, "Stereo Link", ParamIDs::stereoLink } })
    {
        auto* parameter = hostParameter (registry, row.parameterId);
        if (parameter == nullptr)
            continue;
        auto item = std::make_unique<PopupMenuToggleItem> (row.label, parameter->getValue() >= 0.5f,
                                                           [parameter] (bool on) { writeAsGesture (*parameter, on ? 1.0f : 0.0f); });
        menu.addCustomItem (row.itemId, std::move (item), nullptr, row.label);
    }

    menu.addSeparator();

    // numChoices limits the row to the first entries of the parameter's list, so it must not
    // exceed the list's length, or blank choices would appear.
    struct ChoiceRow { int itemId; const char* label; const char* parameterId; int numChoices; bool wrap; };
    for (const auto& row : { ChoiceRow { ditherId, "Dither", ParamIDs::dither, 3, false }, ChoiceRow { qualityId, "Quality", ParamIDs::quality, 4, true } })
    {
        auto* parameter = hostParameter (registry, row.parameterId);
        if (parameter == nullptr)
            continue;
        const auto& all = registry.getParamData (row.parameterId).choices;
        juce::StringArray choices;
        for (int i = 0; i < row.numChoices; ++i)
            choices.add (all[i]);
        // Turns the normalised value into an index: over a range of 0 to 3, 0.667 gives 2. The
        // callback below converts the other way.
        const int index = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
        auto item = std::make_unique<PopupMenuChoiceItem> (
            row.label, choices, juce::jlimit (0, choices.size() - 1, index),
            [parameter] (int i) { writeAsGesture (*parameter, parameter->convertTo0to1 (static_cast<float> (i))); }, row.wrap);
        item->getPreviousButton().setTooltip ("Previous " + juce::String (row.label));
        item->getNextButton().setTooltip ("Next " + juce::String (row.label));
        menu.addCustomItem (row.itemId, std::move (item), nullptr, row.label);
    }

    // A hidden setting: no host gesture, the registry keeps it in the state.
    if (registry.isRegistered (ParamIDs::truePeak) && hostParameter (registry, ParamIDs::truePeak) == nullptr)
    {
        const auto& choices = registry.getParamData (ParamIDs::truePeak).choices;
        // The registry's value is the index itself, so unlike above there is no conversion from 0
        // to 1, and the callback writes it back in the same form.
        const int index = juce::jlimit (0, choices.size() - 1, juce::roundToInt (registry.getValue (ParamIDs::truePeak)));
        auto item = std::make_unique<PopupMenuChoiceItem> (
            "True Peak", choices, index, [&registry] (int i) { registry.setValue (ParamIDs::truePeak, static_cast<float> (i)); }, true);
        item->getPreviousButton().setTooltip ("Previous True Peak");
        item->getNextButton().setTooltip ("Next True Peak");
        // The title includes the choice at the time of building; stepping the row doesn't update
        // it.
        menu.addCustomItem (truePeakId, std::move (item), nullptr, "True Peak: " + choices[index]);
    }
    return menu;
}

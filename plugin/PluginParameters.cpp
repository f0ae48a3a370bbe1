// The seventeen parameters of the processor: their descriptions and change actions, which store into the
// effect's settings (the effect applies them at its next block).
#include "PluginProcessor.h"
#include "plugin/ParamIDs.h"
#include "plugin/dsp/SaturationProcessing.h"

namespace
{
using ParamData = corvane::ParameterManager::ParamData;
using ParamType = corvane::ParameterManager::ParamType;

// Besides bounding both gain controls, this value stands for silence on Output: its "-Inf" text,
// the reading of that text and the mute in its change action all depend on this one constant.
constexpr float gainRangeStartDb = -60.0f;

// JUCE returns a gain of 0 at or below the -100 dB given here, which lies under the -60 dB range
// start. Input at its minimum therefore still passes a gain of 0.001, and Output reaches 0 through
// its own isRangeStart test.
float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db, -100.0f); }
// Turns the float value of a choice back into its index. In the default rounding mode nearbyint
// sends ties to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
int roundHalfEven (float v) noexcept { return static_cast<int> (std::nearbyint (v)); }
bool isRangeStart (float v) noexcept { return juce::approximatelyEqual (v, gainRangeStartDb); }

ParamData makeFloat (const char* id, const char* name, float start, float end, float defaultValue, const char* label)
{
    ParamData d;
    d.type = ParamType::Float;
    d.id = id;
    d.name = name;
    d.label = label;
    // Values snap to steps of 0.1; makeGain and makePercent take this over.
    d.range = juce::NormalisableRange<float> (start, end, 0.1f);
    d.defaultValue = defaultValue;
    return d;
}

ParamData makeGain (const char* id, const char* name)
{
    auto d = makeFloat (id, name, gainRangeStartDb, 60.0f, 0.0f, " dB");
    d.range.setSkewForCentre (0.0f); // symmetric range: the skew stays 1
    // The plus sign is added by hand because juce::String writes only the minus: 3 reads "+3.0
    // dB", -3 reads "-3.0 dB" and 0 reads "0.0 dB".
    d.stringFromValue = [] (float v, int) { return (v > 0.0f ? "+" : "") + juce::String (static_cast<double> (v), 1) + " dB"; };
    return d;
}

ParamData makePercent (const char* id, const char* name, float defaultValue)
{
    auto d = makeFloat (id, name, 0.0f, 100.0f, defaultValue, "%");
    // The cast cuts off the decimals instead of rounding, so 49.9 reads "49%" while the parameter
    // keeps 49.9.
    d.stringFromValue = [] (float v, int) { return juce::String (static_cast<int> (v)) + "%"; };
    return d;
}

ParamData makeSwitch (const char* id, const char* name, bool defaultOn)
{
    ParamData d;
    d.type = ParamType::Bool;
    d.id = id;
    d.name = name;
    d.defaultValue = defaultOn ? 1.0f : 0.0f;
    return d;
}

// defaultIndex counts from 0 within choices. The parameter's value is the index itself as a float,
// which is why the change actions round it and do not scale it.
ParamData makeChoice (const char* id, const char* name, juce::StringArray choices, int defaultIndex)
{
    ParamData d;
    d.type = ParamType::Choice;
    d.id = id;
    d.name = name;
    d.choices = std::move (choices);
    d.defaultValue = static_cast<float> (defaultIndex);
    return d;
}

// The names keep the order of SaturationProcessing::characters, so a choice's index is also the
// index of its character. Reordering that table changes what a stored index selects.
juce::StringArray harmonicsTypeChoices()
{
    juce::StringArray names;
    for (const auto& c : SaturationProcessing::characters)
        names.add (c.name);
    return names;
}

/** Engine settings: host-visible but neither automatable nor part of presets. */
ParamData engineSetting (ParamData d)
{
    d.isAutomatable = false;
    d.excludeFromPreset = true;
    return d;
}
} // namespace

void CorvaneAudioProcessor::registerParameters()
{
    // The change actions capture fx by reference, which binds them to the effect member and not to
    // this local name. They stay valid after the method returns, for as long as the processor
    // lives.
    auto& fx = effect;
    std::vector<ParamData> params;

    auto power = makeSwitch (ParamIDs::power, "Power", true);
    // Power and Host Bypass each keep a flag of their own and meet in updatePower, so switching
    // one back cannot undo the other.
    power.onValueChanged = [this] (float v) { powerOn = v > 0.5f; updatePower(); };
    params.push_back (power);

    auto hostBypass = makeSwitch (ParamIDs::hostBypass, "Host Bypass", false);
    hostBypass.excludeFromPreset = true;
    hostBypass.onValueChanged = [this] (float v) { hostBypassOn = v > 0.5f; updatePower(); };
    params.push_back (hostBypass);

    auto input = makeGain (ParamIDs::inputGain, "Input");
    input.onValueChanged = [&fx] (float v) { fx.inputGain.processor.setGainLinear (dbToGain (v)); };
    params.push_back (input);

    auto output = makeGain (ParamIDs::outputGain, "Output");
    // The capture copies makeGain's formatter before the assignment replaces it, so base is the
    // earlier function and this one does not call itself.
    output.stringFromValue = [base = output.stringFromValue] (float v, int n) { return isRangeStart (v) ? juce::String ("-Inf") : base (v, n); };
    // "-Inf" is what the host shows at the bottom of the range, so it must read back as that value.
    output.valueFromString = [] (const juce::String& t) { return t.trim().startsWithIgnoreCase ("-inf") ? gainRangeStartDb : static_cast<float> (t.getDoubleValue()); };
    // At -59.9 dB the gain is still about 0.00101; one step lower it is exactly 0, matching the
    // "-Inf" text.
    output.onValueChanged = [&fx] (float v) { fx.outputGain.processor.setGainLinear (isRangeStart (v) ? 0.0f : dbToGain (v)); };
    params.push_back (output);

    auto focus = makePercent (ParamIDs::focus, "Focus", 50.0f);
    // The control runs from 0 to 100 and the setting from 0 to 1, so the default of 50 stores 0.5.
    // The three percent controls below scale the same way.
    focus.onValueChanged = [&fx] (float v) { fx.settings.focusAmount = v * 0.01f; };
    params.push_back (focus);

    auto push = makePercent (ParamIDs::push, "Push", 0.0f);
    push.onValueChanged = [&fx] (float v) { fx.settings.pushAmount = v * 0.01f; };
    params.push_back (push);

    auto harmonics = makePercent (ParamIDs::harmonics, "Harmonics", 0.0f);
    harmonics.onValueChanged = [&fx] (float v) { fx.settings.harmonicsAmount = v * 0.01f; };
    params.push_back (harmonics);

    auto dimension = makePercent (ParamIDs::dimension, "Dimension", 0.0f);
    dimension.onValueChanged = [&fx] (float v) { fx.settings.dimensionAmount = v * 0.01f; };
    params.push_back (dimension);

    auto harmonicsType = makeChoice (ParamIDs::harmonicsType, "Harmonics Type", harmonicsTypeChoices(), SaturationProcessing::pure);
    harmonicsType.onValueChanged = [&fx] (float v) { fx.settings.harmonicsType = roundHalfEven (v); };
    params.push_back (harmonicsType);

    // Not passed through engineSetting, so isAutomatable keeps its default. The setting takes the
    // value in dB, unconverted, and serveAutoMatch writes this parameter too.
    auto ceiling = makeFloat (ParamIDs::ceiling, "Output Max", -60.0f, 0.0f, -0.1f, " dB");
    ceiling.excludeFromPreset = true;
    ceiling.onValueChanged = [&fx] (float v) { fx.settings.ceilingDb = v; };
    params.push_back (ceiling);

    auto linearPhase = engineSetting (makeSwitch (ParamIDs::linearPhase, "Linear Phase", false));
    linearPhase.onValueChanged = [&fx] (float v) { fx.settings.linearPhase = v >= 0.5f; };
    params.push_back (linearPhase);

    auto dither = engineSetting (makeChoice (ParamIDs::dither, "Dither", { "None", "Dither 16 bits", "Dither 24 bits" }, 0));
    dither.onValueChanged = [&fx] (float v) { fx.settings.ditherMode = roundHalfEven (v); };
    params.push_back (dither);

    auto quality = engineSetting (makeChoice (ParamIDs::quality, "Quality", { "Draft", "Good", "Excellent", "Pristine" }, 1));
    quality.onValueChanged = [&fx] (float v) { fx.settings.qualityIndex = roundHalfEven (v); };
    params.push_back (quality);

    auto stereo = engineSetting (makeSwitch (ParamIDs::stereoMode, "Stereo Mode", true));
    stereo.onValueChanged = [&fx] (float v) { fx.settings.stereoMode = v >= 0.5f; };
    params.push_back (stereo);

    auto link = engineSetting (makeSwitch (ParamIDs::stereoLink, "Stereo Link", true));
    link.onValueChanged = [&fx] (float v) { fx.settings.stereoLink = v >= 0.5f; };
    params.push_back (link);

    // Saved with the state like the other hidden values; the settings menu and the renderer set it.
    auto truePeak = engineSetting (makeChoice (ParamIDs::truePeak, "True Peak", { "BS.1770", "Precise" }, 0));
    truePeak.isHostParameter = false;
    truePeak.onValueChanged = [&fx] (float v) { fx.settings.preciseTruePeak = roundHalfEven (v) == 1; };
    params.push_back (truePeak);

    // Has no change action, so code that calls the actions directly, as prepareToPlay does, must
    // first test that there is one.
    auto help = engineSetting (makeSwitch (ParamIDs::help, "Help", false));
    help.isHostParameter = false;
    params.push_back (help);

    for (auto& p : params)
        parameters.addParam (std::move (p));
}

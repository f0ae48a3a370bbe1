/*
 * Compares the parameters a host sees, and the texts it shows and accepts, with tables written out
 * by hand. JUCE parameters work in normalised values from 0 to 1, while the tables hold plain
 * values such as decibels, percent or a choice index, so the checks convert between the two
 * through the parameter's own range. Each test builds its own processor.
 */
#include <gtest/gtest.h>
#include "plugin/ParamIDs.h"
#include "plugin/PluginProcessor.h"

namespace
{
// Works for host parameters only: getParam gives null for ids such as help and truePeak, and the
// result is dereferenced here.
juce::RangedAudioParameter& param (CorvaneAudioProcessor& p, const char* id)
{
    return *p.getParameterManager().getParam (id);
}

// getText expects a normalised value, so the plain one is converted first; the text therefore also
// shows what that round trip does to the number.
juce::String textOf (CorvaneAudioProcessor& p, const char* id, float plain)
{
    auto& prm = param (p, id);
    return prm.getText (prm.convertTo0to1 (plain), 100);
}
} // namespace

TEST (ParameterSet, HostSeesFifteenParametersInRegistrationOrder)
{
    CorvaneAudioProcessor p;
    // The stored names are written out here, once: states, presets and hosts keep them.
    struct Expected { const char* id; const char* storedId; const char* name; float defaultPlain; };
    // Row i is compared with the host's parameter i, so the rows must stay in registration order.
    // Defaults are plain values: 1 for Harmonics Type is PURE in the choice list checked below.
    const Expected expected[] = { { ParamIDs::power, "power", "Power", 1 },
                                  { ParamIDs::hostBypass, "host_bypass", "Host Bypass", 0 },
                                  { ParamIDs::inputGain, "input_gain", "Input", 0 },
                                  { ParamIDs::outputGain, "output_gain", "Output", 0 },
                                  { ParamIDs::focus, "focus", "Focus", 50 },
                                  { ParamIDs::push, "push", "Push", 0 },
                                  { ParamIDs::harmonics, "harmonics", "Harmonics", 0 },
                                  { ParamIDs::dimension, "dimension", "Dimension", 0 },
                                  { ParamIDs::harmonicsType, "harmonics_type", "Harmonics Type", 1 },
                                  { ParamIDs::ceiling, "ceiling", "Output Max", -0.1f },
                                  { ParamIDs::linearPhase, "linearphase", "Linear Phase", 0 },
                                  { ParamIDs::dither, "dither", "Dither", 0 },
                                  { ParamIDs::quality, "quality", "Quality", 1 },
                                  { ParamIDs::stereoMode, "stereo", "Stereo Mode", 1 },
                                  { ParamIDs::stereoLink, "stlink", "Stereo Link", 1 } };
    const auto& params = p.getParameters();
    // Stops the test on a wrong count, since the loop indexes both lists up to 14.
    ASSERT_EQ (params.size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        // The id and the conversions belong to the ranged type, not to the base class that
        // getParameters returns.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        // Compares the characters, so changing the constant's value fails here even if the
        // registration changes along with it.
        EXPECT_STREQ (expected[i].id, expected[i].storedId);
        EXPECT_EQ (withId->getParameterID(), expected[i].storedId) << "position " << i;
        EXPECT_EQ (withId->getName (100), expected[i].name);
        EXPECT_NEAR (withId->convertFrom0to1 (withId->getDefaultValue()), expected[i].defaultPlain, 1e-4f) << expected[i].id;
        EXPECT_EQ (withId->getLabel(), "") << "units live in the texts, not in the host's label";
    }
    // These two are known to the parameter manager but have no host parameter, so a host can
    // neither list nor automate them.
    struct Hidden { const char* id; const char* storedId; };
    for (const auto& hidden : { Hidden { ParamIDs::help, "help" }, Hidden { ParamIDs::truePeak, "truepeak" } })
    {
        EXPECT_STREQ (hidden.id, hidden.storedId);
        EXPECT_TRUE (p.getParameterManager().isRegistered (hidden.storedId)) << hidden.storedId;
        EXPECT_EQ (p.getParameterManager().getParam (hidden.storedId), nullptr) << hidden.storedId << " is not a host parameter";
    }
    // States and presets store the index into this list, so its order never changes.
    EXPECT_EQ (p.getParameterManager().getParamData (ParamIDs::harmonicsType).choices, juce::StringArray ("GRIT", "PURE", "WARM"));
    // A host's own bypass control must drive Host Bypass, not the separate Power switch.
    EXPECT_EQ (p.getBypassParameter(), &param (p, ParamIDs::hostBypass));

    for (const char* id : { ParamIDs::linearPhase, ParamIDs::dither, ParamIDs::quality, ParamIDs::stereoMode, ParamIDs::stereoLink })
        EXPECT_FALSE (param (p, id).isAutomatable()) << id;
    // This list and the next cover the fifteen host parameters and help between them, so a new
    // host parameter belongs in one of the two.
    for (const char* id : { ParamIDs::ceiling, ParamIDs::hostBypass, ParamIDs::linearPhase, ParamIDs::dither, ParamIDs::quality, ParamIDs::stereoMode, ParamIDs::stereoLink, ParamIDs::help })
        EXPECT_TRUE (p.getParameterManager().getParamData (id).excludeFromPreset) << id;
    for (const char* id : { ParamIDs::power, ParamIDs::inputGain, ParamIDs::outputGain, ParamIDs::focus, ParamIDs::push, ParamIDs::harmonics, ParamIDs::dimension, ParamIDs::harmonicsType })
        EXPECT_FALSE (p.getParameterManager().getParamData (id).excludeFromPreset) << id;
}

TEST (ParameterSet, Texts)
{
    CorvaneAudioProcessor p;
    struct Case { const char* id; float value; const char* text; };
    // The rows sit on the edges of the formatting: a plus sign above zero but none at zero, -Inf
    // at the bottom of the output range but a number 0.1 dB higher, and percentages cut rather
    // than rounded, so 49.9 reads 49%. Choices are given by index.
    const Case cases[] = { { ParamIDs::inputGain, 3.5f, "+3.5 dB" },      { ParamIDs::inputGain, 0.0f, "0.0 dB" },
                           { ParamIDs::inputGain, -12.0f, "-12.0 dB" },   { ParamIDs::outputGain, -60.0f, "-Inf" },
                           { ParamIDs::outputGain, -59.9f, "-59.9 dB" },  { ParamIDs::focus, 49.9f, "49%" },
                           { ParamIDs::push, 100.0f, "100%" },             { ParamIDs::ceiling, -0.1f, "-0.1 dB" },
                           { ParamIDs::ceiling, 0.0f, "0.0 dB" },          { ParamIDs::harmonicsType, 2.0f, "WARM" },
                           { ParamIDs::quality, 3.0f, "Pristine" },        { ParamIDs::dither, 1.0f, "Dither 16 bits" },
                           { ParamIDs::power, 1.0f, "On" },                { ParamIDs::stereoMode, 0.0f, "Off" } };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (p, c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST (ParameterSet, ParsingTypedText)
{
    CorvaneAudioProcessor p;
    struct Case { const char* id; const char* text; float expected; };
    // Typed text may carry its unit, and a choice may be typed in lower case or as its index. -Inf
    // leads back to -60, the value that is displayed that way.
    const Case cases[] = { { ParamIDs::power, "y", 1.0f }, { ParamIDs::power, "1", 0.0f }, { ParamIDs::power, "on", 1.0f },
                           { ParamIDs::inputGain, "+3.5 dB", 3.5f }, { ParamIDs::focus, "25%", 25.0f },
                           { ParamIDs::harmonicsType, "warm", 2.0f }, { ParamIDs::harmonicsType, "0", 0.0f },
                           { ParamIDs::outputGain, "-Inf", -60.0f } };
    for (const auto& c : cases)
    {
        auto& prm = param (p, c.id);
        // getValueForText returns a normalised value; the tolerance allows for float rounding on
        // the way back to plain units.
        EXPECT_NEAR (prm.convertFrom0to1 (prm.getValueForText (c.text)), c.expected, 1e-4f) << c.id << " <- " << c.text;
    }
}

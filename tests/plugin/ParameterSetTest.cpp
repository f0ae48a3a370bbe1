/*
 * Pins down what a host sees of the parameters: their order, names, defaults and flags, and how
 * values turn into text and back. The tables hold plain values such as decibels or percent, while
 * JUCE parameters work with 0 to 1, so the tests convert in both directions through the
 * parameter's own range. No audio is processed here.
 */
#include <gtest/gtest.h>
#include "plugin/PluginProcessor.h"

namespace
{
// The id must belong to a host parameter, because the pointer is dereferenced unchecked. An id
// such as "help", for which getParam returns null, must not be passed.
juce::RangedAudioParameter& param (CorvaneAudioProcessor& p, const char* id)
{
    return *p.getParameterManager().getParam (id);
}

juce::String textOf (CorvaneAudioProcessor& p, const char* id, float plain)
{
    auto& prm = param (p, id);
    // getText expects the normalised value; 100 is the maximum length of the text.
    return prm.getText (prm.convertTo0to1 (plain), 100);
}
} // namespace

TEST (ParameterSet, HostSeesFifteenParametersInRegistrationOrder)
{
    CorvaneAudioProcessor p;
    struct Expected { const char* id; const char* name; float defaultPlain; };
    const Expected expected[] = { { "power", "Power", 1 }, { "host_bypass", "Host Bypass", 0 }, { "input_gain", "Input", 0 },
                                  { "output_gain", "Output", 0 }, { "focus", "Focus", 50 }, { "push", "Push", 0 },
                                  { "harmonics", "Harmonics", 0 }, { "dimension", "Dimension", 0 },
                                  { "harmonics_type", "Harmonics Type", 1 }, { "ceiling", "Output Max", -0.1f },
                                  { "linearphase", "Linear Phase", 0 }, { "dither", "Dither", 0 }, { "quality", "Quality", 1 },
                                  { "stereo", "Stereo Mode", 1 }, { "stlink", "Stereo Link", 1 } };
    // A parameter that is added, removed or moved breaks this comparison, since the table is
    // matched by position.
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), expected[i].id) << "position " << i;
        EXPECT_EQ (withId->getName (100), expected[i].name);
        // The default is stored normalised, so it is converted back; the tolerance absorbs the
        // rounding of that step.
        EXPECT_NEAR (withId->convertFrom0to1 (withId->getDefaultValue()), expected[i].defaultPlain, 1e-4f) << expected[i].id;
        EXPECT_EQ (withId->getLabel(), "") << "units live in the texts, not in the host's label";
    }
    // "help" is known to the registry, as the flag check below shows, but is not exposed to the
    // host.
    EXPECT_EQ (p.getParameterManager().getParam ("help"), nullptr);
    EXPECT_EQ (p.getBypassParameter(), &param (p, "host_bypass"));

    for (const char* id : { "linearphase", "dither", "quality", "stereo", "stlink" })
        EXPECT_FALSE (param (p, id).isAutomatable()) << id;
    for (const char* id : { "ceiling", "host_bypass", "linearphase", "dither", "quality", "stereo", "stlink", "help" })
        EXPECT_TRUE (p.getParameterManager().getParamData (id).excludeFromPreset) << id;
    for (const char* id : { "power", "input_gain", "output_gain", "focus", "push", "harmonics", "dimension", "harmonics_type" })
        EXPECT_FALSE (p.getParameterManager().getParamData (id).excludeFromPreset) << id;
}

TEST (ParameterSet, Texts)
{
    CorvaneAudioProcessor p;
    struct Case { const char* id; float value; const char* text; };
    // The pairs mark edges of the formatting: 49.9 is cut to "49%" and not rounded up, zero gain
    // carries no plus sign, and output gain reads "-Inf" at -60.0 but is still a number at -59.9.
    const Case cases[] = { { "input_gain", 3.5f, "+3.5 dB" },      { "input_gain", 0.0f, "0.0 dB" },
                           { "input_gain", -12.0f, "-12.0 dB" },   { "output_gain", -60.0f, "-Inf" },
                           { "output_gain", -59.9f, "-59.9 dB" },  { "focus", 49.9f, "49%" },
                           { "push", 100.0f, "100%" },             { "ceiling", -0.1f, "-0.1 dB" },
                           { "ceiling", 0.0f, "0.0 dB" },          { "harmonics_type", 2.0f, "WARM" },
                           { "quality", 3.0f, "Pristine" },        { "dither", 1.0f, "Dither 16 bits" },
                           { "power", 1.0f, "On" },                { "stereo", 0.0f, "Off" } };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (p, c.id, c.value), c.text) << c.id << " at " << c.value;
}

TEST (ParameterSet, ParsingTypedText)
{
    CorvaneAudioProcessor p;
    struct Case { const char* id; const char* text; float expected; };
    // Power goes by words: "y" and "on" switch it on, while "1" gives off. The harmonics type
    // accepts a name in lower case or an index, and "-Inf" returns to the bottom of the gain
    // range, -60.
    const Case cases[] = { { "power", "y", 1.0f }, { "power", "1", 0.0f }, { "power", "on", 1.0f },
                           { "input_gain", "+3.5 dB", 3.5f }, { "focus", "25%", 25.0f },
                           { "harmonics_type", "warm", 2.0f }, { "harmonics_type", "0", 0.0f },
                           { "output_gain", "-Inf", -60.0f } };
    for (const auto& c : cases)
    {
        auto& prm = param (p, c.id);
        // getValueForText returns a normalised value, which is converted so that the table can
        // stay in plain units.
        EXPECT_NEAR (prm.convertFrom0to1 (prm.getValueForText (c.text)), c.expected, 1e-4f) << c.id << " <- " << c.text;
    }
}

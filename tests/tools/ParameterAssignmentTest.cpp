/*
 * Resolves pairs of parameter ID and text against a processor's parameters, as a command line
 * would supply them, and checks both outcomes. An accepted text yields an assignment holding the
 * parameter and a normalised value; a refused one yields a one-line message and leaves the
 * assignment empty. Applying is a separate step after resolving, and the last test checks its
 * effect on the parameter itself.
 */
#include "PassThroughProcessor.h"
#include "plugin/ParamIDs.h"
#include "tools/render/ParameterAssignment.h"
#include <gtest/gtest.h>

using plumora::render::ParameterAssignment;

TEST (ParameterAssignment, AcceptsPlainValuesAndTheParametersOwnTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
        // In the parameter's own units: dB for the ceiling, the index for a choice, and 0 or 1 for
        // a switch.
        float expectedPlain;
    };
    const Case cases[] = {
        { ParamIDs::ceiling, "-1", -1.0f },
        { ParamIDs::ceiling, "-1 dB", -1.0f },          // with its unit
        { ParamIDs::ceiling, "-0.1DB", -0.1f },
        { ParamIDs::ceiling, "-60", -60.0f },           // range ends are inside
        { ParamIDs::ceiling, "0", 0.0f },
        { ParamIDs::ceiling, "  -3.5  ", -3.5f },
        { ParamIDs::harmonicsType, "WARM", 2.0f },
        { ParamIDs::harmonicsType, "grit", 0.0f },     // any case
        { ParamIDs::harmonicsType, "1", 1.0f },        // plain index
        { ParamIDs::power, "Off", 0.0f },
        { ParamIDs::power, "on", 1.0f },
        { ParamIDs::power, "0", 0.0f },
        { ParamIDs::focus, "50%", 50.0f },              // unit taken from the text when there is no label
        { ParamIDs::focus, "49.9 %", 49.9f },
        { "mix", "0.25", 0.25f },               // no unit at all
    };
    plumora::test::PassThroughProcessor processor;
    for (const auto& c : cases)
    {
        ParameterAssignment assignment;
        const auto result = ParameterAssignment::resolve (processor, c.id, c.text, assignment);
        ASSERT_TRUE (result.wasOk()) << c.id << "=" << c.text << ": " << result.getErrorMessage();
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (assignment.getParameter());
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), c.id);
        // The assignment stores a value from 0 to 1, so it is converted back before comparing.
        // WARM, for example, is the last of three choices and is stored as 1, which converts to
        // index 2. The tolerance covers float rounding on the way there and back.
        EXPECT_NEAR (ranged->convertFrom0to1 (assignment.getNormalisedValue()), c.expectedPlain, 1.0e-4f) << c.id << "=" << c.text;
    }
}

TEST (ParameterAssignment, RejectsWhatTheParameterCannotTakeWithOneLine)
{
    struct Case
    {
        const char* what;
        const char* id;
        const char* text;
        const char* expectedInMessage;
    };
    // The first ID is a real constant, but this processor has no such parameter, so the message
    // must list those it does have. Several texts begin with a valid number, such as "-1x" and "50
    // dB", to show that the whole text has to match.
    const Case cases[] = {
        { "unknown ID lists the known ones", ParamIDs::push, "50", "unknown parameter 'push' (known: power, ceiling, harmonics_type, focus, mix)" },
        { "IDs are exact", "Ceiling", "-1", "unknown parameter" },
        { "above the range", ParamIDs::ceiling, "0.5", "out of range; expected a number from -60 to 0 dB" },
        { "below the range", ParamIDs::ceiling, "-61", "out of range" },
        { "garbage for a float (a lenient parser would read 0)", ParamIDs::ceiling, "loud", "not a value" },
        { "number with trailing garbage", ParamIDs::ceiling, "-1x", "not a value" },
        { "not a number at all", ParamIDs::ceiling, "nan", "not a value" },
        { "unknown choice (a lenient parser would read index 0)", ParamIDs::harmonicsType, "SOFT", "one of GRIT, PURE, WARM" },
        { "choice index out of range", ParamIDs::harmonicsType, "3", "out of range" },
        { "fractional choice index", ParamIDs::harmonicsType, "1.5", "not a whole number" },
        { "switch given a word it does not show", ParamIDs::power, "yes", "not a value" },
        { "switch given 2", ParamIDs::power, "2", "out of range" },
        { "a unit the parameter does not show", ParamIDs::focus, "50 dB", "not a value of this parameter; expected a number from 0 to 100%" },
    };
    plumora::test::PassThroughProcessor processor;
    for (const auto& c : cases)
    {
        // A new object for each case, so the null check below cannot be affected by an earlier
        // one.
        ParameterAssignment assignment;
        const auto result = ParameterAssignment::resolve (processor, c.id, c.text, assignment);
        ASSERT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedInMessage)) << c.what << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsChar ('\n')) << c.what;
        // A failed resolve must not leave a parameter behind that a caller could go on to apply.
        EXPECT_EQ (assignment.getParameter(), nullptr) << c.what;
    }
}

TEST (ParameterAssignment, AppliesTheValueLikeAHost)
{
    plumora::test::PassThroughProcessor processor;
    ParameterAssignment assignment;
    ASSERT_TRUE (ParameterAssignment::resolve (processor, ParamIDs::harmonicsType, "WARM", assignment).wasOk());
    // The parameter is read only after this call, through the processor's own member, so the value
    // must have reached the processor.
    assignment.apply();
    EXPECT_EQ (processor.harmonicsType->getIndex(), 2);
}

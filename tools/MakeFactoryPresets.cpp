// make-factory-presets FOLDER: writes the factory presets into FOLDER (resources/presets/Factory in
// the source tree, where a test checks that they match what this program writes now).
#include "plugin/FactoryPresets.h"
#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::fputs ("usage: make-factory-presets FOLDER\n", stderr);
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto result = FactoryPresets::writeAll (folder);
    if (result.failed())
    {
        std::fprintf (stderr, "make-factory-presets: %s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }
    for (const auto& d : FactoryPresets::getDefinitions())
        std::printf ("%s\n", folder.getChildFile (juce::String (d.name) + ".crv").getFullPathName().toRawUTF8());
    return 0;
}

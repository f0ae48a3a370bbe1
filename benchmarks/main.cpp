#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// JUCE stays initialised for the whole run (the processor's parameter registry uses the message
// thread's timers) and shuts down before the static objects are destroyed.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <mutex>

namespace plumora::test
{
/** Records what a host would see of a processor's parameters: value changes and change gestures,
    from any thread, in order. */
class HostRecorder : private juce::AudioProcessorListener
{
public:
    enum class Kind { change, begin, end };
    struct Event
    {
        Kind kind;
        int index;
        float value;
        bool onMessageThread;
    };

    explicit HostRecorder (juce::AudioProcessor& processor);
    ~HostRecorder() override;

    std::vector<Event> events() const;
    /** Events of one kind for the parameter with the given host index. */
    int count (Kind kind, int index) const;
    /** The parameter's events as a string of letters: c change, b begin, e end (e.g. "bcce"). */
    std::string sequence (int index) const;
    void clear();

private:
    void add (Event e);
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { add ({ Kind::change, index, value, isMessageThread() }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ Kind::begin, index, 0.0f, isMessageThread() }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ Kind::end, index, 0.0f, isMessageThread() }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    static bool isMessageThread();

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> recorded;
};
} // namespace plumora::test

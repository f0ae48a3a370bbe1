/*
 * Registers as a processor listener for its lifetime and keeps the events in arrival order.
 * Writers and readers share one mutex, so events may come from a different thread than the
 * queries.
 */
#include "HostRecorder.h"

namespace plumora::test
{
HostRecorder::HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }

HostRecorder::~HostRecorder() { processor.removeListener (this); }

bool HostRecorder::isMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

void HostRecorder::add (Event e)
{
    const std::lock_guard<std::mutex> lock (mutex);
    recorded.push_back (e);
}

// Returns a copy, so count and sequence can loop over it without holding the lock.
std::vector<HostRecorder::Event> HostRecorder::events() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return recorded;
}

int HostRecorder::count (Kind kind, int index) const
{
    int n = 0;
    for (const auto& e : events())
        n += (e.kind == kind && e.index == index) ? 1 : 0;
    return n;
}

std::string HostRecorder::sequence (int index) const
{
    // A begin, two changes and an end read as "bcce".
    std::string s;
    for (const auto& e : events())
        if (e.index == index)
            s += e.kind == Kind::change ? 'c' : (e.kind == Kind::begin ? 'b' : 'e');
    return s;
}

void HostRecorder::clear()
{
    const std::lock_guard<std::mutex> lock (mutex);
    recorded.clear();
}
} // namespace plumora::test

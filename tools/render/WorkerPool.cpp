/*
 * Worker threads take tasks from a shared queue while the owner thread, inside waitForAll, runs
 * the calls that tasks hand back to it. One mutex guards both queues and the counters, and is
 * released while a task, call or tick runs. A task that uses callOnOwner blocks until the owner
 * reaches waitForAll.
 */
#include "WorkerPool.h"
#include <chrono>

namespace plumora::render
{
WorkerPool::WorkerPool (int threads)
{
    for (int i = 0; i < std::max (1, threads); ++i)
        workers.emplace_back ([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    // Must come before the joins: a worker blocked in callOnOwner would never exit.
    waitForAll();
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    tasksChanged.notify_all();
    for (auto& w : workers)
        w.join();
}

void WorkerPool::add (std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        tasks.push_back (std::move (task));
    }
    tasksChanged.notify_one();
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> guard (lock);
    while (true)
    {
        tasksChanged.wait (guard, [this] { return stopping || ! tasks.empty(); });
        if (tasks.empty())
            return;
        auto task = std::move (tasks.front());
        tasks.pop_front();
        // Counted under the same lock as the pop, so waitForAll cannot take this task for
        // finished.
        ++running;
        guard.unlock();
        task();
        guard.lock();
        --running;
        ownerWanted.notify_all();
    }
}

void WorkerPool::callOnOwner (const std::function<void()>& call)
{
    if (std::this_thread::get_id() == owner)
    {
        call();
        return;
    }
    std::unique_lock<std::mutex> guard (lock);
    calls.push_back (&call);
    // A call stays queued until it has returned, so with 5 served and 3 queued, this one included,
    // the ticket is 8.
    const auto ticket = callsServed + (long long) calls.size();
    ownerWanted.notify_all();
    callServed.wait (guard, [&] { return callsServed >= ticket; });
}

void WorkerPool::waitForAll (const std::function<void()>& tick)
{
    std::unique_lock<std::mutex> guard (lock);
    while (true)
    {
        while (! calls.empty())
        {
            const auto* call = calls.front();
            guard.unlock();
            (*call)();
            guard.lock();
            calls.pop_front();
            ++callsServed;
            callServed.notify_all();
        }
        if (tasks.empty() && running == 0)
            return;
        ownerWanted.wait_for (guard, std::chrono::milliseconds (100), [this] { return ! calls.empty() || (tasks.empty() && running == 0); });
        if (tick)
        {
            guard.unlock();
            tick();
            guard.lock();
        }
    }
}
} // namespace plumora::render

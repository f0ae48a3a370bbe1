#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plumora::render
{
/** Runs tasks on a fixed number of worker threads, while the thread that owns the pool serves the
    calls only it may make (building processors and loading presets, which belong to the message
    thread) and redraws progress. */
class WorkerPool
{
public:
    /** Starts `threads` workers (at least one). */
    explicit WorkerPool (int threads);
    /** Waits for the tasks queued, then stops the workers. */
    ~WorkerPool();
    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    /** Queues a task for the next free worker. Owner thread. */
    void add (std::function<void()> task);

    /** Runs `call` on the owner thread: at once from the owner, else waiting until the owner serves
        it in waitForAll. Any thread. */
    void callOnOwner (const std::function<void()>& call);

    /** Serves calls from the workers until every task queued has finished, running `tick` about ten
        times a second meanwhile. Owner thread. */
    void waitForAll (const std::function<void()>& tick = {});

private:
    void work();

    std::mutex lock;
    std::condition_variable tasksChanged, ownerWanted, callServed;
    std::deque<std::function<void()>> tasks;
    std::deque<const std::function<void()>*> calls;
    long long callsServed = 0;
    int running = 0;
    bool stopping = false;
    std::thread::id owner = std::this_thread::get_id();
    std::vector<std::thread> workers;
};
} // namespace plumora::render

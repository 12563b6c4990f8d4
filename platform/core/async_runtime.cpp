/*
 * Feeds background work to detached threads through one locked queue, from which jobs are taken in
 * the order they were added.
 */
#include "platform/core/async_runtime.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace velka::platform {

// Shared with the workers, so that a worker that outlives the runtime still finds it.
struct AsyncRuntime::Queue {
    std::mutex work_lock;
    std::condition_variable work_changed;
    std::deque<std::function<void()>> work;
    bool stopping { false };
};

AsyncRuntime::AsyncRuntime(unsigned worker_count)
    : m_worker_count(worker_count == 0 ? 1 : worker_count)
    , m_queue(std::make_shared<Queue>())
{
}

AsyncRuntime::~AsyncRuntime()
{
    {
        std::scoped_lock guard(m_queue->work_lock);
        m_queue->stopping = true;
        // Work that has not started is dropped here, while running work goes on in its detached
        // thread.
        m_queue->work.clear();
    }
    m_queue->work_changed.notify_all();
}

void AsyncRuntime::spawn(std::function<void()> work)
{
    std::call_once(m_workers_started, [this] {
        for (unsigned i = 0; i < m_worker_count; ++i)
            std::thread(work_loop, m_queue).detach();
    });
    {
        std::scoped_lock guard(m_queue->work_lock);
        if (m_queue->stopping)
            return;
        m_queue->work.push_back(std::move(work));
    }
    m_queue->work_changed.notify_one();
}

void AsyncRuntime::work_loop(std::shared_ptr<Queue> queue)
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(queue->work_lock);
            // The condition is tested under the lock before sleeping, so work queued before a
            // worker got here is not missed.
            queue->work_changed.wait(guard, [&] { return queue->stopping || !queue->work.empty(); });
            if (queue->stopping)
                return;
            work = std::move(queue->work.front());
            queue->work.pop_front();
        }
        // Runs with the lock released, so other workers and spawn are not held up.
        work();
    }
}

}

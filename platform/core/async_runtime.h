#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace velka::platform {

// A small pool of worker threads for background work, started on first use. Work still
// running when the runtime goes away (a download at exit) is abandoned, never waited for.
class AsyncRuntime {
public:
    explicit AsyncRuntime(unsigned worker_count = 2);
    ~AsyncRuntime();
    AsyncRuntime(AsyncRuntime const&) = delete;
    AsyncRuntime& operator=(AsyncRuntime const&) = delete;

    void spawn(std::function<void()> work);

private:
    struct Queue;
    static void work_loop(std::shared_ptr<Queue>);

    unsigned m_worker_count;
    std::shared_ptr<Queue> m_queue;
    std::once_flag m_workers_started;
};

}

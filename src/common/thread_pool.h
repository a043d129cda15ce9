#pragma once
// An elastic pool for blocking work: a job never waits for another job to finish. When every
// worker is busy a new one is started; workers idle for a while beyond the kept few end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kivo {

class ElasticPool {
  public:
    explicit ElasticPool(std::size_t keep_idle = 4,
                         std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
    // Waits for every submitted job to finish.
    ~ElasticPool();
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    // Throws std::system_error when a thread is needed and cannot be made; the job is then dropped.
    void submit(std::function<void()> job);

    template <class F>
    auto run(F&& f) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        auto future = task->get_future();
        submit([task] { (*task)(); });
        return future;
    }

    std::size_t worker_count() const;

  private:
    void worker_loop();

    const std::size_t keep_idle_;
    const std::chrono::milliseconds idle_timeout_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The process-wide pool for blocking command bodies; lives until the process ends.
ElasticPool& blocking_pool();

}  // namespace kivo

#pragma once
// The UI thread as a place to post work to. The GTK shell posts through its main context; the
// command host and the tests run a LoopUiExecutor on a thread of their own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kivo {

class UiExecutor {
  public:
    virtual ~UiExecutor() = default;
    // Runs the task once on the UI thread, after the tasks posted before it. Any thread may post.
    virtual void post(std::function<void()> task) = 0;
};

// A poster is done with the executor once its task is queued: the executor may be destroyed as
// soon as the tasks it waited for have run, while the threads that posted them still run on.
class LoopUiExecutor final : public UiExecutor {
  public:
    void post(std::function<void()> task) override;

    // Runs posted tasks on the calling thread until stop() is called.
    void run();
    void stop();

    // Runs the tasks queued now (and those they post) without waiting; answers how many ran.
    std::size_t run_pending();

    // Waits until a task is queued or the time passes, then runs the queued tasks; answers how
    // many ran.
    std::size_t run_for(std::chrono::milliseconds wait);

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
};

}  // namespace kivo

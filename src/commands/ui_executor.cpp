#include "commands/ui_executor.h"

namespace kivo {

// Signals under the lock: whoever runs the task takes the lock after this, so once the task has
// run the poster is done with the executor, and the executor may be destroyed.
void LoopUiExecutor::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_.notify_one();
}

void LoopUiExecutor::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        while (!stopping_ && !tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }
    stopping_ = false;
}

void LoopUiExecutor::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
}

std::size_t LoopUiExecutor::run_pending() {
    std::size_t ran = 0;
    std::unique_lock lock(mutex_);
    while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        ++ran;
        lock.lock();
    }
    return ran;
}

std::size_t LoopUiExecutor::run_for(std::chrono::milliseconds wait) {
    {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, wait, [&] { return !tasks_.empty(); });
    }
    return run_pending();
}

}  // namespace kivo

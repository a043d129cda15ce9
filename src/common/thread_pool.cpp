#include "common/thread_pool.h"

#include <algorithm>

namespace kivo {

ElasticPool::ElasticPool(std::size_t keep_idle, std::chrono::milliseconds idle_timeout)
    : keep_idle_(keep_idle), idle_timeout_(idle_timeout) {}

ElasticPool::~ElasticPool() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
        // Workers leave only once the queue is empty; join them all, the ended ones included.
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

void ElasticPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size()) {
        wake_.notify_one();
        return;
    }
    // Reap threads that ended on their own so the list stays small.
    if (!finished_.empty()) {
        for (auto id : finished_) {
            auto it =
                std::find_if(threads_.begin(), threads_.end(), [&](auto& t) { return t.get_id() == id; });
            if (it != threads_.end()) {
                it->join();
                threads_.erase(it);
            }
        }
        finished_.clear();
    }
    ++workers_;
    try {
        threads_.emplace_back([this] { worker_loop(); });
    } catch (...) {
        // No thread took the job: it leaves the queue, so a caller that sees the failure is the
        // only one to answer for it.
        --workers_;
        jobs_.pop_back();
        throw;
    }
}

void ElasticPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (jobs_.empty() && !stopping_) {
            ++idle_;
            bool woke = wake_.wait_for(lock, idle_timeout_, [&] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (!woke && workers_ > keep_idle_) {
                --workers_;
                finished_.push_back(std::this_thread::get_id());
                return;
            }
        }
        if (jobs_.empty()) {  // stopping and nothing left
            --workers_;
            return;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

std::size_t ElasticPool::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

ElasticPool& blocking_pool() {
    // Never destroyed: jobs may still block when the process exits.
    static ElasticPool* pool = new ElasticPool();
    return *pool;
}

}  // namespace kivo

#include "common/thread_pool.h"

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

#include "support/wait.h"

namespace kivo {
namespace {

TEST(ElasticPool, GrowsWhenEveryWorkerBlocks) {
    // Twenty jobs that each wait for all the others can only finish if twenty run at once.
    ElasticPool pool(2, std::chrono::milliseconds(50));
    constexpr int kJobs = 20;
    std::latch all_started(kJobs);
    std::atomic<int> done{0};
    for (int i = 0; i < kJobs; ++i) {
        pool.submit([&] {
            all_started.arrive_and_wait();
            ++done;
        });
    }
    all_started.wait();
    auto f = pool.run([] { return 42; });
    EXPECT_EQ(f.get(), 42);
    while (done.load() < kJobs) std::this_thread::yield();
}

TEST(ElasticPool, IdleWorkersShrinkToTheKeptFew) {
    ElasticPool pool(1, std::chrono::milliseconds(20));
    std::latch go(1);
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 6; ++i) futures.push_back(pool.run([&] { go.wait(); }));
    go.count_down();
    for (auto& f : futures) f.get();
    const auto give_up = std::chrono::steady_clock::now() + test::kEventWait;
    while (pool.worker_count() > 1 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.worker_count(), 1u);
    EXPECT_EQ(pool.run([] { return 7; }).get(), 7);
}

TEST(ElasticPool, DestructorWaitsForQueuedJobs) {
    std::atomic<int> done{0};
    {
        ElasticPool pool(1);
        for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 50);
}

}  // namespace
}  // namespace kivo

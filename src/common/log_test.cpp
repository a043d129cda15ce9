/*
 * Uses CapturedLog to check that lines logged from several threads arrive whole on the right
 * stream, and that nested captures hand the sink back.
 */
#include "common/log.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Log, LinesGoToTheirStreamWhole) {
    CapturedLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                std::string line = "[Kivo] thread " + std::to_string(t) + " line " + std::to_string(i);
                if (i % 2)
                    log_err(line);
                else
                    log_out(line);
            }
        });
    }
    for (auto& th : threads) th.join();
    auto out = log.out_lines();
    auto err = log.err_lines();
    // Each of the 8 threads logs 200 lines, odd ones to err and even ones to out, which makes 8 *
    // 100 per stream.
    EXPECT_EQ(out.size(), 800u);
    EXPECT_EQ(err.size(), 800u);
    for (const auto& l : out) EXPECT_EQ(l.rfind("[Kivo] thread ", 0), 0u);
}

TEST(Log, CapturedLogRestoresThePreviousSink) {
    CapturedLog outer;
    {
        CapturedLog inner;
        log_out("inner");
        EXPECT_EQ(inner.out_lines(), std::vector<std::string>{"inner"});
    }
    // With inner gone, outer receives this line, and must not have seen the earlier one.
    log_out("outer");
    EXPECT_EQ(outer.out_lines(), std::vector<std::string>{"outer"});
}

}  // namespace
}  // namespace kivo

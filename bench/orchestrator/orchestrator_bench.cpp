// Parallel workers: an orchestration of four (or sixteen) subtasks whose model replies each take
// 300 ms should take about one reply's time (plus the quick decomposition and synthesis), not four
// (or sixteen).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/log.h"
#include "orchestrator/engine.h"
#include "support/fake_model.h"

namespace {

using kivo::test::FakeReply;
// Both the delay of each slow reply and the base of the counters below, so the two stay in step.
constexpr auto kReplyTime = std::chrono::milliseconds(300);

// Keeps the benchmark's output free of the engine's log lines.
class QuietLog : public kivo::LogSink {
  public:
    void write_line(kivo::LogStream, std::string_view) override {}
};

// The text the fake model gives as its plan: for 4, the descriptions run from "part 0" to "part
// 3", each with no tools and no need of the cloud.
std::string decomposition(int subtasks) {
    kivo::Json list = kivo::Json::array();
    for (int i = 0; i < subtasks; ++i)
        list.push_back({{"description", "part " + std::to_string(i)},
                        {"tools", kivo::Json::array()},
                        {"requires_cloud", false}});
    return kivo::Json{{"subtasks", list}, {"synthesis_prompt", "Combine"}}.dump();
}

FakeReply slow_text(std::string content) {
    FakeReply reply = FakeReply::text(std::move(content));
    reply.delay = kReplyTime;
    return reply;
}

auto start_server() {
    return kivo::test::FakeModelServer::start().value();
}

// The yardstick for BM_ParallelWorkers: one delayed reply, with no orchestration around it.
void BM_OneSlowReply(benchmark::State& state) {
    auto server = start_server();
    kivo::OrchestratorConfig config;
    config.model_server = server->base_url();
    for (auto _ : state) {
        state.PauseTiming();
        server->set_replies("chat", {slow_text("answer")});
        state.ResumeTiming();
        auto reply = kivo::ollama_chat(config, {{"user", "hi", std::nullopt}}, 0.5f, 4096);
        if (!reply) state.SkipWithError(reply.error().c_str());
    }
}
BENCHMARK(BM_OneSlowReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ParallelWorkers(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    auto server = start_server();
    kivo::OrchestratorConfig config;
    config.model_server = server->base_url();
    QuietLog quiet;
    // quiet is a local, so the previous sink has to be put back before this function returns. The
    // loop therefore reports errors without returning early.
    kivo::LogSink* previous = kivo::set_log_sink(&quiet);
    for (auto _ : state) {
        state.PauseTiming();
        // The order follows the run: the plan, one slow reply per worker, then the synthesis, so 4
        // workers need 6 replies. The workers' replies are identical, so it does not matter which
        // worker asks first.
        std::vector<FakeReply> replies = {FakeReply::text(decomposition(workers))};
        for (int i = 0; i < workers; ++i) replies.push_back(slow_text("worker answer"));
        replies.push_back(FakeReply::text("combined"));
        server->set_replies("chat", std::move(replies));
        kivo::OrchestrationRegistry registry;
        state.ResumeTiming();
        auto result = kivo::run_orchestration("four things", config, registry);
        // A run with fewer workers would wait for fewer replies and its time would mean nothing,
        // so the count must match exactly.
        if (!result || result->agents_used != static_cast<std::uint64_t>(workers))
            state.SkipWithError("the orchestration did not complete every worker");
    }
    kivo::set_log_sink(previous);
    state.counters["reply_ms"] = static_cast<double>(kReplyTime.count());
    // What the replies would take one after another: 1200 ms for 4 workers, 4800 ms for 16.
    // Compare the measured time with this and with reply_ms.
    state.counters["serial_ms"] = static_cast<double>(kReplyTime.count() * workers);
}
// Real time, because the calling thread mostly waits and its processor time would hide the delays.
BENCHMARK(BM_ParallelWorkers)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

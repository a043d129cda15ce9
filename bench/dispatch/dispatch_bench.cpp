// Dispatch overhead of a small synchronous call: name lookup, argument reading and answer
// writing. The bodies do nothing, and the UI executor runs each answer at once.

#include <benchmark/benchmark.h>

#include "commands/dispatch.h"
#include "common/json_reader.h"

namespace kivo {
namespace {

class InlineUi final : public UiExecutor {
  public:
    void post(std::function<void()> task) override { task(); }
};

struct Fixture {
    Fixture() {
        // The parameter types set what a call must bring: two plain strings here, while the
        // optional one of memory_read lets its key be absent.
        bindings.bind_sync("memory_save",
                           [](std::string, std::string) -> Result<Json> { return Json("saved"); });
        bindings.bind_sync("memory_read", [](std::optional<std::string>) -> Result<Json> {
            return json_object({{"facts", Json::array()}, {"preferences", Json::array()}});
        });
    }
    CommandBindings bindings;
    StateRegistry states;
    InlineUi ui;
};

void run(benchmark::State& state, std::string_view name, const Json& payload) {
    // Built on the first call and shared by every benchmark that comes through here, so binding
    // the commands stays outside the timed loops.
    static Fixture fixture;
    Dispatcher dispatcher(fixture.bindings, fixture.states, fixture.ui);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The callback holds bytes by reference. That works because InlineUi runs a posted task
        // inside post, while this frame is still alive.
        dispatcher.dispatch(name, payload, nullptr, [&](Answer a) { bytes += a.json.size(); });
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_TwoTexts(benchmark::State& state) {
    // Parsed once before the loop, so the time holds no JSON parsing. The temporary lives until
    // run returns.
    run(state, "memory_save", *parse_json(R"({"category":"facts","content":"The user prefers dark mode."})"));
}
BENCHMARK(BM_TwoTexts);

void BM_OptionalAbsentObjectAnswer(benchmark::State& state) {
    run(state, "memory_read", Json::object());
}
BENCHMARK(BM_OptionalAbsentObjectAnswer);

void BM_MissingKeyRejection(benchmark::State& state) {
    run(state, "memory_save", *parse_json(R"({"category":"facts"})"));
}
BENCHMARK(BM_MissingKeyRejection);

void BM_NotFound(benchmark::State& state) {
    // One letter short of memory_save, so the lookup finds no binding.
    run(state, "memory_sav", Json::object());
}
BENCHMARK(BM_NotFound);

void BM_FindCommand(benchmark::State& state) {
    // No Dispatcher here: the name lookup alone.
    for (auto _ : state) benchmark::DoNotOptimize(find_command("system_volume_set"));
}
BENCHMARK(BM_FindCommand);

}  // namespace
}  // namespace kivo

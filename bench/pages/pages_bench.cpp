// Serving the main page as the web view asks for it: resolve, decompress, nonces, policy.

#include <benchmark/benchmark.h>

#include "pages/serve.h"

namespace {

void BM_ServeIndex(benchmark::State& state) {
    // Fetched before the loop, so the timing covers only serving from the table.
    const kivo::PageTable& table = kivo::embedded_page_table();
    std::size_t bytes = 0;
    for (auto _ : state) {
        kivo::PageResponse response = kivo::serve_page(table, "/");
        // Summed over the iterations because the rate is set once, after the loop: ten bodies of
        // 1,000 bytes give 10,000.
        bytes += response.body.size();
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ServeIndex);

void BM_ServeNotFoundPage(benchmark::State& state) {
    const kivo::PageTable& table = kivo::embedded_page_table();
    for (auto _ : state) benchmark::DoNotOptimize(kivo::serve_page(table, "/404"));
}
BENCHMARK(BM_ServeNotFoundPage);

// Calls the lookup alone, so unlike the benchmarks above its time holds no building of a response.
void BM_ResolveUnknownPath(benchmark::State& state) {
    const kivo::PageTable& table = kivo::embedded_page_table();
    for (auto _ : state) benchmark::DoNotOptimize(kivo::resolve_page(table, "/sv/"));
}
BENCHMARK(BM_ResolveUnknownPath);

}  // namespace

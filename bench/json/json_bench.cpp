// Reading cost per byte of large JSON texts: an object of many keys should cost about what an
// array of the same size costs, whichever way it is read (generic value, map kind, a record's
// `any` field, an already parsed value) and when its keys come unsorted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/json_reader.h"

namespace kivo {
namespace {

constexpr std::size_t kTargetBytes = 1 << 20;

// "key_0000123" and so on, in a fixed shuffled order.
std::vector<std::string> shuffled_keys(std::size_t count) {
    std::vector<std::string> keys;
    keys.reserve(count);
    char buf[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "key_%07zu", i);
        keys.emplace_back(buf);
    }
    std::mt19937 random(12345);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

std::string object_of(const std::vector<std::string>& keys) {
    std::string out = "{";
    for (const auto& key : keys) {
        if (out.size() > 1) out.push_back(',');
        out += "\"" + key + "\":\"v\"";
    }
    out.push_back('}');
    return out;
}

// About 1 MB: {"key_…":"v",…} with ~50k keys.
const std::string& object_text() {
    static const std::string text = object_of(shuffled_keys(kTargetBytes / 20));
    return text;
}

// The same with its keys in ascending order, as this system writes generic objects.
const std::string& sorted_object_text() {
    static const std::string text = [] {
        auto keys = shuffled_keys(kTargetBytes / 20);
        std::sort(keys.begin(), keys.end());
        return object_of(keys);
    }();
    return text;
}

// About 1 MB: ["key_…","v",…], the same strings as the object's keys and values.
const std::string& array_text() {
    static const std::string text = [] {
        const auto keys = shuffled_keys(kTargetBytes / 20);
        std::string out = "[";
        for (const auto& key : keys) {
            if (out.size() > 1) out.push_back(',');
            out += "\"" + key + "\",\"v\"";
        }
        out.push_back(']');
        return out;
    }();
    return text;
}

template <class Read>
void read_text(benchmark::State& state, const std::string& text, Read read) {
    for (auto _ : state) {
        auto value = read(text);
        if (!value) {
            state.SkipWithError(value.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(value->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["members"] = static_cast<double>(parse_json(text)->size());
}

void BM_ParseArray(benchmark::State& state) {
    read_text(state, array_text(), [](const std::string& t) { return parse_json(t); });
}
BENCHMARK(BM_ParseArray)->Unit(benchmark::kMillisecond);

void BM_ParseObject(benchmark::State& state) {
    read_text(state, object_text(), [](const std::string& t) { return parse_json(t); });
}
BENCHMARK(BM_ParseObject)->Unit(benchmark::kMillisecond);

void BM_ParseObjectSortedKeys(benchmark::State& state) {
    read_text(state, sorted_object_text(), [](const std::string& t) { return parse_json(t); });
}
BENCHMARK(BM_ParseObjectSortedKeys)->Unit(benchmark::kMillisecond);

void BM_ParseObjectRefusingDuplicates(benchmark::State& state) {
    read_text(state, object_text(), [](const std::string& t) {
        return parse_json(t, JsonReadOptions{.reject_duplicate_keys = true});
    });
}
BENCHMARK(BM_ParseObjectRefusingDuplicates)->Unit(benchmark::kMillisecond);

void BM_ReadListKind(benchmark::State& state) {
    const Kind kind = kinds::list(kinds::text());
    read_text(state, array_text(), [&](const std::string& t) { return read_json_as(t, kind); });
}
BENCHMARK(BM_ReadListKind)->Unit(benchmark::kMillisecond);

void BM_ReadMapKind(benchmark::State& state) {
    const Kind kind = kinds::map(kinds::text());
    read_text(state, object_text(), [&](const std::string& t) { return read_json_as(t, kind); });
}
BENCHMARK(BM_ReadMapKind)->Unit(benchmark::kMillisecond);

// A gateway-style frame whose arguments are the large object, and one where it sits under a key
// the record does not know (skipped).
void BM_ReadFrameWithLargeArgs(benchmark::State& state) {
    const Kind frame =
        kinds::record("Frame", {{"type", kinds::text()}, optional_field("args", kinds::any())});
    const std::string text = R"({"type":"command","args":)" + object_text() + "}";
    read_text(state, text, [&](const std::string& t) { return read_json_as(t, frame); });
}
BENCHMARK(BM_ReadFrameWithLargeArgs)->Unit(benchmark::kMillisecond);

void BM_ReadFrameSkippingLargeMember(benchmark::State& state) {
    const Kind frame = kinds::record("Frame", {{"type", kinds::text()}});
    const std::string text = R"({"type":"command","extra":)" + object_text() + "}";
    read_text(state, text, [&](const std::string& t) { return read_json_as(t, frame); });
}
BENCHMARK(BM_ReadFrameSkippingLargeMember)->Unit(benchmark::kMillisecond);

// From an already parsed value, as command arguments are read.
void BM_ReadParsedObjectAsAny(benchmark::State& state) {
    const Json parsed = *parse_json(object_text());
    for (auto _ : state) {
        auto value = read_value_as(parsed, kinds::any());
        benchmark::DoNotOptimize(value->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object_text().size()));
}
BENCHMARK(BM_ReadParsedObjectAsAny)->Unit(benchmark::kMillisecond);

// sort_keys on an object built in code in shuffled key order.
void BM_SortKeysOfBuiltObject(benchmark::State& state) {
    Json built = Json::object();
    Json::object_t& members = built.get_ref<Json::object_t&>();
    for (const auto& key : shuffled_keys(kTargetBytes / 20)) members.emplace_back(key, Json("v"));
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = built;
        state.ResumeTiming();
        sort_keys(copy);
        benchmark::DoNotOptimize(copy.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object_text().size()));
}
BENCHMARK(BM_SortKeysOfBuiltObject)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo

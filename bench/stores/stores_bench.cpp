// The store commands beside the same statements run straight through SQLite's C API, each with
// its own open and close per operation, so the difference is the wrapper's and the JSON's cost.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/time.h"
#include "stores/conversation_store.h"
#include "stores/memory_store.h"

namespace {

using namespace kivo;

// Sizes of the data BenchHome writes: one conversation of 1000 messages, and 10000 memories over
// 20 categories, so 500 in each.
constexpr int kMessages = 1000;
constexpr int kMemories = 10000;
constexpr int kCategories = 20;

// Builds a temporary home with both databases filled, for the benchmarks to share. The
// constructor's steps depend on their order: the folder, then the init calls, then the rows, since
// the raw INSERT expects the memories table to exist.
struct BenchHome {
    std::filesystem::path home;
    StoreEnv env;
    std::string messages;

    BenchHome() {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kivo-stores-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        home = tmpl;
        std::filesystem::create_directories(home / ".kivo");
        env.home = home;
        if (!stores::conversations_init(env).ok() || !stores::memory_init(env).ok()) std::abort();

        Json list = Json::array();
        for (int i = 0; i < kMessages; ++i) {
            Json m = Json::object();
            m["role"] = i % 2 ? "assistant" : "user";
            m["content"] = "Message " + std::to_string(i) + ": " + std::string(120, 'x');
            m["timestamp"] = "2026-03-01T09:15:02.123Z";
            list.push_back(std::move(m));
        }
        messages = list.dump();
        // Stored once here so that the get benchmarks find a row even when a filter leaves the
        // save benchmarks out.
        if (!stores::conversations_save(env, "bench", "Bench", messages, "2026-03-01T09:00:00Z").ok())
            std::abort();

        sqlite3* db = open(home / ".kivo" / "memory.db");
        // Without one transaction around the loop, each INSERT would commit by itself, and 10000
        // commits would make the setup slow.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO memories (category, content) VALUES (?1, ?2)", -1,
                           &stmt, nullptr);
        for (int i = 0; i < kMemories; ++i) {
            // Row 27 becomes "category 7" with "memory number 27 about the user". The number keeps
            // the contents distinct, so OR IGNORE meets no repeated content to drop.
            std::string category = "category " + std::to_string(i % kCategories);
            std::string content = "memory number " + std::to_string(i) + " about the user";
            // SQLITE_TRANSIENT has SQLite copy the text: sqlite3_reset keeps the bindings, while
            // these strings end with the iteration.
            sqlite3_bind_text(stmt, 1, category.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        // Has to come before sqlite3_close, which refuses with SQLITE_BUSY while a statement is
        // still unfinalized.
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~BenchHome() { std::filesystem::remove_all(home); }

    // The connection settings every store connection has.
    static sqlite3* open(const std::filesystem::path& path) {
        // The caller owns the handle and closes it. A failed open ends the process, so callers use
        // the result unchecked.
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        return db;
    }
};

BenchHome& bench_home() {
    // Built on the first call and kept until the program exits. The benchmarks call this before
    // their loop, and only the loop is timed, so the setup stays out of the results.
    static BenchHome home;
    return home;
}

void BM_ConversationsSave(benchmark::State& state) {
    auto& b = bench_home();
    for (auto _ : state) {
        auto saved = stores::conversations_save(b.env, "bench", "Bench", b.messages, "2026-03-01T09:00:00Z");
        benchmark::DoNotOptimize(saved);
    }
    // The byte rate counts the message text only, not the title or the dates. The cast keeps the
    // product signed, like iterations().
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.messages.size()));
}
BENCHMARK(BM_ConversationsSave);

// Opens, prepares, writes, finalizes and closes within the timed loop. The id is the same each
// time, so OR REPLACE overwrites the one row and the table does not grow.
void BM_ConversationsSaveDirect(benchmark::State& state) {
    auto& b = bench_home();
    auto path = b.home / ".kivo" / "conversations.db";
    for (auto _ : state) {
        sqlite3* db = BenchHome::open(path);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT OR REPLACE INTO conversations (id, title, messages, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            -1, &stmt, nullptr);
        auto now = rfc3339_utc(now_utc());
        sqlite3_bind_text(stmt, 1, "bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, "Bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, b.messages.data(), static_cast<int>(b.messages.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, "2026-03-01T09:00:00Z", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 5, now.c_str(), -1, SQLITE_TRANSIENT);
        // No transaction is open, so this step also commits, and the measured time includes the
        // commit.
        benchmark::DoNotOptimize(sqlite3_step(stmt));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.messages.size()));
}
BENCHMARK(BM_ConversationsSaveDirect);

void BM_ConversationsGet(benchmark::State& state) {
    auto& b = bench_home();
    for (auto _ : state) {
        auto conversation = stores::conversations_get(b.env, "bench");
        benchmark::DoNotOptimize(conversation);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.messages.size()));
}
BENCHMARK(BM_ConversationsGet);

void BM_ConversationsGetDirect(benchmark::State& state) {
    auto& b = bench_home();
    auto path = b.home / ".kivo" / "conversations.db";
    for (auto _ : state) {
        sqlite3* db = BenchHome::open(path);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT id, title, messages, created_at, updated_at FROM conversations WHERE id = ?1", -1,
            &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, "bench", -1, SQLITE_STATIC);
        std::vector<std::string> columns;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < 5; ++i) {
                // The text pointer belongs to the statement and ends with sqlite3_finalize, so the
                // columns are copied into strings first.
                columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            }
        }
        benchmark::DoNotOptimize(columns);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(b.messages.size()));
}
BENCHMARK(BM_ConversationsGetDirect);

void BM_MemoryReadAll(benchmark::State& state) {
    auto& b = bench_home();
    for (auto _ : state) {
        auto memories = stores::memory_read(b.env, std::nullopt);
        benchmark::DoNotOptimize(memories);
    }
    state.SetItemsProcessed(state.iterations() * kMemories);
}
BENCHMARK(BM_MemoryReadAll);

void BM_MemoryReadAllDirect(benchmark::State& state) {
    auto& b = bench_home();
    auto path = b.home / ".kivo" / "memory.db";
    for (auto _ : state) {
        sqlite3* db = BenchHome::open(path);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT category, content FROM memories ORDER BY category, created_at DESC",
                           -1, &stmt, nullptr);
        std::map<std::string, std::vector<std::string>> by_category;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The first row of a category creates its empty list through operator[]; later rows
            // append to it and keep the query's order, newest first. The result is 20 lists of
            // 500.
            by_category[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))].emplace_back(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        }
        benchmark::DoNotOptimize(by_category);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kMemories);
}
BENCHMARK(BM_MemoryReadAllDirect);

}  // namespace

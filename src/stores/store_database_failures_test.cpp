// A database that another connection holds locked, or a file that is no database, is reported by
// each command in the words of the step that first needed the database.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stores/autonomous_store.h"
#include "stores/conversation_store.h"
#include "stores/memory_store.h"
#include "stores/store_test_support.h"
#include "stores/training_log.h"

namespace kivo::stores {
namespace {

using namespace std::chrono_literals;

// The answer as the page sees it: the compact value, or "error: " and the error text.
std::string answer(const Result<Json>& r) {
    if (!r) return "error: " + r.error();
    return write_json(*r);
}

struct Case {
    const char* file;
    const char* name;
    std::function<Result<Json>(const StoreEnv&)> call;
    std::string expected;  // "{}" stands for the database's message
};

std::vector<Case> cases() {
    auto init_tasks = [](const StoreEnv& env) -> Result<Json> {
        auto done = init_autonomous_db(env);
        if (!done) return err(done.error());
        return Json(nullptr);
    };
    return {
        {"memory.db", "memory_init", [](auto& env) { return memory_init(env); }, "error: Init error: {}"},
        {"memory.db", "memory_read", [](auto& env) { return memory_read(env, std::nullopt); }, "error: {}"},
        {"memory.db", "memory_save", [](auto& env) { return memory_save(env, "c", "x"); },
         "error: Save error: {}"},
        {"memory.db", "memory_forget", [](auto& env) { return memory_forget(env, "c", "x"); },
         "error: Forget error: {}"},
        {"memory.db", "memory_get_stats", [](auto& env) { return memory_get_stats(env); }, "error: {}"},
        // Counts that cannot be read count as nothing.
        {"memory.db", "memory_get_accuracy", [](auto& env) { return memory_get_accuracy(env); }, "1.0"},
        {"memory.db", "memory_get_timeline", [](auto& env) { return memory_get_timeline(env, 7); },
         "error: {}"},
        {"memory.db", "memory_get_learnings", [](auto& env) { return memory_get_learnings(env, 5); },
         "error: {}"},
        {"memory.db", "memory_log_correction", [](auto& env) { return memory_log_correction(env, "o", "c"); },
         "error: Correction log error: {}"},
        {"conversations.db", "conversations_init", [](auto& env) { return conversations_init(env); },
         "error: Conversations init error: {}"},
        {"conversations.db", "conversations_list", [](auto& env) { return conversations_list(env); },
         "error: Query error: {}"},
        {"conversations.db", "conversations_get", [](auto& env) { return conversations_get(env, "a"); },
         "error: Query error: {}"},
        {"conversations.db", "conversations_save",
         [](auto& env) { return conversations_save(env, "a", "t", "[]", "c"); }, "error: Save error: {}"},
        {"conversations.db", "conversations_delete", [](auto& env) { return conversations_delete(env, "a"); },
         "error: Delete error: {}"},
        {"autonomous.db", "init_autonomous_db", init_tasks, "error: WAL error: {}"},
        {"autonomous.db", "autonomous_get_queue", [](auto& env) { return autonomous_get_queue(env); },
         "error: WAL error: {}"},
        {"autonomous.db", "autonomous_cancel_task",
         [](auto& env) { return autonomous_cancel_task(env, "a"); }, "error: WAL error: {}"},
    };
}

class StoreDatabaseFailures : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        StoreHomeTest::SetUp();
        ASSERT_TRUE(memory_init(env_).ok());
        ASSERT_TRUE(conversations_init(env_).ok());
        ASSERT_TRUE(init_autonomous_db(env_).ok());
    }
    static std::string expected_text(const Case& c, const std::string& message) {
        std::string text = c.expected;
        if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, message);
        return text;
    }
};

TEST_F(StoreDatabaseFailures, ALockedDatabaseFailsAtTheFirstStep) {
    // Without waiting, so the other connection's lock is met at once.
    env_.db_busy_timeout = 0ms;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // Exclusive locking mode keeps the lock of the first write until the connection closes.
        auto holder = Database::open(data() / c.file);
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(holder
                        ->exec("PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE IF NOT EXISTS held(x); "
                               "INSERT INTO held VALUES (1);")
                        .ok());
        EXPECT_EQ(answer(c.call(env_)), expected_text(c, "database is locked"));
    }
}

TEST_F(StoreDatabaseFailures, AFileThatIsNoDatabaseFailsAtTheFirstStep) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto path = data() / c.file;
        std::filesystem::remove(path.string() + "-wal");
        std::filesystem::remove(path.string() + "-shm");
        write(path, std::string(4096, '\x5a'));
        EXPECT_EQ(answer(c.call(env_)), expected_text(c, "file is not a database"));
    }
}

// A command's connection stays open for the next command on its thread; what happened to the file
// in between is still met as a fresh connection would meet it.
TEST_F(StoreDatabaseFailures, ALockTakenAfterAnEarlierCommandFailsAtTheFirstStep) {
    env_.db_busy_timeout = 0ms;
    for (const auto& c : cases()) {
        // WAL databases let readers pass a writer's lock.
        if (std::string_view(c.file) == "autonomous.db") continue;
        SCOPED_TRACE(c.name);
        (void)c.call(env_);
        // An exclusive lock taken without writing anything: the file itself is unchanged.
        auto holder = Database::open(data() / c.file);
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE").ok());
        EXPECT_EQ(answer(c.call(env_)), expected_text(c, "database is locked"));
    }
}

TEST_F(StoreDatabaseFailures, AFileDeletedOrReplacedAfterAnEarlierCommandIsReadAfresh) {
    const auto path = data() / "conversations.db";
    ASSERT_TRUE(conversations_save(env_, "a", "A", "[]", "c").ok());
    ASSERT_TRUE(conversations_list(env_).ok());
    std::filesystem::remove(path);
    EXPECT_EQ(answer(conversations_list(env_)), "error: Query error: no such table: conversations");

    // Replaced by another store's file through a rename, as a restore from a backup does.
    test::TempDir other_home("kivo-stores-other-");
    StoreEnv other = env_;
    other.home = other_home.path();
    std::filesystem::create_directories(other_home.path() / ".kivo");
    ASSERT_TRUE(conversations_init(other).ok());
    ASSERT_TRUE(conversations_save(other, "b", "B", "[]", "c").ok());
    ASSERT_TRUE(conversations_init(env_).ok());
    ASSERT_TRUE(conversations_save(env_, "a", "A", "[]", "c").ok());
    std::filesystem::rename(other_home.path() / ".kivo" / "conversations.db", path);
    auto listed = conversations_list(env_);
    ASSERT_TRUE(listed.ok()) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["id"], "b");
}

}  // namespace
}  // namespace kivo::stores

/*
 * Exercises the task store against a real database file, through its public commands and through
 * direct SQL. The main fixture creates the schema before each test; its helpers queue tasks, write
 * checkpoints and read rows back over separate connections, so they see what the commands have
 * committed. Direct SQL is used to force states and times that the commands cannot set, such as
 * paused or an earlier created_at. The last test uses the base fixture alone, so that the tables
 * are missing.
 */
#include "stores/autonomous_store.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/text.h"
#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

// An ASSERT inside a void helper ends only that helper; the test goes on after it, with the
// failure recorded.
class AutonomousStoreTest : public test::StoreHomeTest {
  protected:
    // The base fixture is set up first, because the schema is then created through its env_.
    void SetUp() override {
        StoreHomeTest::SetUp();
        ASSERT_TRUE(init_autonomous_db(env_).ok());
    }
    // Leaves everything but the goal and priority to the defaults, and returns the bare id from
    // the JSON string.
    std::string queue(const std::string& goal, std::optional<std::int64_t> priority = std::nullopt) {
        return autonomous_queue_task(env_, goal, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     priority)
            .value()
            .get<std::string>();
    }
    void sql(const std::string& script) {
        auto db = Database::open(data() / "autonomous.db");
        ASSERT_TRUE(db->exec(script).ok()) << script;
    }
    // Returns the first column of each row as text, so numbers are compared as strings: step 2 is
    // "2" and a NULL is "NULL".
    std::vector<std::string> column(const std::string& query) {
        auto db = Database::open(data() / "autonomous.db");
        auto stmt = db->prepare(query);
        std::vector<std::string> values;
        while (*stmt->step() == StepOutcome::row) {
            auto type = stmt->column_type(0);
            values.push_back(type == SqlType::null      ? "NULL"
                             : type == SqlType::integer ? std::to_string(*stmt->column_int64(0))
                                                        : *stmt->column_text(0));
        }
        return values;
    }
    // The task as listed by the queue or the history.
    Json task(const std::string& id) {
        // The two listings cover the five statuses between them, and the limit of -1 lifts the
        // default of 20. A listing that fails counts as empty here, so the task then comes back as
        // null.
        Json all = autonomous_get_queue(env_).value_or(Json::array());
        Json history = autonomous_get_history(env_, -1).value_or(Json::array());
        all.insert(all.end(), history.begin(), history.end());
        for (const auto& t : all) {
            if (t["id"] == id) return t;
        }
        return nullptr;
    }
    static std::vector<std::string> goals(const Json& tasks) {
        std::vector<std::string> out;
        for (const auto& t : tasks) out.push_back(t["goal"]);
        return out;
    }
    void checkpoint(const std::string& id, std::int64_t step, const std::string& messages = "[]") {
        ASSERT_TRUE(autonomous_checkpoint(env_, id, step, messages, std::nullopt).ok());
    }
    // Sorted by step, so a step stored twice appears as two neighbouring entries.
    std::vector<std::string> steps(const std::string& id) {
        return column("SELECT step FROM kivo_task_checkpoints WHERE task_id = '" + id + "' ORDER BY step");
    }
};

// Checks the full JSON text, which also fixes the order of the keys.
TEST_F(AutonomousStoreTest, QueueingFillsTheDefaults) {
    EXPECT_EQ(column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    auto id = queue("write a poem");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{16}"))) << id;
    auto t = task(id);
    // Stored times are whole seconds in milliseconds. The value is then set to 0, because the real
    // time would make the text comparison below impossible.
    EXPECT_EQ(t["created_at"].get<std::int64_t>() % 1000, 0);
    t["created_at"] = 0;
    EXPECT_EQ(t.dump(),
              R"({"id":")" + id +
                  R"(","goal":"write a poem","status":"queued","priority":5,"context":null,"result":null,)"
                  R"("step_count":0,"max_steps":50,"budget_ms":null,"created_at":0,"started_at":null,)"
                  R"("finished_at":null,"session_id":null})");
    struct Case {
        std::optional<std::int64_t> max_steps, budget, priority;
        std::int64_t stored_max_steps, stored_priority;
    };
    // The first case shows that an explicit 0 is kept and not replaced by 50, and that a negative
    // priority is accepted. The second gives nothing and gets 50 and 5. Both use an empty goal,
    // which is stored too.
    for (auto c : {Case{0, 1500, -3, 0, -3}, Case{std::nullopt, std::nullopt, std::nullopt, 50, 5}}) {
        auto other = autonomous_queue_task(env_, "", c.max_steps, c.budget, "s", "ctx", c.priority).value();
        auto row = task(other.get<std::string>());
        EXPECT_EQ(row["max_steps"], c.stored_max_steps);
        EXPECT_EQ(row["priority"], c.stored_priority);
        EXPECT_EQ(row["budget_ms"], c.budget ? Json(*c.budget) : Json(nullptr));
        EXPECT_EQ(row["session_id"], "s");
        EXPECT_EQ(row["context"], "ctx");
    }
}

TEST_F(AutonomousStoreTest, QueueOrderAndHistory) {
    EXPECT_EQ(autonomous_get_queue(env_).value().dump(), "[]");
    auto late5 = queue("late5");
    auto early5 = queue("early5");
    auto one = queue("one", 1);
    auto done = queue("done");
    auto failed = queue("failed");
    // Tasks queued in one test usually share the same second, so created_at is moved back 5000 ms
    // to give a clear order. early5 was queued after late5 but must now come first.
    sql("UPDATE kivo_autonomous_tasks SET created_at = created_at - 5000 WHERE goal = 'early5';"
        "UPDATE kivo_autonomous_tasks SET status = 'paused' WHERE goal = 'late5';");
    ASSERT_TRUE(autonomous_mark_done(env_, done, "ok").ok());
    ASSERT_TRUE(autonomous_mark_failed(env_, failed, "no").ok());
    // Puts done one second before failed, so that the history order does not depend on a tie.
    sql("UPDATE kivo_autonomous_tasks SET finished_at = finished_at - 1000 WHERE goal = 'done';");
    // Priority 1 leads although it was queued later than the two fives, and the paused task is
    // still listed.
    EXPECT_EQ(goals(autonomous_get_queue(env_).value()),
              (std::vector<std::string>{"one", "early5", "late5"}));

    struct Case {
        std::optional<std::int64_t> limit;
        std::vector<std::string> goals;
    };
    // No limit means 20, 0 gives nothing, 1 gives the newest finish and -1 gives everything.
    const Case cases[] = {
        {std::nullopt, {"failed", "done"}}, {0, {}}, {1, {"failed"}}, {-1, {"failed", "done"}}};
    for (const auto& c : cases) {
        EXPECT_EQ(goals(autonomous_get_history(env_, c.limit).value()), c.goals) << c.limit.value_or(20);
    }
    EXPECT_EQ(task(failed)["result"], "no");
}

// One task more than the default limit, so the cut at 20 shows.
TEST_F(AutonomousStoreTest, HistoryWithoutLimitStopsAtTwenty) {
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(autonomous_mark_done(env_, queue("t"), "r").ok());
    EXPECT_EQ(autonomous_get_history(env_, std::nullopt).value().size(), 20u);
}

// Follows the stored steps through a series of saves, each of which prunes down to ten rows.
TEST_F(AutonomousStoreTest, CheckpointsKeepTheTenHighestSteps) {
    auto id = queue("g");
    // The eleventh save makes eleven rows, so step 1 is dropped and 2 to 11 remain.
    for (int step = 1; step <= 11; ++step) checkpoint(id, step, "m" + std::to_string(step));
    EXPECT_EQ(steps(id), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // A low step is stored and pruned by the same call; step_count still follows it.
    checkpoint(id, 1);
    EXPECT_EQ(steps(id).front(), "2");
    EXPECT_EQ(task(id)["step_count"], 1);
    // The same step twice gives two rows, both counted.
    checkpoint(id, 11, "again");
    EXPECT_EQ(steps(id), (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "9", "10", "11", "11"}));
    // Step 12 becomes the highest, so resuming must now answer its messages; the call itself
    // answers null.
    auto tool_summary = autonomous_checkpoint(env_, id, 12, "latest", "ran ls");
    ASSERT_TRUE(tool_summary.ok());
    EXPECT_TRUE(tool_summary->is_null());
    EXPECT_EQ(autonomous_resume_task(env_, id).value(), "latest");
    EXPECT_EQ(column("SELECT tool_summary FROM kivo_task_checkpoints WHERE step = 12"),
              std::vector<std::string>{"ran ls"});
}

// A checkpoint on a finished task puts it back in the queue without clearing its old result or
// finish time.
TEST_F(AutonomousStoreTest, CheckpointRunsAnyTaskAgainAndKeepsTheFirstStart) {
    auto id = queue("g");
    checkpoint(id, 5);
    // A start time far in the past makes the difference visible: had the second checkpoint set it
    // again, the value would be the current time and not 1000.
    sql("UPDATE kivo_autonomous_tasks SET started_at = 1000;");
    ASSERT_TRUE(autonomous_mark_done(env_, id, "finished").ok());
    auto finished_at = task(id)["finished_at"];
    checkpoint(id, 2);
    auto t = task(id);
    EXPECT_EQ(t["status"], "running");
    EXPECT_EQ(t["step_count"], 2);
    EXPECT_EQ(t["started_at"], 1000);
    EXPECT_EQ(t["result"], "finished");
    EXPECT_EQ(t["finished_at"], finished_at);
    EXPECT_EQ(autonomous_get_queue(env_).value().size(), 1u);
}

// The update matches no row and succeeds, so the error carries the prefix of the insert, the
// second statement.
TEST_F(AutonomousStoreTest, CheckpointForAnUnknownTaskIsRefusedByTheForeignKey) {
    EXPECT_EQ(autonomous_checkpoint(env_, "0000000000000000", 1, "[]", std::nullopt).error(),
              "Checkpoint error: FOREIGN KEY constraint failed");
    EXPECT_TRUE(column("SELECT id FROM kivo_task_checkpoints").empty());
}

TEST_F(AutonomousStoreTest, ResumeWithoutACheckpointAnswersNull) {
    auto id = queue("g");
    EXPECT_TRUE(autonomous_resume_task(env_, id).value().is_null());
    EXPECT_TRUE(autonomous_resume_task(env_, "unknown").value().is_null());
    // Saved in the order 3, 7, 5, so the answer "seven" shows that the highest step counts and not
    // the latest save.
    checkpoint(id, 3, "three");
    checkpoint(id, 7, "seven");
    checkpoint(id, 5, "five");
    EXPECT_EQ(autonomous_resume_task(env_, id).value(), "seven");
}

// The delete runs over the helper's own connection, so the cascade must work there as well; the
// other task keeps its checkpoint.
TEST_F(AutonomousStoreTest, DeletingATaskCascadesToItsCheckpoints) {
    auto id = queue("g");
    auto other = queue("h");
    checkpoint(id, 1);
    checkpoint(other, 1);
    sql("DELETE FROM kivo_autonomous_tasks WHERE goal = 'g';");
    EXPECT_EQ(column("SELECT task_id FROM kivo_task_checkpoints"), std::vector<std::string>{other});
}

// Forces each of the five statuses in turn and tries to cancel. A refused cancel still answers
// null, so the test looks at the row itself.
TEST_F(AutonomousStoreTest, CancelTouchesOnlyQueuedAndPausedTasks) {
    struct Case {
        const char* status;
        bool cancelled;
    };
    for (auto c : {Case{"queued", true}, Case{"paused", true}, Case{"running", false}, Case{"done", false},
                   Case{"failed", false}}) {
        auto id = queue(c.status);
        // The result 'before' shows whether the row was written: it survives where the cancel does
        // not apply.
        sql(format_text("UPDATE kivo_autonomous_tasks SET status = '{}', result = 'before' WHERE id = '{}';",
                        c.status, id));
        EXPECT_TRUE(autonomous_cancel_task(env_, id).value().is_null());
        auto t = task(id);
        EXPECT_EQ(t["status"], c.cancelled ? "failed" : c.status) << c.status;
        EXPECT_EQ(t["result"], c.cancelled ? "Cancelled by user" : "before") << c.status;
        EXPECT_EQ(t["finished_at"].is_null(), !c.cancelled) << c.status;
    }
    // Ids that match no task are no error for cancelling or marking.
    EXPECT_TRUE(autonomous_cancel_task(env_, "unknown").ok());
    EXPECT_TRUE(autonomous_mark_done(env_, "unknown", "x").ok());
    // Marking after a cancel replaces the outcome.
    auto id = queue("g");
    ASSERT_TRUE(autonomous_cancel_task(env_, id).ok());
    ASSERT_TRUE(autonomous_mark_done(env_, id, "done after all").ok());
    EXPECT_EQ(task(id)["status"], "done");
    EXPECT_EQ(task(id)["result"], "done after all");
}

// The status default puts the bad row into the queue, and its explicit NULL gets past the
// created_at default. The readable row is not returned either.
TEST_F(AutonomousStoreTest, ARowOfTheWrongKindFailsTheWholeListing) {
    queue("good");
    sql("INSERT INTO kivo_autonomous_tasks (goal, created_at) VALUES ('bad', NULL);");
    EXPECT_EQ(autonomous_get_queue(env_).error(),
              "Collect error: column 9 (created_at) is NULL, not INTEGER");
}

using AutonomousStoreErrors = test::StoreHomeTest;

// Checks the exact text for each failing step, first without a home directory, then without the
// data directory, then without tables.
TEST_F(AutonomousStoreErrors, EveryCommandNamesItsStepWithoutASchema) {
    EXPECT_EQ(init_autonomous_db(no_home_).error(), "Cannot determine home directory");
    // Opening does not create the directory, so removing it makes the open itself fail.
    std::filesystem::remove_all(data());
    EXPECT_EQ(autonomous_get_queue(env_).error(), "Autonomous DB error: unable to open database file");
    // With the directory back, SQLite creates an empty file on open, so the failure moves on to
    // the first statement of each command.
    std::filesystem::create_directories(data());
    const std::string missing = "no such table: kivo_autonomous_tasks";
    EXPECT_EQ(autonomous_queue_task(env_, "g", {}, {}, {}, {}, {}).error(), "Insert error: " + missing);
    EXPECT_EQ(autonomous_get_queue(env_).error(), "Query error: " + missing);
    EXPECT_EQ(autonomous_get_history(env_, {}).error(), "Query error: " + missing);
    EXPECT_EQ(autonomous_checkpoint(env_, "t", 1, "[]", {}).error(), "Update error: " + missing);
    // Resuming reads only the checkpoint table, so that is the table named here.
    EXPECT_EQ(autonomous_resume_task(env_, "t").error(),
              "Resume error: no such table: kivo_task_checkpoints");
    EXPECT_EQ(autonomous_mark_done(env_, "t", "r").error(), "Update error: " + missing);
    EXPECT_EQ(autonomous_mark_failed(env_, "t", "r").error(), "Update error: " + missing);
    EXPECT_EQ(autonomous_cancel_task(env_, "t").error(), "Cancel error: " + missing);
}

}  // namespace
}  // namespace kivo::stores

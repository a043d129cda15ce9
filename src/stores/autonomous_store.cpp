/*
 * Keeps a queue of tasks and their checkpoints in one SQLite file and answers commands with JSON
 * or an error string. Each command opens the database for itself, so the tables are the only state
 * the commands share, and init_autonomous_db must have created them before the others can succeed.
 * A task starts as queued, turns running at its first checkpoint and moves from the queue listing
 * to the history once it is marked done or failed, or is cancelled. Both listings go through one
 * column list, one row mapper and to_json.
 */
#include "stores/autonomous_store.h"

#include "common/home.h"
#include "common/text.h"
#include "stores/store_sql.h"

namespace kivo::stores {
namespace {

// IF NOT EXISTS makes the script repeatable, but it also means that a changed column definition
// does not reach a table that already exists. Ids default to 8 random bytes in hex, which gives 16
// lowercase digits. Times are whole seconds multiplied by 1000, so they are milliseconds that end
// in 000. created_at has a default but no NOT NULL, so an explicit NULL is stored and later
// refused by the row mapper.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kivo_autonomous_tasks (\n"
    "    id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(8)))),\n"
    "    goal TEXT NOT NULL,\n"
    "    status TEXT NOT NULL DEFAULT 'queued',\n"
    "    priority INTEGER NOT NULL DEFAULT 5,\n"
    "    context TEXT,\n"
    "    result TEXT,\n"
    "    step_count INTEGER NOT NULL DEFAULT 0,\n"
    "    max_steps INTEGER NOT NULL DEFAULT 50,\n"
    "    budget_ms INTEGER,\n"
    "    created_at INTEGER DEFAULT (CAST(strftime('%s','now') AS INTEGER) * 1000),\n"
    "    started_at INTEGER,\n"
    "    finished_at INTEGER,\n"
    "    session_id TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS kivo_task_checkpoints (\n"
    "    id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(8)))),\n"
    "    task_id TEXT NOT NULL REFERENCES kivo_autonomous_tasks(id) ON DELETE CASCADE,\n"
    "    step INTEGER NOT NULL,\n"
    "    messages TEXT NOT NULL,\n"
    "    tool_summary TEXT,\n"
    "    saved_at INTEGER DEFAULT (CAST(strftime('%s','now') AS INTEGER) * 1000)\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_tasks_status ON kivo_autonomous_tasks (status, priority);\n"
    "CREATE INDEX IF NOT EXISTS idx_checkpoints_task ON kivo_task_checkpoints (task_id, step DESC);";

// The column order is a contract with map_autonomous_task_row, which reads by position: a column
// added here needs its index there. The text ends in a newline so that a WHERE clause can be
// appended directly.
constexpr const char* kTaskColumns =
    "SELECT id, goal, status, priority, context, result, step_count, max_steps,\n"
    "       budget_ms, created_at, started_at, finished_at, session_id\n"
    "FROM kivo_autonomous_tasks\n";

// Reads the thirteen columns by position. The first column that cannot be read decides the error,
// and a half-filled task is not returned.
SqlResult<AutonomousTask> map_autonomous_task_row(const Statement& row) {
    AutonomousTask task;
    SqlError failure{};
    bool failed = false;
    // Generic because the columns yield results of different types. Once one has failed, later
    // calls return early, so the first error is the one reported.
    auto take = [&](auto result, auto& field) {
        if (failed) return;
        if (!result) {
            failure = result.error();
            failed = true;
            return;
        }
        field = std::move(result).value();
    };
    take(row.column_text(0), task.id);
    take(row.column_text(1), task.goal);
    take(row.column_text(2), task.status);
    take(row.column_int64(3), task.priority);
    take(row.column_optional_text(4), task.context);
    take(row.column_optional_text(5), task.result);
    take(row.column_int64(6), task.step_count);
    take(row.column_int64(7), task.max_steps);
    take(row.column_optional_int64(8), task.budget_ms);
    take(row.column_int64(9), task.created_at);
    take(row.column_optional_int64(10), task.started_at);
    take(row.column_optional_int64(11), task.finished_at);
    take(row.column_optional_text(12), task.session_id);
    if (failed) return err(failure);
    return task;
}

// The listing of tasks: every row must map, or the whole listing fails.
template <class... Values>
Result<Json> list_tasks(Database& db, const std::string& sql, const Values&... values) {
    // A missing table already shows up here, as a query error, before a row is read.
    auto stmt = db.prepare(sql);
    if (!stmt) return err(format_text("Query error: {}", stmt.error().message));
    // With no values, as for the queue listing, this binds nothing.
    if (auto bound = stmt->bind_all(values...); !bound)
        return err(format_text("Row error: {}", bound.error().message));
    Json tasks = Json::array();
    for (;;) {
        auto outcome = stmt->step();
        if (!outcome) return err(format_text("Collect error: {}", outcome.error().message));
        if (*outcome == StepOutcome::done) return tasks;
        auto task = map_autonomous_task_row(*stmt);
        if (!task) return err(format_text("Collect error: {}", task.error().message));
        tasks.push_back(to_json(*task));
    }
}

// Runs a statement whose failure answers "{prefix}: {message}".
template <class... Values>
Result<void> run(Database& db, const char* prefix, std::string_view sql, const Values&... values) {
    // Only failure is passed on. The row count is dropped, so an UPDATE that matches no row counts
    // as success.
    auto done = execute(db, sql, values...);
    if (!done) return err(format_text("{}: {}", prefix, done.error().message));
    return {};
}

// An absent value becomes an explicit null, so the key stays in the object.
template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Opens the store and runs one update; answers null.
template <class... Values>
Result<Json> update_tasks(const StoreEnv& env, const char* prefix, std::string_view sql,
                          const Values&... values) {
    // An unknown task id also ends in null, because matching no row is not an error in run.
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    if (auto updated = run(*db, prefix, sql, values...); !updated) return err(updated.error());
    return Json(nullptr);
}

}  // namespace

// The order of the assignments is the order of the keys in the dumped text, so moving a line
// changes the output.
Json to_json(const AutonomousTask& task) {
    Json json = Json::object();
    json["id"] = task.id;
    json["goal"] = task.goal;
    json["status"] = task.status;
    json["priority"] = task.priority;
    json["context"] = optional_json(task.context);
    json["result"] = optional_json(task.result);
    json["step_count"] = task.step_count;
    json["max_steps"] = task.max_steps;
    json["budget_ms"] = optional_json(task.budget_ms);
    json["created_at"] = task.created_at;
    json["started_at"] = optional_json(task.started_at);
    json["finished_at"] = optional_json(task.finished_at);
    json["session_id"] = optional_json(task.session_id);
    return json;
}

// Opens the file but creates no tables. The data directory must exist already, otherwise the open
// itself fails.
Result<Database> open_autonomous_db(const StoreEnv& env) {
    if (!env.home) return err("Cannot determine home directory");
    auto db = Database::open(data_dir_in(*env.home) / "autonomous.db", env.db_busy_timeout);
    if (!db) return err(format_text("Autonomous DB error: {}", db.error().message));
    if (auto wal = db->exec("PRAGMA journal_mode=WAL;"); !wal)
        return err(format_text("WAL error: {}", wal.error().message));
    return std::move(db).value();
}

// Can be repeated: existing tables, indexes and rows stay as they are.
Result<void> init_autonomous_db(const StoreEnv& env) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    if (auto created = db->exec(kSchema); !created)
        return err(format_text("Schema error: {}", created.error().message));
    return {};
}

// Inserts the task and answers its generated id as a JSON string. If reading the id back fails,
// the caller gets an error although the row is already stored.
Result<Json> autonomous_queue_task(const StoreEnv& env, std::string goal,
                                   std::optional<std::int64_t> max_steps,
                                   std::optional<std::int64_t> budget_ms,
                                   std::optional<std::string> session_id, std::optional<std::string> context,
                                   std::optional<std::int64_t> priority) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    // The statement names max_steps and priority, so the schema defaults do not apply and a bound
    // NULL would break NOT NULL. The fallbacks 50 and 5 therefore repeat the schema values and
    // must change with them. Only an absent value is replaced: an explicit max_steps of 0 is
    // stored as 0.
    if (auto inserted = run(
            *db, "Insert error",
            "INSERT INTO kivo_autonomous_tasks (goal, max_steps, budget_ms, session_id, context, priority)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            goal, max_steps.value_or(50), budget_ms, session_id, context, priority.value_or(5));
        !inserted)
        return err(inserted.error());
    // The id comes from the column default, so it has to be read back. last_insert_rowid() belongs
    // to the connection, so this must run on the same db as the insert.
    auto stmt = db->prepare("SELECT id FROM kivo_autonomous_tasks WHERE rowid = last_insert_rowid()");
    if (!stmt) return err(format_text("ID fetch error: {}", stmt.error().message));
    auto outcome = stmt->step();
    if (!outcome) return err(format_text("ID fetch error: {}", outcome.error().message));
    if (*outcome == StepOutcome::done) return err("ID fetch error: Query returned no rows");
    auto id = stmt->column_text(0);
    if (!id) return err(format_text("ID fetch error: {}", id.error().message));
    return Json(std::move(id).value());
}

// Lower numbers come first: priority 1 is listed before 5, and equal priorities go by age.
// created_at has a resolution of one second, so two equal tasks queued within the same second have
// no defined order.
Result<Json> autonomous_get_queue(const StoreEnv& env) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    return list_tasks(*db, std::string(kTaskColumns) +
                               "WHERE status IN ('queued', 'running', 'paused')\n"
                               "ORDER BY priority ASC, created_at ASC");
}

// Newest finish first, 20 rows unless the caller gives a limit. SQLite reads a negative LIMIT as
// no limit, so -1 answers the whole history, while 0 answers an empty array.
Result<Json> autonomous_get_history(const StoreEnv& env, std::optional<std::int64_t> limit) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    return list_tasks(*db,
                      std::string(kTaskColumns) +
                          "WHERE status IN ('done', 'failed')\n"
                          "ORDER BY finished_at DESC\n"
                          "LIMIT ?1",
                      limit.value_or(20));
}

// Marks the task as running, stores the checkpoint and then trims the older ones. There is no
// check of the earlier status: a done task goes back to running and keeps its result and
// finished_at. step_count takes the given step even when it is lower than before.
Result<Json> autonomous_checkpoint(const StoreEnv& env, std::string task_id, std::int64_t step,
                                   std::string messages, std::optional<std::string> tool_summary) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    // Each statement commits by itself: a later failure leaves the earlier ones done.
    if (auto updated =
            run(*db, "Update error",
                "UPDATE kivo_autonomous_tasks\n"
                "SET status = 'running', step_count = ?1,\n"
                "    started_at = COALESCE(started_at, CAST(strftime('%s','now') AS INTEGER) * 1000)\n"
                "WHERE id = ?2",
                step, task_id);
        !updated)
        return err(updated.error());
    // An unknown task id passes the update, which matches no row, and is stopped here by the
    // foreign key. The conflict clause does not cover foreign keys, and step is not unique, so the
    // same step can be stored twice.
    if (auto stored = run(*db, "Checkpoint error",
                          "INSERT INTO kivo_task_checkpoints (task_id, step, messages, tool_summary)\n"
                          "VALUES (?1, ?2, ?3, ?4)\n"
                          "ON CONFLICT DO NOTHING",
                          task_id, step, messages, tool_summary);
        !stored)
        return err(stored.error());
    // Runs after the insert so that the new row counts among the ten. With steps 1 to 11 stored,
    // step 1 goes. A new checkpoint lower than ten stored ones is deleted by the call that saved
    // it.
    if (auto pruned = run(*db, "Prune error",
                          "DELETE FROM kivo_task_checkpoints\n"
                          "WHERE task_id = ?1\n"
                          "AND id NOT IN (\n"
                          "    SELECT id FROM kivo_task_checkpoints\n"
                          "    WHERE task_id = ?1\n"
                          "    ORDER BY step DESC LIMIT 10\n"
                          ")",
                          task_id);
        !pruned)
        return err(pruned.error());
    return Json(nullptr);
}

// Answers the messages of the highest step as a JSON string, without parsing them. It only reads:
// the task's status stays as it is.
Result<Json> autonomous_resume_task(const StoreEnv& env, std::string task_id) {
    auto db = open_autonomous_db(env);
    if (!db) return err(db.error());
    auto fail = [](const SqlError& e) { return err(format_text("Resume error: {}", e.message)); };
    auto stmt = db->prepare(
        "SELECT messages FROM kivo_task_checkpoints\n"
        "WHERE task_id = ?1\n"
        "ORDER BY step DESC LIMIT 1");
    if (!stmt) return fail(stmt.error());
    if (auto bound = stmt->bind_text(1, task_id); !bound) return fail(bound.error());
    auto outcome = stmt->step();
    if (!outcome) return fail(outcome.error());
    // Null covers both a task without checkpoints and an unknown id; the caller cannot tell them
    // apart.
    if (*outcome == StepOutcome::done) return Json(nullptr);
    auto messages = stmt->column_text(0);
    if (!messages) return fail(messages.error());
    return Json(std::move(messages).value());
}

// Applies whatever the current status is, so it also replaces the outcome of a cancelled or failed
// task.
Result<Json> autonomous_mark_done(const StoreEnv& env, std::string task_id, std::string result) {
    return update_tasks(env, "Update error",
                        "UPDATE kivo_autonomous_tasks\n"
                        "SET status = 'done', result = ?1,\n"
                        "    finished_at = CAST(strftime('%s','now') AS INTEGER) * 1000\n"
                        "WHERE id = ?2",
                        result, task_id);
}

// The reason goes into the same result column that holds the output of a done task; status tells
// which of the two it is.
Result<Json> autonomous_mark_failed(const StoreEnv& env, std::string task_id, std::string reason) {
    return update_tasks(env, "Update error",
                        "UPDATE kivo_autonomous_tasks\n"
                        "SET status = 'failed', result = ?1,\n"
                        "    finished_at = CAST(strftime('%s','now') AS INTEGER) * 1000\n"
                        "WHERE id = ?2",
                        reason, task_id);
}

// The status condition keeps running and finished tasks untouched, yet the answer is null either
// way. A cancelled task is stored as failed, and only the fixed result text sets it apart.
Result<Json> autonomous_cancel_task(const StoreEnv& env, std::string task_id) {
    return update_tasks(env, "Cancel error",
                        "UPDATE kivo_autonomous_tasks\n"
                        "SET status = 'failed', result = 'Cancelled by user',\n"
                        "    finished_at = CAST(strftime('%s','now') AS INTEGER) * 1000\n"
                        "WHERE id = ?1 AND status IN ('queued', 'paused')",
                        task_id);
}

}  // namespace kivo::stores

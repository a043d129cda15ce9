/*
 * Stores conversations in one SQLite table, whole message list included, and answers commands with
 * JSON or an error string. Each command gets its handle from open_conversations_db, and
 * conversations_init must have created the table before the others can work. Saving writes the
 * full row, listing reads the rows without their messages, and getting one reads it complete.
 */
#include "stores/conversation_store.h"

#include "common/home.h"
#include "common/text.h"
#include "stores/store_sql.h"

namespace kivo::stores {

// Fails before touching a file when there is no home directory. It does not create the table.
Result<Database> open_conversations_db(const StoreEnv& env) {
    if (!env.home) return err("Cannot determine home directory");
    auto db = Database::open_reused(data_dir_in(*env.home) / "conversations.db", env.db_busy_timeout);
    if (!db) return err(format_text("Conversations DB error: {}", db.error().message));
    return std::move(db).value();
}

// Can be repeated, since an existing table and its rows are left alone.
Result<Json> conversations_init(const StoreEnv& env) {
    auto db = open_conversations_db(env);
    if (!db) return err(db.error());
    auto created = db->exec(
        "CREATE TABLE IF NOT EXISTS conversations (\n"
        "    id TEXT PRIMARY KEY,\n"
        "    title TEXT NOT NULL,\n"
        "    messages TEXT NOT NULL DEFAULT '[]',\n"
        "    created_at TEXT NOT NULL,\n"
        "    updated_at TEXT NOT NULL\n"
        ");");
    if (!created) return err(format_text("Conversations init error: {}", created.error().message));
    return Json("Conversations database initialized");
}

// Newest update first. The times are text, so the order is that of the strings and matches time
// only while they share one format.
Result<Json> conversations_list(const StoreEnv& env) {
    auto db = open_conversations_db(env);
    if (!db) return err(db.error());
    auto stmt =
        db->prepare("SELECT id, title, created_at, updated_at FROM conversations ORDER BY updated_at DESC");
    if (!stmt) return err(format_text("Query error: {}", stmt.error().message));
    Json list = Json::array();
    read_rows_tolerantly(*stmt, [&] {
        auto id = stmt->column_text(0);
        auto title = stmt->column_text(1);
        auto created_at = stmt->column_text(2);
        auto updated_at = stmt->column_text(3);
        // A row with an unreadable column is left out and the rest are still listed, so one bad
        // row does not fail the command.
        if (!id || !title || !created_at || !updated_at) return;
        Json summary = Json::object();
        summary["createdAt"] = std::move(created_at).value();
        summary["id"] = std::move(id).value();
        summary["title"] = std::move(title).value();
        summary["updatedAt"] = std::move(updated_at).value();
        list.push_back(std::move(summary));
    });
    return list;
}

Result<Json> conversations_get(const StoreEnv& env, std::string id) {
    auto db = open_conversations_db(env);
    if (!db) return err(db.error());
    auto stmt =
        db->prepare("SELECT id, title, messages, created_at, updated_at FROM conversations WHERE id = ?1");
    if (!stmt) return err(format_text("Query error: {}", stmt.error().message));
    // Failures after the prepare step, such as a failed bind or an unreadable column, are reported
    // as not found too, with the cause appended.
    auto not_found = [](const std::string& why) {
        return err(format_text("Conversation not found: {}", why));
    };
    if (auto bound = stmt->bind_text(1, id); !bound) return not_found(bound.error().message);
    auto outcome = stmt->step();
    if (!outcome) return not_found(outcome.error().message);
    if (*outcome == StepOutcome::done) return not_found("Query returned no rows");
    // Position i here must match column i of the SELECT.
    const char* keys[] = {"id", "title", "messages", "createdAt", "updatedAt"};
    Json columns[5];
    for (int i = 0; i < 5; ++i) {
        auto text = stmt->column_text(i);
        if (!text) return not_found(text.error().message);
        columns[i] = std::move(text).value();
    }
    // Keys in byte order: createdAt, id, messages, title, updatedAt.
    Json conversation = Json::object();
    // The numbers are SELECT positions: 3 is createdAt, 0 id, 2 messages, 1 title and 4 updatedAt.
    // Each appears once, because its value is moved out.
    for (int i : {3, 0, 2, 1, 4}) conversation[keys[i]] = std::move(columns[i]);
    return conversation;
}

// A row with the same id is replaced as a whole, so the caller must pass the original created_at
// again to keep it. updated_at comes from the env clock. The messages text is stored without being
// parsed.
Result<Json> conversations_save(const StoreEnv& env, std::string id, std::string title, std::string messages,
                                std::string created_at) {
    auto db = open_conversations_db(env);
    if (!db) return err(db.error());
    auto saved = execute(*db,
                         "INSERT OR REPLACE INTO conversations (id, title, messages, created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)",
                         id, title, messages, created_at, rfc3339_utc(env.clock()));
    if (!saved) return err(format_text("Save error: {}", saved.error().message));
    return Json("saved");
}

// An unknown id is no error: zero deleted rows answer "not_found".
Result<Json> conversations_delete(const StoreEnv& env, std::string id) {
    auto db = open_conversations_db(env);
    if (!db) return err(db.error());
    auto deleted = execute(*db, "DELETE FROM conversations WHERE id = ?1", id);
    if (!deleted) return err(format_text("Delete error: {}", deleted.error().message));
    return Json(*deleted > 0 ? "deleted" : "not_found");
}

}  // namespace kivo::stores

/*
 * Stores memories by category in SQLite and derives the dashboard's figures from them and from
 * three further tables. Every command opens the database through open_memory_db, runs its
 * statements and answers with JSON. memory_init must come first on a new file, since it creates
 * the tables and then takes in a legacy JSON file. Saving and forgetting also append to
 * learnings_log, which the timeline and the learnings list read. Rows whose columns cannot be read
 * as the expected type are left out of a reply instead of failing it.
 */
#include "stores/memory_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/home.h"
#include "common/json_reader.h"
#include "common/log.h"
#include "common/text.h"
#include "stores/store_sql.h"

namespace kivo::stores {
namespace {

// IF NOT EXISTS lets this run at every start without touching existing rows. UNIQUE(category,
// content) is what makes INSERT OR IGNORE recognise a duplicate, both in memory_save and in the
// import.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS memories (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    category TEXT NOT NULL,\n"
    "    content TEXT NOT NULL,\n"
    "    created_at TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "    UNIQUE(category, content)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS interactions (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    timestamp TEXT NOT NULL DEFAULT (datetime('now'))\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS learnings_log (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    action TEXT NOT NULL,\n"
    "    category TEXT NOT NULL,\n"
    "    content TEXT NOT NULL,\n"
    "    timestamp TEXT NOT NULL DEFAULT (datetime('now'))\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS corrections (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    timestamp TEXT NOT NULL DEFAULT (datetime('now')),\n"
    "    original TEXT NOT NULL,\n"
    "    corrected TEXT NOT NULL\n"
    ");";

// The single integer of a one-row query; nullopt on any failure.
std::optional<std::int64_t> single_int(Database& db, std::string_view sql) {
    // A missing table already fails here, at prepare, which is how callers come to their fallback
    // of 0.
    auto stmt = db.prepare(sql);
    if (!stmt) return std::nullopt;
    auto outcome = stmt->step();
    if (!outcome || *outcome != StepOutcome::row) return std::nullopt;
    auto value = stmt->column_int64(0);
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// Imports the legacy memory.json once and moves it aside.
void import_legacy_file(Database& db, const std::filesystem::path& data) {
    auto legacy = data / "memory.json";
    struct stat st;
    // No legacy file is the usual case after the first start, and it ends without a log line.
    if (::stat(legacy.c_str(), &st) != 0) return;
    auto text = read_file_utf8(legacy);
    // A file that is not valid UTF-8 stays where it is, so each later start tries it again.
    if (!text) return;
    // A plain json object keeps its members in byte order of their names, the order of the import.
    auto parsed = parse_json(*text);
    // Text that is not a JSON object, such as "{oops" or an array, adds no rows but is still moved
    // aside below.
    if (parsed && parsed->is_object()) {
        for (const auto& [category, items] : parsed->items()) {
            if (!items.is_array()) continue;
            for (const auto& item : items) {
                // Wrong types are skipped one by one: {"b":["x",1,"y"],"c":"text"} yields x and y
                // under b and nothing for c.
                if (!item.is_string()) continue;
                (void)execute(db, "INSERT OR IGNORE INTO memories (category, content) VALUES (?1, ?2)",
                              category, item.get_ref<const std::string&>());
            }
        }
    }
    auto migrated = legacy;
    // This replaces ".json" with ".json.migrated", so memory.json becomes memory.json.migrated.
    migrated.replace_extension("json.migrated");
    std::error_code ec;
    // An earlier migrated file of that name is replaced. The error_code overload keeps a failed
    // rename from throwing; a file that stayed would be read again at the next start, with pairs
    // already present ignored.
    std::filesystem::rename(legacy, migrated, ec);
    log_out("[Kivo] Migrated memory.json to SQLite");
}

}  // namespace

// Opens memory.db for one command and turns a failure into the shared "DB error" text. It creates
// no tables, so a command run before memory_init gets "no such table" from its own statement.
Result<Database> open_memory_db(const StoreEnv& env) {
    if (!env.home) return err("Cannot determine home directory");
    auto db = Database::open_reused(data_dir_in(*env.home) / "memory.db", env.db_busy_timeout);
    if (!db) return err(format_text("DB error: {}", db.error().message));
    return std::move(db).value();
}

Result<Json> memory_init(const StoreEnv& env) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // The tables must exist before the import, whose inserts ignore their errors and would
    // otherwise lose the rows unnoticed.
    if (auto created = db->exec(kSchema); !created)
        return err(format_text("Init error: {}", created.error().message));
    if (!env.home) return err("No home dir");
    import_legacy_file(*db, data_dir_in(*env.home));
    return Json("Memory database initialized");
}

Result<Json> memory_read(const StoreEnv& env, std::optional<std::string> category) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // A given category is matched exactly as the column compares text. Without one, ordering by
    // category first brings equal names together, and created_at puts the newest first within
    // each.
    auto stmt =
        category ? db->prepare(
                       "SELECT category, content FROM memories WHERE category = ?1 "
                       "ORDER BY created_at DESC")
                 : db->prepare("SELECT category, content FROM memories ORDER BY category, created_at DESC");
    if (!stmt) return err(stmt.error().message);
    // The unfiltered statement has no ?1, so there is nothing to bind in that case.
    if (category) {
        if (auto bound = stmt->bind_text(1, *category); !bound) return err(bound.error().message);
    }
    // The reply's members in ascending byte order of their names. The rows come grouped by
    // category, so a category is looked up only where it changes; a lookup also places a category
    // that comes out of order (a table whose column sorts differently) where its bytes belong.
    std::vector<std::pair<std::string, Json::array_t>> groups;
    // list and current describe the group of the previous row and point into groups. An insertion
    // may move the elements, so both are set again after every lookup.
    Json::array_t* list = nullptr;
    std::string_view current;
    read_rows_tolerantly(*stmt, [&] {
        auto cat = stmt->column_text_view(0);
        auto content = stmt->column_text_view(1);
        if (!cat || !content) return;
        // With rows a, A, a, A, as a case-insensitive column may give them, this is true for each
        // row, and the lookup finds the existing group from the third on.
        if (!list || *cat != current) {
            auto at =
                std::lower_bound(groups.begin(), groups.end(), *cat,
                                 [](const auto& group, std::string_view name) { return group.first < name; });
            // lower_bound gives the first name not less than *cat, so a different name there means
            // the category is new, and inserting at that spot keeps groups sorted.
            if (at == groups.end() || at->first != *cat)
                at = groups.emplace(at, std::string(*cat), Json::array_t());
            list = &at->second;
            // The view is taken from the group's own string, not from *cat, because SQLite's
            // column text is valid only until the statement steps on.
            current = at->first;
        }
        list->emplace_back(*content);
    });
    // Built in place: the members are already in order and each array is moved, never copied.
    Json reply = Json::object();
    auto& members = reply.get_ref<Json::object_t&>();
    members.reserve(groups.size());
    // Appending relies on groups being sorted and free of duplicates, as the lookups above left
    // them.
    for (auto& [name, items] : groups) members.emplace_back(std::move(name), Json(std::move(items)));
    return reply;
}

Result<Json> memory_save(const StoreEnv& env, std::string category, std::string content) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // A pair already present is ignored rather than refused, so the count of changed rows is 0 and
    // the answer becomes "already_exists".
    auto inserted =
        execute(*db, "INSERT OR IGNORE INTO memories (category, content) VALUES (?1, ?2)", category, content);
    if (!inserted) return err(format_text("Save error: {}", inserted.error().message));
    (void)execute(*db, "INSERT INTO learnings_log (action, category, content) VALUES ('save', ?1, ?2)",
                  category, content);
    // The log row above is written for duplicates too, and its result is dropped so that a failed
    // log cannot turn a finished save into an error.
    return Json(*inserted > 0 ? "saved" : "already_exists");
}

Result<Json> memory_forget(const StoreEnv& env, std::string category, std::string content) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // Both texts must match, so the same content under another category stays. No match is not an
    // error: the count is 0 and the answer "not_found", with the attempt logged all the same.
    auto deleted =
        execute(*db, "DELETE FROM memories WHERE category = ?1 AND content = ?2", category, content);
    if (!deleted) return err(format_text("Forget error: {}", deleted.error().message));
    (void)execute(*db, "INSERT INTO learnings_log (action, category, content) VALUES ('forget', ?1, ?2)",
                  category, content);
    return Json(*deleted > 0 ? "forgotten" : "not_found");
}

Result<Json> memory_get_stats(const StoreEnv& env) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // A failed count becomes 0, so a missing interactions table does not stop the statistics.
    std::int64_t interaction_count = single_int(*db, "SELECT COUNT(*) FROM interactions").value_or(0);
    std::int64_t memory_count = single_int(*db, "SELECT COUNT(*) FROM memories").value_or(0);
    std::string last_interaction = "never";
    // The latest interaction is the row with the highest id, not the latest time stamp: a row
    // inserted later with an older time is the one reported.
    if (auto stmt = db->prepare("SELECT timestamp FROM interactions ORDER BY id DESC LIMIT 1")) {
        auto outcome = stmt->step();
        if (outcome && *outcome == StepOutcome::row) {
            if (auto ts = stmt->column_text(0)) last_interaction = std::move(ts).value();
        }
    }
    auto stmt = db->prepare("SELECT category, COUNT(*) FROM memories GROUP BY category");
    // Unlike the counts above, this failure is passed on, so a missing memories table ends in an
    // error although memory_count fell back to 0.
    if (!stmt) return err(stmt.error().message);
    std::map<std::string, std::int64_t> counts;
    read_rows_tolerantly(*stmt, [&] {
        auto cat = stmt->column_text(0);
        auto count = stmt->column_int64(1);
        if (cat && count) counts[*cat] = *count;
    });
    Json categories = Json::object();
    for (const auto& [name, count] : counts) categories[name] = count;
    Json reply = Json::object();
    reply["categories"] = std::move(categories);
    reply["interactionCount"] = interaction_count;
    reply["lastInteraction"] = last_interaction;
    reply["memoryCount"] = memory_count;
    return reply;
}

Result<Json> memory_get_accuracy(const StoreEnv& env) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    std::int64_t corrections = single_int(*db, "SELECT COUNT(*) FROM corrections").value_or(0);
    std::int64_t interactions = single_int(*db, "SELECT COUNT(*) FROM interactions").value_or(0);
    // With no interactions there is nothing to divide by, and the answer is full accuracy whatever
    // the number of corrections.
    if (interactions == 0) return Json(1.0);
    // 3 corrections in 10 interactions give 0.7. With 12 in 10 the result is about -0.2, which is
    // raised to 0.
    double accuracy = 1.0 - static_cast<double>(corrections) / static_cast<double>(interactions);
    if (accuracy < 0.0) accuracy = 0.0;
    if (accuracy > 1.0) accuracy = 1.0;
    return Json(accuracy);
}

// Runs one grouped count per series and merges the results by day. Days without a row in any
// series do not appear, so the reply may have gaps.
Result<Json> memory_get_timeline(const StoreEnv& env, std::optional<std::int64_t> days) {
    struct Series {
        const char* key;
        const char* sql;
    };
    // key is the JSON member that receives the count, and each query takes the same ?1 window. The
    // learnings series counts saves and leaves forgets out.
    static constexpr Series kSeries[] = {
        {"interactions",
         "SELECT date(timestamp) as day, COUNT(*) as interactions\n"
         "FROM interactions\n"
         "WHERE timestamp >= datetime('now', ?1)\n"
         "GROUP BY day\n"
         "ORDER BY day ASC"},
        {"learnings",
         "SELECT date(timestamp) as day, COUNT(*) as learnings\n"
         "FROM learnings_log\n"
         "WHERE timestamp >= datetime('now', ?1) AND action = 'save'\n"
         "GROUP BY day\n"
         "ORDER BY day ASC"},
        {"corrections",
         "SELECT date(timestamp) as day, COUNT(*) as corrections\n"
         "FROM corrections\n"
         "WHERE timestamp >= datetime('now', ?1)\n"
         "GROUP BY day\n"
         "ORDER BY day ASC"},
    };
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // The default gives "-14 days", a SQLite date modifier. A negative input such as -1 gives "--1
    // days", which SQLite cannot parse; datetime then yields NULL, no row compares as true and the
    // reply is empty.
    std::string window = format_text("-{} days", days.value_or(14));
    // Dates are YYYY-MM-DD, so the map's text order is also the order in time.
    std::map<std::string, Json> by_day;
    for (const auto& series : kSeries) {
        auto stmt = db->prepare(series.sql);
        if (!stmt) return err(stmt.error().message);
        if (auto bound = stmt->bind_text(1, window); !bound) return err(bound.error().message);
        read_rows_tolerantly(*stmt, [&] {
            auto day = stmt->column_text(0);
            auto count = stmt->column_int64(1);
            if (!day || !count) return;
            auto& entry = by_day[*day];
            // A null entry means the day is new. Filling in zeros first means a day with one
            // correction and nothing else still reports 0 interactions and 0 learnings.
            if (entry.is_null()) {
                entry = Json::object();
                entry["corrections"] = 0;
                entry["date"] = *day;
                entry["interactions"] = 0;
                entry["learnings"] = 0;
            }
            entry[series.key] = *count;
        });
    }
    Json reply = Json::array();
    for (auto& [day, entry] : by_day) reply.push_back(std::move(entry));
    return reply;
}

Result<Json> memory_get_learnings(const StoreEnv& env, std::optional<std::int64_t> limit) {
    auto db = open_memory_db(env);
    if (!db) return err(db.error());
    // Sorting by id gives the order of logging even among entries of the same second, which the
    // time stamps cannot tell apart.
    auto stmt = db->prepare(
        "SELECT action, category, content, timestamp FROM learnings_log\n"
        "         ORDER BY id DESC LIMIT ?1");
    if (!stmt) return err(stmt.error().message);
    // SQLite takes a negative LIMIT as no limit, so -1 returns the whole log and 0 returns
    // nothing.
    if (auto bound = stmt->bind_int64(1, limit.value_or(20)); !bound) return err(bound.error().message);
    Json reply = Json::array();
    read_rows_tolerantly(*stmt, [&] {
        auto action = stmt->column_text(0);
        auto category = stmt->column_text(1);
        auto content = stmt->column_text(2);
        auto timestamp = stmt->column_text(3);
        // One unreadable column drops the whole row, so an entry in the reply has its four
        // members.
        if (!action || !category || !content || !timestamp) return;
        Json entry = Json::object();
        entry["category"] = std::move(category).value();
        entry["content"] = std::move(content).value();
        entry["timestamp"] = std::move(timestamp).value();
        entry["type"] = std::move(action).value();
        reply.push_back(std::move(entry));
    });
    return reply;
}

}  // namespace kivo::stores

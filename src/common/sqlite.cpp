#include "common/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "common/text.h"

namespace kivo {

namespace sqlite_detail {

// What a reused connection keeps prepared between its uses: the check statement, for the
// connection's whole life, and reads prepared while the connection held the check's read lock.
// A read goes back here when its Statement ends, while that lock is still held: nothing could
// change the schema from the check on, and a later use is handed out only on a file unchanged
// since (see open_reused), so a kept read is what a fresh prepare would make. Once a use writes
// or runs a script (which may change the schema), its kept reads are finalized and it keeps no
// more.
struct StatementCache {
    sqlite3_stmt* check = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> reads;
    bool keeping = false;  // the connection holds the check's read lock

    void drop_reads() {
        for (auto& read : reads) ::sqlite3_finalize(read.second);
        reads.clear();
    }
    bool holds(sqlite3_stmt* stmt) const {
        return stmt == check ||
               std::any_of(reads.begin(), reads.end(), [&](const auto& read) { return read.second == stmt; });
    }
    ~StatementCache() {
        drop_reads();
        ::sqlite3_finalize(check);
    }
};

}  // namespace sqlite_detail

namespace {

using sqlite_detail::StatementCache;

// Closes a connection with the statements it kept.
void close_connection(sqlite3* db, std::shared_ptr<StatementCache> cache) {
    if (cache) {
        cache->keeping = false;
        cache->drop_reads();
        ::sqlite3_finalize(std::exchange(cache->check, nullptr));
    }
    ::sqlite3_close_v2(db);
}

// Whether no statement of the connection is in use: all it has are the ones it keeps.
bool only_kept_statements(sqlite3* db, const StatementCache* cache) {
    for (sqlite3_stmt* stmt = ::sqlite3_next_stmt(db, nullptr); stmt; stmt = ::sqlite3_next_stmt(db, stmt))
        if (!cache || !cache->holds(stmt)) return false;
    return true;
}

const char* type_name(SqlType type) {
    switch (type) {
        case SqlType::integer:
            return "INTEGER";
        case SqlType::real:
            return "REAL";
        case SqlType::text:
            return "TEXT";
        case SqlType::blob:
            return "BLOB";
        case SqlType::null:
            return "NULL";
    }
    return "?";
}

// Creates a missing database file as 0600 before SQLite would create it with its default mode.
// Any failure here is left to sqlite3_open_v2, which then reports it in its own words.
void create_private_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

// The file as stat sees it; none when it is missing.
std::optional<Database::FileStamp> stamp_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Database::FileStamp{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                               st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// This thread's idle connections by path; closed when the thread ends.
struct IdleConnections {
    struct Idle {
        sqlite3* db;
        Database::FileStamp file;
        std::shared_ptr<StatementCache> cache;
    };
    std::map<std::string, Idle, std::less<>> by_path;

    ~IdleConnections() {
        for (auto& [path, idle] : by_path) close_connection(idle.db, std::move(idle.cache));
    }
};

IdleConnections& idle_connections() {
    thread_local IdleConnections idle;
    return idle;
}

// Whether the file can be read now, without waiting for a lock: a reused connection has its
// schema, so its first statement would not touch the file where a fresh one's would. When it
// can, answers the statement that read it, left on its row: it keeps the read lock it took, so
// the command's first reads run in that read transaction instead of locking the file again. The
// statement is the connection's kept check, prepared on its first use.
sqlite3_stmt* read_now(sqlite3* db, StatementCache& cache) {
    ::sqlite3_busy_timeout(db, 0);
    if (!cache.check &&
        ::sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &cache.check, nullptr) != SQLITE_OK) {
        ::sqlite3_finalize(std::exchange(cache.check, nullptr));
        return nullptr;
    }
    if (cache.check && ::sqlite3_step(cache.check) == SQLITE_ROW) return cache.check;
    if (cache.check) ::sqlite3_reset(cache.check);
    return nullptr;
}

}  // namespace

// ---- Database

SqlResult<Database> Database::open_reused(const std::filesystem::path& path,
                                          std::chrono::milliseconds busy_timeout) {
    const std::string& name = path.native();
    auto& idle = idle_connections().by_path;
    if (auto found = idle.find(name); found != idle.end()) {
        auto [db, file, cache] = std::move(found->second);
        idle.erase(found);
        // The file is looked at under the check's read lock, so it stays as seen until the lock ends.
        sqlite3_stmt* read = read_now(db, *cache);
        if (read && stamp_of(name) == file) {
            ::sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
            Database reused(db);
            reused.read_lock_ = read;
            reused.reuse_path_ = name;
            reused.reuse_file_ = file;
            cache->keeping = true;
            reused.cache_ = std::move(cache);
            return reused;
        }
        if (read) ::sqlite3_reset(read);
        close_connection(db, std::move(cache));
    }
    // The file the new connection holds is the one named before and after its open; a file
    // replaced in between leaves the connection to close with its command.
    create_private_file(path);
    auto before = stamp_of(name);
    auto fresh = open(path, busy_timeout);
    auto after = stamp_of(name);
    if (fresh && before && after && before->device == after->device && before->inode == after->inode) {
        fresh->reuse_path_ = name;
        fresh->reuse_file_ = *after;
        fresh->cache_ = std::make_shared<StatementCache>();
    }
    return fresh;
}

SqlResult<Database> Database::open(const std::filesystem::path& path,
                                   std::chrono::milliseconds busy_timeout) {
    create_private_file(path);
    sqlite3* raw = nullptr;
    int rc = ::sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        if (!raw) return err(SqlError{SqlStep::open, ::sqlite3_errstr(rc), rc});
        return err(db.error(SqlStep::open, rc));
    }
    ::sqlite3_busy_timeout(raw, static_cast<int>(busy_timeout.count()));
    // Set on the connection without reading the file: a locked or damaged database fails at its
    // first statement, in that statement's own words, not here.
    rc = ::sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    if (rc != SQLITE_OK) return err(db.error(SqlStep::open, rc));
    return db;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      read_lock_(std::exchange(other.read_lock_, nullptr)),
      reuse_path_(std::exchange(other.reuse_path_, {})),
      reuse_file_(other.reuse_file_),
      cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        release();
        db_ = std::exchange(other.db_, nullptr);
        read_lock_ = std::exchange(other.read_lock_, nullptr);
        reuse_path_ = std::exchange(other.reuse_path_, {});
        reuse_file_ = other.reuse_file_;
        cache_ = std::move(other.cache_);
    }
    return *this;
}

Database::~Database() {
    release();
}

void Database::end_read_lock() {
    sqlite3_stmt* check = std::exchange(read_lock_, nullptr);
    if (!check) return;
    if (cache_ && cache_->check == check) {
        ::sqlite3_reset(check);
        cache_->keeping = false;
    } else {
        ::sqlite3_finalize(check);
    }
}

void Database::stop_keeping_reads() {
    end_read_lock();
    if (cache_) cache_->drop_reads();
}

void Database::release() {
    // A connection that still holds the read lock of its check has only read since: nobody
    // could write the file meanwhile, so it is as it was when handed out, and not in WAL mode.
    const bool only_read = read_lock_ != nullptr;
    if (only_read) {
        end_read_lock();
    } else {
        stop_keeping_reads();
    }
    sqlite3* db = std::exchange(db_, nullptr);
    auto cache = std::move(cache_);
    if (!db) return;
    // Only a connection left idle goes back: no transaction open, no statement left, and not in
    // WAL mode, where even an idle connection holds a lock (another connection could then not
    // take the database in exclusive locking mode).
    struct stat wal;
    if (!reuse_path_.empty() && ::sqlite3_get_autocommit(db) && only_kept_statements(db, cache.get()) &&
        (only_read || ::stat((reuse_path_ + "-wal").c_str(), &wal) != 0)) {
        auto& idle = idle_connections().by_path;
        auto file = only_read ? std::optional(reuse_file_) : stamp_of(reuse_path_);
        if (file && file->device == reuse_file_.device && file->inode == reuse_file_.inode &&
            !idle.contains(reuse_path_)) {
            idle.emplace(std::move(reuse_path_), IdleConnections::Idle{db, *file, std::move(cache)});
            reuse_path_.clear();
            return;
        }
    }
    reuse_path_.clear();
    close_connection(db, std::move(cache));
}

SqlError Database::error(SqlStep step, int code) const {
    return SqlError{step, ::sqlite3_errmsg(db_), code};
}

SqlResult<Statement> Database::prepare(std::string_view sql) {
    const bool keeping = cache_ && cache_->keeping;
    if (keeping) {
        auto& reads = cache_->reads;
        auto kept =
            std::find_if(reads.begin(), reads.end(), [&](const auto& read) { return read.first == sql; });
        if (kept != reads.end()) {
            auto [text, stmt] = std::move(*kept);
            reads.erase(kept);
            return Statement(stmt, cache_, std::move(text));
        }
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = ::sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return err(error(SqlStep::prepare, rc));
    // Text of only white space or comments prepares to no statement at all.
    if (!stmt) return err(SqlError{SqlStep::prepare, "not an SQL statement", SQLITE_MISUSE});
    // Only reads share the read transaction of the check; anything else locks as it always does.
    if (!::sqlite3_stmt_readonly(stmt)) {
        stop_keeping_reads();
        return Statement(stmt);
    }
    if (keeping) return Statement(stmt, cache_, std::string(sql));
    return Statement(stmt);
}

SqlResult<void> Database::exec(const std::string& script) {
    stop_keeping_reads();
    int rc = ::sqlite3_exec(db_, script.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return err(error(SqlStep::exec, rc));
    return {};
}

std::int64_t Database::last_insert_rowid() const {
    return ::sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    return ::sqlite3_changes(db_);
}

SqlResult<Transaction> Database::begin() {
    if (auto ok = exec("BEGIN"); !ok) return err(ok.error());
    return Transaction(this);
}

// ---- Transaction

Transaction::~Transaction() {
    if (db_ && !::sqlite3_get_autocommit(db_->handle())) (void)db_->exec("ROLLBACK");
}

SqlResult<void> Transaction::commit() {
    Database* db = std::exchange(db_, nullptr);
    if (!db) return err(SqlError{SqlStep::exec, "transaction already finished", SQLITE_MISUSE});
    auto ok = db->exec("COMMIT");
    // A failed COMMIT (say, a deferred constraint) leaves the transaction open: undo it.
    if (!ok && !::sqlite3_get_autocommit(db->handle())) (void)db->exec("ROLLBACK");
    return ok;
}

// ---- Statement

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      cache_(std::move(other.cache_)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        cache_ = std::move(other.cache_);
        sql_ = std::move(other.sql_);
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
    if (!stmt) return;
    // A read ended while its connection still holds the check's lock goes back to be run again.
    if (auto cache = cache_.lock(); cache && cache->keeping) {
        ::sqlite3_reset(stmt);
        ::sqlite3_clear_bindings(stmt);
        cache->reads.emplace_back(std::move(sql_), stmt);
        return;
    }
    ::sqlite3_finalize(stmt);
}

SqlError Statement::error(SqlStep step, int code) const {
    return SqlError{step, ::sqlite3_errmsg(::sqlite3_db_handle(stmt_)), code};
}

SqlError Statement::type_error(int index, const char* expected) const {
    return SqlError{SqlStep::column_type,
                    format_text("column {} ({}) is {}, not {}", index, column_name(index),
                                type_name(column_type(index)), expected),
                    0};
}

SqlResult<int> Statement::parameter_index(std::string_view name) {
    std::string zname(name);
    int index = ::sqlite3_bind_parameter_index(stmt_, zname.c_str());
    if (index == 0)
        return err(SqlError{SqlStep::bind, format_text("no parameter named {}", zname), SQLITE_RANGE});
    return index;
}

SqlResult<void> Statement::bind_result(int rc) const {
    if (rc != SQLITE_OK) return err(error(SqlStep::bind, rc));
    return {};
}

SqlResult<void> Statement::bind_text(int index, std::string_view value) {
    return bind_result(
        ::sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
SqlResult<void> Statement::bind_int64(int index, std::int64_t value) {
    return bind_result(::sqlite3_bind_int64(stmt_, index, value));
}
SqlResult<void> Statement::bind_double(int index, double value) {
    return bind_result(::sqlite3_bind_double(stmt_, index, value));
}
SqlResult<void> Statement::bind_null(int index) {
    return bind_result(::sqlite3_bind_null(stmt_, index));
}
SqlResult<void> Statement::bind_blob(int index, std::string_view bytes) {
    // A null pointer would bind NULL instead of an empty blob.
    return bind_result(::sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                             SQLITE_TRANSIENT));
}

SqlResult<void> Statement::bind_text(std::string_view name, std::string_view value) {
    auto index = parameter_index(name);
    return index ? bind_text(*index, value) : err(index.error());
}
SqlResult<void> Statement::bind_int64(std::string_view name, std::int64_t value) {
    auto index = parameter_index(name);
    return index ? bind_int64(*index, value) : err(index.error());
}
SqlResult<void> Statement::bind_double(std::string_view name, double value) {
    auto index = parameter_index(name);
    return index ? bind_double(*index, value) : err(index.error());
}
SqlResult<void> Statement::bind_null(std::string_view name) {
    auto index = parameter_index(name);
    return index ? bind_null(*index) : err(index.error());
}
SqlResult<void> Statement::bind_blob(std::string_view name, std::string_view bytes) {
    auto index = parameter_index(name);
    return index ? bind_blob(*index, bytes) : err(index.error());
}

SqlResult<StepOutcome> Statement::step() {
    int rc = ::sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return StepOutcome::row;
    if (rc == SQLITE_DONE) return StepOutcome::done;
    return err(error(SqlStep::step, rc));
}

void Statement::reset() {
    ::sqlite3_reset(stmt_);
}

int Statement::column_count() const {
    return ::sqlite3_column_count(stmt_);
}

std::string Statement::column_name(int index) const {
    const char* name = ::sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

SqlType Statement::column_type(int index) const {
    switch (::sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return SqlType::integer;
        case SQLITE_FLOAT:
            return SqlType::real;
        case SQLITE_TEXT:
            return SqlType::text;
        case SQLITE_BLOB:
            return SqlType::blob;
        default:
            return SqlType::null;
    }
}

SqlResult<std::int64_t> Statement::column_int64(int index) const {
    if (column_type(index) != SqlType::integer) return err(type_error(index, "INTEGER"));
    return static_cast<std::int64_t>(::sqlite3_column_int64(stmt_, index));
}

SqlResult<double> Statement::column_double(int index) const {
    auto type = column_type(index);
    if (type != SqlType::real && type != SqlType::integer) return err(type_error(index, "REAL"));
    return ::sqlite3_column_double(stmt_, index);
}

SqlResult<std::string> Statement::column_text(int index) const {
    if (column_type(index) != SqlType::text) return err(type_error(index, "TEXT"));
    auto text = reinterpret_cast<const char*>(::sqlite3_column_text(stmt_, index));
    return std::string(text, static_cast<std::size_t>(::sqlite3_column_bytes(stmt_, index)));
}

SqlResult<std::string_view> Statement::column_text_view(int index) const {
    if (column_type(index) != SqlType::text) return err(type_error(index, "TEXT"));
    auto text = reinterpret_cast<const char*>(::sqlite3_column_text(stmt_, index));
    return std::string_view(text, static_cast<std::size_t>(::sqlite3_column_bytes(stmt_, index)));
}

SqlResult<std::string> Statement::column_blob(int index) const {
    if (column_type(index) != SqlType::blob) return err(type_error(index, "BLOB"));
    auto bytes = static_cast<const char*>(::sqlite3_column_blob(stmt_, index));
    std::size_t size = static_cast<std::size_t>(::sqlite3_column_bytes(stmt_, index));
    return size ? std::string(bytes, size) : std::string();
}

SqlResult<std::optional<std::int64_t>> Statement::column_optional_int64(int index) const {
    if (column_type(index) == SqlType::null) return std::optional<std::int64_t>();
    auto v = column_int64(index);
    if (!v) return err(v.error());
    return std::optional<std::int64_t>(*v);
}

SqlResult<std::optional<double>> Statement::column_optional_double(int index) const {
    if (column_type(index) == SqlType::null) return std::optional<double>();
    auto v = column_double(index);
    if (!v) return err(v.error());
    return std::optional<double>(*v);
}

SqlResult<std::optional<std::string>> Statement::column_optional_text(int index) const {
    if (column_type(index) == SqlType::null) return std::optional<std::string>();
    auto v = column_text(index);
    if (!v) return err(v.error());
    return std::optional<std::string>(*v);
}

}  // namespace kivo

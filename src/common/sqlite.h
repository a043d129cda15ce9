#pragma once
// A small RAII wrapper over SQLite's C API. Every connection waits up to 5 s on a locked
// database and enforces foreign keys. Values reach SQL only as bound parameters.
//
// Errors name the step that failed apart from SQLite's own message, so a caller can answer
// "Query error: {}" with the message alone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

enum class SqlStep { open, prepare, bind, step, column_type, exec };

struct SqlError {
    SqlStep step;
    std::string message;  // SQLite's text (sqlite3_errmsg), or ours for a column type mismatch
    int code = 0;         // SQLite's result code; 0 for a column type mismatch
};

template <class T>
using SqlResult = Result<T, SqlError>;

enum class SqlType { integer, real, text, blob, null };

// Blob bytes for binding (text binds as TEXT, a Blob as BLOB).
struct Blob {
    std::string_view bytes;
};

enum class StepOutcome { row, done };

namespace sqlite_detail {
struct StatementCache;
}

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1; names carry their prefix (":id").
    SqlResult<void> bind_text(int index, std::string_view value);
    SqlResult<void> bind_int64(int index, std::int64_t value);
    SqlResult<void> bind_double(int index, double value);
    SqlResult<void> bind_null(int index);
    SqlResult<void> bind_blob(int index, std::string_view bytes);
    SqlResult<void> bind_text(std::string_view name, std::string_view value);
    SqlResult<void> bind_int64(std::string_view name, std::int64_t value);
    SqlResult<void> bind_double(std::string_view name, double value);
    SqlResult<void> bind_null(std::string_view name);
    SqlResult<void> bind_blob(std::string_view name, std::string_view bytes);

    // Binds the values to parameters 1, 2, ... by their C++ type: texts, integers (bool
    // included), floating point, Blob, std::nullopt/nullptr, and std::optional of those.
    template <class... Values>
    SqlResult<void> bind_all(const Values&... values) {
        int index = 0;
        SqlResult<void> result;
        ((result.ok() ? void(result = bind_value(++index, values)) : void()), ...);
        return result;
    }

    SqlResult<StepOutcome> step();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int column_count() const;
    std::string column_name(int index) const;
    SqlType column_type(int index) const;
    // Readers with a type check; columns count from 0. A double reads an INTEGER too.
    SqlResult<std::int64_t> column_int64(int index) const;
    SqlResult<double> column_double(int index) const;
    SqlResult<std::string> column_text(int index) const;
    // The text's bytes in place, without a copy; valid until the next step, reset or column read
    // of another type on this row.
    SqlResult<std::string_view> column_text_view(int index) const;
    SqlResult<std::string> column_blob(int index) const;
    // NULL reads as nullopt.
    SqlResult<std::optional<std::int64_t>> column_optional_int64(int index) const;
    SqlResult<std::optional<double>> column_optional_double(int index) const;
    SqlResult<std::optional<std::string>> column_optional_text(int index) const;

  private:
    friend class Database;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(sqlite3_stmt* stmt, std::weak_ptr<sqlite_detail::StatementCache> cache, std::string sql)
        : stmt_(stmt), cache_(std::move(cache)), sql_(std::move(sql)) {}
    SqlError error(SqlStep step, int code) const;
    SqlError type_error(int index, const char* expected) const;
    // Finalizes the statement, or hands it back to its connection's kept reads.
    void release();
    SqlResult<int> parameter_index(std::string_view name);
    SqlResult<void> bind_result(int rc) const;

    SqlResult<void> bind_value(int index, std::string_view v) { return bind_text(index, v); }
    SqlResult<void> bind_value(int index, const std::string& v) { return bind_text(index, v); }
    SqlResult<void> bind_value(int index, const char* v) { return bind_text(index, v); }
    SqlResult<void> bind_value(int index, Blob v) { return bind_blob(index, v.bytes); }
    SqlResult<void> bind_value(int index, std::nullopt_t) { return bind_null(index); }
    SqlResult<void> bind_value(int index, std::nullptr_t) { return bind_null(index); }
    template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
    SqlResult<void> bind_value(int index, N v) {
        if constexpr (std::is_floating_point_v<N>)
            return bind_double(index, v);
        else
            return bind_int64(index, static_cast<std::int64_t>(v));
    }
    template <class T>
    SqlResult<void> bind_value(int index, const std::optional<T>& v) {
        return v ? bind_value(index, *v) : bind_null(index);
    }

    sqlite3_stmt* stmt_ = nullptr;
    // Set for a read of a reused connection: where the statement goes back, ready to run again,
    // instead of being finalized, and the text it is found by.
    std::weak_ptr<sqlite_detail::StatementCache> cache_;
    std::string sql_;
};

class Transaction;

class Database {
  public:
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // What says a file is the one a reused connection was left on and that nothing wrote it
    // since: device, inode, size, modification and change times.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified_s = 0;
        std::int64_t modified_ns = 0;
        std::int64_t changed_s = 0;
        std::int64_t changed_ns = 0;
        bool operator==(const FileStamp&) const = default;
    };

    // Opens the database, creating a missing file with mode 0600 (SQLite gives its journal and
    // WAL files the database file's mode). The folder must exist. The file's content is first read
    // by the first statement: a file that is locked or is no database fails there, not here.
    static SqlResult<Database> open(const std::filesystem::path& path,
                                    std::chrono::milliseconds busy_timeout = kBusyTimeout);

    // As open, but hands out this thread's connection to the same file when the last user left it
    // idle, so its schema and page cache survive between commands. A connection is reused only
    // while the path names the same file, unchanged since that use (device, inode, size, change
    // and modification times), and a read of the file succeeds at once; otherwise a fresh one is
    // opened, so a missing, replaced, locked or damaged file fails exactly as with open. A reused
    // connection keeps the read lock of that check until its first statement that is not a read
    // (or an exec, or its end), so a command's reads lock the file once, not twice. The reads it
    // prepares while it holds that lock stay prepared for its next uses.
    static SqlResult<Database> open_reused(const std::filesystem::path& path,
                                           std::chrono::milliseconds busy_timeout = kBusyTimeout);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    SqlResult<Statement> prepare(std::string_view sql);
    // Runs a script of several statements without parameters (schemas, pragmas).
    SqlResult<void> exec(const std::string& script);

    std::int64_t last_insert_rowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // BEGIN; the returned guard rolls back unless committed. The Database must stay in place
    // (not moved) while the guard lives.
    SqlResult<Transaction> begin();

    sqlite3* handle() const { return db_; }

  private:
    explicit Database(sqlite3* db) : db_(db) {}
    SqlError error(SqlStep step, int code) const;

    // Closes the connection, or leaves it idle for open_reused.
    void release();
    // Ends the read transaction a reused connection was handed out with, if it still has it.
    void end_read_lock();
    // Before a statement that may write or change the schema: ends the read transaction and
    // finalizes the kept reads (see sqlite.cpp).
    void stop_keeping_reads();

    sqlite3* db_ = nullptr;
    // A reused connection's check that the file can be read, still on its row: it holds the read
    // lock until the first statement that is not a read, exec, or the end of the connection's use.
    sqlite3_stmt* read_lock_ = nullptr;
    // Set for connections of open_reused: the path it goes back under when it closes, and the
    // file it has open as it was when the connection was handed out (device and inode are
    // always the file's; the rest is known only for a reused connection, which holds its read
    // lock from the check on).
    std::string reuse_path_;
    FileStamp reuse_file_;
    // A connection of open_reused keeps its check statement, and the reads prepared while it
    // held the check's read lock, from one use to the next (see sqlite.cpp).
    std::shared_ptr<sqlite_detail::StatementCache> cache_;
};

class Transaction {
  public:
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    SqlResult<void> commit();

  private:
    friend class Database;
    explicit Transaction(Database* db) : db_(db) {}
    Database* db_;
};

}  // namespace kivo

/*
 * Runs the SQLite wrapper against real database files and checks the values it returns as well as
 * the step and message of its errors. The fixture gives each test a folder of its own, and
 * connections that name the same file in that folder share its data. The tests follow the path of
 * a statement: open a connection, prepare, bind, step, then read typed columns; others cover file
 * modes, transactions and connections opened for reuse. Many expected messages are SQLite's own
 * wording, so they depend on the library as well as on the wrapper.
 */
#include "common/sqlite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so no database file carries over from one
// test to the next. Calling open_db twice with one name gives two connections to the same file.
class SqliteTest : public ::testing::Test {
  protected:
    Database open_db(const char* name = "test.db") {
        auto db = Database::open(dir_ / name);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
        return std::move(db).value();
    }
    // A task table with a unique name and checkpoints that go with their task.
    static void create_task_tables(Database& db) {
        // A fatal failure here leaves only this helper, not the test that called it. The cascade
        // works only on connections that have foreign keys switched on.
        ASSERT_TRUE(db.exec("CREATE TABLE task(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                            "CREATE TABLE checkpoint(id INTEGER PRIMARY KEY,"
                            "  task_id INTEGER NOT NULL REFERENCES task(id) ON DELETE CASCADE);")
                        .ok());
    }
    // Returns column 0 of the first row, so the query must yield a row with an INTEGER there. It
    // isn't stepped on to done: the statement simply ends when the function returns.
    static std::int64_t scalar(Database& db, const char* sql) {
        auto stmt = db.prepare(sql);
        EXPECT_TRUE(stmt.ok());
        EXPECT_EQ(stmt->step().value(), StepOutcome::row);
        return stmt->column_int64(0).value();
    }

    test::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it: members are built in declaration
    // order.
    const fs::path dir_ = temp_.path();
};

TEST_F(SqliteTest, OpenFailuresAreOpenErrors) {
    std::ofstream(dir_ / "plain.txt") << "this is not a database, only some text that is long enough";
    const std::vector<fs::path> paths = {
        dir_,                         // a folder
        dir_ / "missing" / "x.db",    // a folder that does not exist
        dir_ / "plain.txt" / "x.db",  // below a file
        "/proc/kivo_sqlite_test.db",  // a place nobody can write
    };
    for (const auto& path : paths) {
        auto db = Database::open(path);
        ASSERT_FALSE(db.ok()) << path;
        EXPECT_EQ(db.error().step, SqlStep::open) << path;
        EXPECT_FALSE(db.error().message.empty()) << path;
    }
    // A failed open must not create the parent folder as a side effect.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// Opening reads nothing of the file: a file that is no database, or one another connection holds
// locked, fails at the first statement, as that statement's step.
TEST_F(SqliteTest, ContentFailuresBelongToTheFirstStatement) {
    std::ofstream(dir_ / "plain.txt") << "this is not a database, only some text that is long enough";
    Database holder = open_db("held.db");
    // Exclusive locking mode keeps the file lock after the write has ended, so holder blocks
    // others with no transaction open. It must stay alive until the loop is done.
    ASSERT_TRUE(
        holder.exec("PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE t(x); INSERT INTO t VALUES (1);").ok());
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"plain.txt", "file is not a database"},
        {"held.db", "database is locked"},
    };
    for (const auto& c : cases) {
        // With no wait the locked case fails at once instead of sitting out the default timeout.
        auto db = Database::open(dir_ / c.name, std::chrono::milliseconds(0));
        ASSERT_TRUE(db.ok()) << c.name << ": " << db.error().message;
        // Compiling a query needs the schema, which makes this the first read of the file and the
        // place where both cases fail.
        auto prepared = db->prepare("SELECT 1 FROM sqlite_schema");
        ASSERT_FALSE(prepared.ok()) << c.name;
        EXPECT_EQ(prepared.error().step, SqlStep::prepare) << c.name;
        EXPECT_EQ(prepared.error().message, c.message) << c.name;
        // The same connection meets the same obstacle through a script: the message stays equal
        // and only the step differs.
        auto script = db->exec("CREATE TABLE IF NOT EXISTS u(x);");
        ASSERT_FALSE(script.ok()) << c.name;
        EXPECT_EQ(script.error().step, SqlStep::exec) << c.name;
        EXPECT_EQ(script.error().message, c.message) << c.name;
    }
}

TEST_F(SqliteTest, NewFilesArePrivateWhateverTheUmask) {
    // Under 022 a file created with mode 0644 would keep it, as 0644 & ~022 is 0644, so 0600 can't
    // be the work of the umask. The umask belongs to the whole process, hence the saved value that
    // is put back at the end.
    mode_t old_umask = ::umask(022);
    {
        Database db = open_db("private.db");
        // The write in WAL mode brings the -wal file into being. SQLite normally removes that file
        // when the last connection closes, so both checks run while db is open.
        ASSERT_TRUE(db.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);").ok());
        struct stat st;
        ASSERT_EQ(::stat((dir_ / "private.db").c_str(), &st), 0);
        // The mask drops the file type bits and leaves only the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat((dir_ / "private.db-wal").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    ::umask(old_umask);
}

TEST_F(SqliteTest, ConnectionsWaitWhenBusyAndEnforceForeignKeys) {
    Database db = open_db();
    EXPECT_EQ(scalar(db, "PRAGMA busy_timeout"), 5000);
    // SQLite keeps this setting per connection and by default leaves it off, so opening has to
    // switch it on each time.
    EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), 1);
    // The second argument replaces the default wait of 5000 milliseconds, for this connection
    // only.
    auto short_wait = Database::open(dir_ / "test.db", std::chrono::milliseconds(250));
    ASSERT_TRUE(short_wait.ok());
    EXPECT_EQ(scalar(*short_wait, "PRAGMA busy_timeout"), 250);
}

TEST_F(SqliteTest, FailedStepsAreNamedApartFromTheMessage) {
    Database db = open_db();
    create_task_tables(db);

    auto bad = db.prepare("SELEC 1");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().step, SqlStep::prepare);
    EXPECT_EQ(bad.error().message, "near \"SELEC\": syntax error");
    // Text with only blanks and a comment compiles to no statement at all. SQLite doesn't count
    // that as an error, but the wrapper must.
    EXPECT_EQ(db.prepare("  -- nothing\n").error().step, SqlStep::prepare);

    // The script runs statement by statement, so 'a' is already stored when the second insert
    // fails. The missing table is found while compiling, yet the step is exec because the call was
    // exec.
    auto script = db.exec("INSERT INTO task(name) VALUES ('a'); INSERT INTO nowhere VALUES (1);");
    ASSERT_FALSE(script.ok());
    EXPECT_EQ(script.error().step, SqlStep::exec);
    EXPECT_EQ(script.error().message, "no such table: nowhere");

    struct Case {
        const char* sql;
        std::int64_t value;
        std::string message;
    };
    // The order matters, as the cases share one database: the second stores the name '7' and the
    // third fails because it's there. In the last, ? and ?1 are the same parameter, so NULLIF
    // compares 1 with itself and yields NULL. No task has id 99, which breaks the foreign key in
    // the first.
    const std::vector<Case> cases = {
        {"INSERT INTO checkpoint(task_id) VALUES (?)", 99, "FOREIGN KEY constraint failed"},
        {"INSERT INTO task(name) VALUES (CAST(? AS TEXT))", 7, ""},
        {"INSERT INTO task(name) VALUES (CAST(? AS TEXT))", 7, "UNIQUE constraint failed: task.name"},
        {"INSERT INTO task(name) VALUES (NULLIF(?, ?1))", 1, "NOT NULL constraint failed: task.name"},
    };
    for (const auto& c : cases) {
        auto stmt = db.prepare(c.sql);
        ASSERT_TRUE(stmt.ok()) << c.sql;
        ASSERT_TRUE(stmt->bind_int64(1, c.value).ok());
        auto step = stmt->step();
        // An empty message marks a case that must succeed.
        if (c.message.empty()) {
            EXPECT_TRUE(step.ok()) << c.sql;
            continue;
        }
        // Constraints are checked when the statement runs, so prepare and bind pass and only step
        // fails.
        ASSERT_FALSE(step.ok()) << c.sql;
        EXPECT_EQ(step.error().step, SqlStep::step);
        EXPECT_EQ(step.error().message, c.message);
    }

    auto stmt = db.prepare("SELECT name FROM task WHERE id = :id");
    ASSERT_TRUE(stmt.ok());
    // Indexes start at 1 and :id is the only parameter, so 2 is out of range. SQLite speaks of a
    // column even though a parameter is meant.
    auto range = stmt->bind_int64(2, 1);
    ASSERT_FALSE(range.ok());
    EXPECT_EQ(range.error().step, SqlStep::bind);
    EXPECT_EQ(range.error().message, "column index out of range");
    EXPECT_EQ(stmt->bind_int64(":nope", 1).error().message, "no parameter named :nope");
}

TEST_F(SqliteTest, ForeignKeyCascadeDeletes) {
    Database db = open_db();
    create_task_tables(db);
    ASSERT_TRUE(
        db.exec("INSERT INTO task VALUES (1, 'a'); INSERT INTO checkpoint(task_id) VALUES (1), (1);").ok());
    auto del = db.prepare("DELETE FROM task WHERE id = ?");
    ASSERT_TRUE(del.ok() && del->bind_int64(1, 1).ok());
    EXPECT_EQ(del->step().value(), StepOutcome::done);
    // SQLite counts only rows the statement deletes directly: one task, not the two checkpoints
    // removed by the cascade.
    EXPECT_EQ(db.changes(), 1);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM checkpoint"), 0);
}

TEST_F(SqliteTest, ValuesRoundTripThroughBindingsAndTypedColumns) {
    Database db = open_db();
    ASSERT_TRUE(db.exec("CREATE TABLE v(t TEXT, i INTEGER, d REAL, b BLOB, n TEXT)").ok());
    // The explicit length carries the string past its zero byte, where construction from a plain C
    // string would stop. The quotes and the SQL inside must come back as data.
    const std::string text("quote ' \"; DROP TABLE v; -- \xC3\xA9\0end", 33);
    const std::string bytes("\0\xFF\x01", 3);
    // The smallest value is -2^63, a power of two that a double holds exactly, so the comparison
    // after reading it as a double is exact too.
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();

    auto insert = db.prepare("INSERT INTO v VALUES (:t, :i, :d, :b, :n)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert->bind_text(":t", text).ok());
    ASSERT_TRUE(insert->bind_int64(":i", big).ok());
    ASSERT_TRUE(insert->bind_double(":d", 0.1).ok());
    ASSERT_TRUE(insert->bind_blob(":b", bytes).ok());
    ASSERT_TRUE(insert->bind_null(":n").ok());
    ASSERT_EQ(insert->step().value(), StepOutcome::done);
    EXPECT_EQ(db.last_insert_rowid(), 1);

    // SQLite refuses new bindings on a statement that has been stepped until it's reset.
    insert->reset();
    std::optional<std::string> none;
    // Values go to the parameters by position, in the order the names first appear in the SQL. The
    // bool is stored as an integer and reads back as 1.
    ASSERT_TRUE(insert->bind_all("second", true, 2.5, Blob{""}, none).ok());
    ASSERT_EQ(insert->step().value(), StepOutcome::done);
    EXPECT_EQ(db.last_insert_rowid(), 2);
    // The statement has five parameters, so a sixth value has no place and must be reported as a
    // bind error.
    EXPECT_EQ(insert->bind_all(1, 2, 3, 4, 5, 6).error().step, SqlStep::bind);

    auto select = db.prepare("SELECT t, i, d, b, n FROM v ORDER BY rowid");
    ASSERT_TRUE(select.ok());
    ASSERT_EQ(select->step().value(), StepOutcome::row);
    EXPECT_EQ(select->column_count(), 5);
    EXPECT_EQ(select->column_text(0).value(), text);
    EXPECT_EQ(select->column_int64(1).value(), big);
    // SQLite stores a REAL as an eight-byte double, so even 0.1 returns bit for bit and needs no
    // tolerance.
    EXPECT_EQ(select->column_double(2).value(), 0.1);
    // Reading an INTEGER column as a double is allowed, unlike the mismatches below.
    EXPECT_EQ(select->column_double(1).value(), static_cast<double>(big));
    EXPECT_EQ(select->column_blob(3).value(), bytes);
    EXPECT_EQ(select->column_type(4), SqlType::null);
    EXPECT_EQ(select->column_optional_text(4).value(), std::nullopt);
    EXPECT_EQ(select->column_optional_int64(1).value(), big);

    // SQLite's own accessor would quietly convert the text to a number; the wrapper reports the
    // stored type instead.
    auto mismatch = select->column_int64(0);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().step, SqlStep::column_type);
    EXPECT_EQ(mismatch.error().message, "column 0 (t) is TEXT, not INTEGER");
    EXPECT_EQ(select->column_text(4).error().message, "column 4 (n) is NULL, not TEXT");
    EXPECT_EQ(select->column_text_view(0).value(), text);
    EXPECT_EQ(select->column_text_view(4).error().message, "column 4 (n) is NULL, not TEXT");
    EXPECT_EQ(select->column_text_view(3).error().message, "column 3 (b) is BLOB, not TEXT");
    // The optional readers accept NULL but no wrong type: TEXT is still an error here, not an
    // empty optional.
    EXPECT_EQ(select->column_optional_double(0).error().step, SqlStep::column_type);

    ASSERT_EQ(select->step().value(), StepOutcome::row);
    EXPECT_EQ(select->column_text(0).value(), "second");
    EXPECT_EQ(select->column_int64(1).value(), 1);
    // The type is checked apart from the contents, so a NULL couldn't pass for a blob.
    EXPECT_EQ(select->column_type(3), SqlType::blob);
    EXPECT_EQ(select->column_blob(3).value(), "");
    EXPECT_EQ(select->step().value(), StepOutcome::done);
}

TEST_F(SqliteTest, AReusedConnectionReadsCurrentDataAndLeavesNoLockBehind) {
    const fs::path path = dir_ / "reused.db";
    {
        auto db = Database::open_reused(path);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE t(x INTEGER)").ok());
    }
    // Each call is one complete use of the connection. scalar stops on a row without reaching
    // done, so the read must end with the use.
    auto count = [&] {
        auto db = Database::open_reused(path);
        EXPECT_TRUE(db.ok());
        return scalar(*db, "SELECT count(*) FROM t");
    };
    // Another connection that will not wait: it fails if any lock was left behind.
    auto write_elsewhere = [&] {
        auto other = Database::open(path, std::chrono::milliseconds(0));
        return other.ok() && other->exec("INSERT INTO t VALUES (1)").ok();
    };
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(write_elsewhere());
    // The row came from another connection, so a count remembered from the earlier use would show
    // 0.
    EXPECT_EQ(count(), 1);
    {
        // A read, then a write, in one use of a reused connection.
        auto db = Database::open_reused(path);
        ASSERT_TRUE(db.ok());
        EXPECT_EQ(scalar(*db, "SELECT count(*) FROM t"), 1);
        auto insert = db->prepare("INSERT INTO t VALUES (2)");
        ASSERT_TRUE(insert.ok());
        EXPECT_EQ(insert->step().value(), StepOutcome::done);
    }
    EXPECT_TRUE(write_elsewhere());
    // One row from each write_elsewhere call and one from the insert in the block make three.
    EXPECT_EQ(count(), 3);
}

TEST_F(SqliteTest, AReusedConnectionsKeptReadsFollowItsOwnSchemaChangesAndForgetTheirBindings) {
    // A use that drops the table a kept read was prepared for, by a script or by a statement:
    // the next use fails at the prepare, as a fresh connection would.
    const std::vector<std::function<bool(Database&)>> drops = {
        [](Database& db) { return db.exec("DROP TABLE t").ok(); },
        [](Database& db) {
            auto drop = db.prepare("DROP TABLE t");
            return drop.ok() && drop->step().ok();
        },
    };
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        // A file for each way of dropping the table, so the second pass doesn't start from what
        // the first left.
        const fs::path path = dir_ / ("kept" + std::to_string(i) + ".db");
        // Opens, runs the body and gives the connection up on return, so each call is a separate
        // use.
        auto use = [&](auto&& body) {
            auto db = Database::open_reused(path);
            ASSERT_TRUE(db.ok());
            body(*db);
        };
        use([](Database& db) {
            ASSERT_TRUE(db.exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES (1)").ok());
        });
        // The second round prepares the same text again. Had the 1 bound in the first round
        // survived, its first count would be 1 instead of 0.
        for (int round = 0; round < 2; ++round) {
            use([](Database& db) {
                auto read = db.prepare("SELECT count(*) FROM t WHERE x IS ?1");
                ASSERT_TRUE(read.ok());
                // Unbound, the parameter is NULL in every use, whatever an earlier one bound.
                EXPECT_EQ(read->step().value(), StepOutcome::row);
                // The only row has x = 1, and 1 IS NULL is false; count(*) still returns a row,
                // holding 0.
                EXPECT_EQ(read->column_int64(0).value(), 0);
                read->reset();
                ASSERT_TRUE(read->bind_int64(1, 1).ok());
                EXPECT_EQ(read->step().value(), StepOutcome::row);
                EXPECT_EQ(read->column_int64(0).value(), 1);
            });
        }
        // The drop gets a use of its own, so the read that follows starts on a connection whose
        // schema changed earlier.
        use([&](Database& db) { EXPECT_TRUE(drops[i](db)); });
        use([](Database& db) {
            auto read = db.prepare("SELECT count(*) FROM t WHERE x IS ?1");
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().step, SqlStep::prepare);
            EXPECT_EQ(read.error().message, "no such table: t");
        });
    }
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
    Database db = open_db();
    ASSERT_TRUE(db.exec("CREATE TABLE t(x)").ok());
    {
        // The transaction lasts as long as tx: leaving the block without a commit undoes the
        // insert.
        auto tx = db.begin();
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1)").ok());
    }
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 0);
    {
        auto tx = db.begin();
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (2), (3)").ok());
        EXPECT_EQ(db.changes(), 2);
        ASSERT_TRUE(tx->commit().ok());
        // A second commit must fail, and the count below shows that neither it nor the end of tx
        // undoes the committed rows.
        EXPECT_FALSE(tx->commit().ok());
    }
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2);
    // Another connection sees the committed rows.
    Database other = open_db();
    // 2 + 3 is 5; the row with 1 was rolled back.
    EXPECT_EQ(scalar(other, "SELECT sum(x) FROM t"), 5);
}

}  // namespace
}  // namespace kivo

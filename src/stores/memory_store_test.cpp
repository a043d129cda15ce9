/*
 * Runs the memory commands against a real memory.db in a temporary home and compares their JSON
 * replies, many of them as dumped text so that member order counts too. The fixture initialises
 * the store, and its sql helper puts in what the commands cannot produce, such as interactions,
 * corrections and past time stamps. The import test rebuilds the home for each case. The closing
 * suite skips initialisation to show which commands fall back and which report an error when
 * tables are missing.
 */
#include "stores/memory_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "stores/store_sql.h"
#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

class MemoryStoreTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        StoreHomeTest::SetUp();
        ASSERT_EQ(memory_init(env_).value(), "Memory database initialized");
    }
    // Runs SQL straight on the file, for rows no command writes (interactions, old time stamps).
    void sql(const std::string& script) {
        // This opens a connection of its own, apart from the one the store's commands use.
        auto db = Database::open(data() / "memory.db");
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec(script).ok()) << script;
    }
};

TEST_F(MemoryStoreTest, LegacyFileIsImportedOnceAndMovedAside) {
    struct Case {
        const char* name;
        std::string legacy;
        const char* expected_memories;
        bool moved;
    };
    // In the first case the second "a" replaces the first, so both "z" entries vanish, while the
    // text under "c" and the number 1 are skipped. The last case is the one whose file stays,
    // because it cannot be read as UTF-8.
    const Case cases[] = {
        {"object", R"({"b":["x",1,"y"],"a":["z","z"],"c":"not an array","a":["last"]})",
         R"({"a":["last"],"b":["y","x"]})", true},
        {"not json", "{oops", "{}", true},
        {"array", R"([["a","b"]])", "{}", true},
        {"not utf-8", "{\"a\":[\"\xff\"]}", "{}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The base SetUp is called rather than this fixture's, which would initialise the store
        // before the legacy file is in place.
        StoreHomeTest::SetUp();
        write(data() / "memory.json", c.legacy);
        // A leftover from an earlier migration must not block the move; it is expected to be
        // overwritten.
        write(data() / "memory.json.migrated", "older");
        CapturedLog log;
        ASSERT_TRUE(memory_init(env_).ok());
        // Same-second rows come back in insertion order reversed only by chance, so compare sets by category.
        auto memories = memory_read(env_, std::nullopt).value();
        for (auto& [cat, list] : memories.items()) std::sort(list.begin(), list.end());
        auto expected = Json::parse(c.expected_memories);
        // The expected lists get the same sorting, so they may be written in either order.
        for (auto& [cat, list] : expected.items()) std::sort(list.begin(), list.end());
        EXPECT_EQ(memories, expected);
        EXPECT_EQ(std::filesystem::exists(data() / "memory.json"), !c.moved);
        // When the file was not moved, the target still holds "older" and the comparison is false,
        // which equals c.moved.
        EXPECT_EQ(read(data() / "memory.json.migrated") == c.legacy, c.moved);
        auto expected_log = c.moved ? std::vector<std::string>{"[Kivo] Migrated memory.json to SQLite"}
                                    : std::vector<std::string>{};
        EXPECT_EQ(log.out_lines(), expected_log);
        // After a move there is no file left to find. In the case that is not UTF-8 the file is
        // found, fails to be read again and still logs nothing.
        ASSERT_TRUE(memory_init(env_).ok());
        EXPECT_EQ(log.out_lines(), expected_log) << "the second start imports nothing";
    }
}

TEST_F(MemoryStoreTest, ReadGroupsByCategoryNewestFirst) {
    for (auto [cat, content] : {std::pair{"zeta", "z1"}, {"alpha", "a1"}, {"alpha", "a2"}, {"Beta", "b1"}}) {
        ASSERT_EQ(memory_save(env_, cat, content).value(), "saved");
    }
    // Saves made within one second share a time stamp. Putting a2 an hour back makes a1 clearly
    // the newer one, so the order is certain.
    sql("UPDATE memories SET created_at = datetime('now', '-1 hour') WHERE content = 'a2';");
    // "Beta" comes first because capital letters have lower byte values than small ones.
    EXPECT_EQ(memory_read(env_, std::nullopt).value().dump(),
              R"({"Beta":["b1"],"alpha":["a1","a2"],"zeta":["z1"]})");
    EXPECT_EQ(memory_read(env_, "alpha").value().dump(), R"({"alpha":["a1","a2"]})");
    // Categories differ by case, and an unknown one gives an empty object, not an error.
    EXPECT_EQ(memory_read(env_, "ALPHA").value().dump(), "{}");
}

TEST_F(MemoryStoreTest, ReadSortsCategoriesByBytesWhateverOrderTheTableGivesAndSkipsNonTextRows) {
    // A table made elsewhere whose category column sorts without regard to case: "a" and "A" come
    // interleaved, each met more than once, and still answer as separate members in byte order.
    sql("DROP TABLE memories;"
        "CREATE TABLE memories (id INTEGER PRIMARY KEY, category TEXT COLLATE NOCASE NOT NULL,"
        " content TEXT NOT NULL, created_at TEXT NOT NULL);"
        "INSERT INTO memories (category, content, created_at) VALUES"
        " ('a', 'a new', '2026-01-05'), ('A', 'A new', '2026-01-04'), ('a', 'a old', '2026-01-03'),"
        " ('A', 'A old', '2026-01-02'), ('\xC3\xA9t\xC3\xA9', 'summer', '2026-01-01'), ('b', 'b1', "
        "'2026-01-01'),"
        " (X'62', 'blob category', '2026-01-06'), ('b', X'00', '2026-01-06');");
    // The accented name comes last because its first byte, C3, is above the ASCII letters. X'62'
    // holds the byte of "b" but is a blob, so it does not join that category.
    EXPECT_EQ(memory_read(env_, std::nullopt).value().dump(),
              "{\"A\":[\"A new\",\"A old\"],\"a\":[\"a new\",\"a old\"],\"b\":[\"b1\"],"
              "\"\xC3\xA9t\xC3\xA9\":[\"summer\"]}");
    // The filter matches two text rows, and the one whose content is a blob is left out.
    EXPECT_EQ(memory_read(env_, "b").value().dump(), R"({"b":["b1"]})");
}

TEST_F(MemoryStoreTest, SaveAndForgetAnswerAndLogEveryCall) {
    struct Step {
        bool save;
        const char* category;
        const char* content;
        const char* answer;
    };
    // The same content under "prefs" and "facts" makes two memories, and forgetting one leaves the
    // other. Empty texts are saved like any others.
    const Step steps[] = {
        {true, "prefs", "tea", "saved"},      {true, "prefs", "tea", "already_exists"},
        {true, "facts", "tea", "saved"},      {false, "prefs", "tea", "forgotten"},
        {false, "prefs", "tea", "not_found"}, {true, "", "", "saved"},
    };
    for (const auto& s : steps) {
        auto answer =
            s.save ? memory_save(env_, s.category, s.content) : memory_forget(env_, s.category, s.content);
        EXPECT_EQ(answer.value(), s.answer) << s.category << "/" << s.content;
    }
    EXPECT_EQ(memory_read(env_, std::nullopt).value().dump(), R"({"":[""],"facts":["tea"]})");
    auto learnings = memory_get_learnings(env_, std::nullopt).value();
    // Six calls give six log rows, so the duplicate save and the forget that found nothing were
    // logged as well.
    ASSERT_EQ(learnings.size(), 6u);
    // Newest first, index 0 is the save of the empty texts, index 1 the forget answered
    // "not_found" and index 5 the first save.
    EXPECT_EQ(learnings[1]["type"], "forget");
    EXPECT_EQ(learnings[5]["type"], "save");
}

TEST_F(MemoryStoreTest, StatsOfAFreshAndAFilledStore) {
    EXPECT_EQ(memory_get_stats(env_).value().dump(),
              R"({"categories":{},"interactionCount":0,"lastInteraction":"never","memoryCount":0})");
    ASSERT_TRUE(memory_save(env_, "b", "1").ok());
    ASSERT_TRUE(memory_save(env_, "b", "2").ok());
    ASSERT_TRUE(memory_save(env_, "a", "3").ok());
    ASSERT_TRUE(memory_forget(env_, "b", "2").ok());
    // The second row has the higher id but the earlier date, and it is the one expected as
    // lastInteraction.
    sql("INSERT INTO interactions (timestamp) VALUES ('2026-01-02 03:04:05'), ('2025-01-01 00:00:00');");
    EXPECT_EQ(
        memory_get_stats(env_).value().dump(),
        R"({"categories":{"a":1,"b":1},"interactionCount":2,"lastInteraction":"2025-01-01 00:00:00","memoryCount":2})");
}

TEST_F(MemoryStoreTest, AccuracyIsClampedToZeroAndOne) {
    struct Case {
        int interactions;
        int corrections;
        double accuracy;
    };
    // Five corrections without interactions still give 1.0, and 12 corrections in 10 interactions
    // test the lower clamp.
    for (auto c :
         {Case{0, 0, 1.0}, Case{0, 5, 1.0}, Case{10, 3, 0.7}, Case{10, 10, 0.0}, Case{10, 12, 0.0}}) {
        // Rows of the previous case would otherwise add to this case's counts.
        sql("DELETE FROM interactions; DELETE FROM corrections;");
        for (int i = 0; i < c.interactions; ++i) sql("INSERT INTO interactions DEFAULT VALUES;");
        for (int i = 0; i < c.corrections; ++i)
            sql("INSERT INTO corrections (original, corrected) VALUES ('o', 'c');");
        auto accuracy = memory_get_accuracy(env_);
        ASSERT_TRUE(accuracy.ok());
        // 1.0 - 3/10 is not exact in binary, so the comparison allows for rounding.
        EXPECT_DOUBLE_EQ(accuracy->get<double>(), c.accuracy) << c.interactions << "/" << c.corrections;
    }
}

TEST_F(MemoryStoreTest, TimelineCountsDaysInsideTheWindow) {
    sql("INSERT INTO learnings_log (action, category, content, timestamp) VALUES"
        " ('save', 'c', 'x', datetime('now')), ('save', 'c', 'y', datetime('now')),"
        " ('forget', 'c', 'x', datetime('now')),"
        " ('save', 'c', 'z', datetime('now', '-3 days')),"
        " ('save', 'c', 'old', datetime('now', '-20 days'));"
        "INSERT INTO corrections (original, corrected, timestamp) VALUES ('o', 'c', datetime('now', '-5 "
        "days'));"
        "INSERT INTO interactions (timestamp) VALUES (datetime('now'));");
    // SQLite itself supplies the dates, so the expected days follow the same UTC calendar as the
    // stored time stamps, whatever the local zone.
    auto day = [&](const char* modifier) {
        auto db = Database::open(data() / "memory.db");
        auto stmt = db->prepare("SELECT date('now', ?1)");
        (void)stmt->bind_text(1, modifier);
        (void)stmt->step();
        return stmt->column_text(0).value();
    };
    auto entry = [](const std::string& date, int interactions, int learnings, int corrections) {
        return format_text(R"({"corrections":{},"date":"{}","interactions":{},"learnings":{}})", corrections,
                           date, interactions, learnings);
    };
    // Today has two saves and one forget, and the forget must not count as a learning.
    auto today = entry(day("+0 days"), 1, 2, 0);
    auto minus3 = entry(day("-3 days"), 0, 1, 0);
    auto minus5 = entry(day("-5 days"), 0, 0, 1);
    auto minus20 = entry(day("-20 days"), 0, 1, 0);
    struct Case {
        std::optional<std::int64_t> days;
        std::string expected;
    };
    // The default of 14 days takes in days 3 and 5 but not 20. A window of 4 drops day 5 as well,
    // 30 brings day 20 back, and -1 makes an unusable modifier that matches nothing.
    const Case cases[] = {
        {std::nullopt, "[" + minus5 + "," + minus3 + "," + today + "]"},
        {4, "[" + minus3 + "," + today + "]"},
        {30, "[" + minus20 + "," + minus5 + "," + minus3 + "," + today + "]"},
        {-1, "[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memory_get_timeline(env_, c.days).value().dump(), c.expected) << c.days.value_or(14);
    }
}

TEST_F(MemoryStoreTest, LearningsLimit) {
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(memory_save(env_, "c", std::to_string(i)).ok());
    struct Case {
        std::optional<std::int64_t> limit;
        std::size_t size;
    };
    // Of 25 saves, the default shows 20, and -1 lifts the limit.
    for (auto c : {Case{std::nullopt, 20}, Case{0, 0}, Case{3, 3}, Case{-1, 25}}) {
        EXPECT_EQ(memory_get_learnings(env_, c.limit).value().size(), c.size) << c.limit.value_or(20);
    }
    auto newest = memory_get_learnings(env_, 1).value()[0];
    // The saves ran from "0" to "24", so a limit of 1 must return the last one.
    EXPECT_EQ(newest["content"], "24");
    // The first 25 characters end right after the name "content", which checks the order of
    // members without depending on the time stamp.
    EXPECT_EQ(newest.dump().substr(0, 25), R"({"category":"c","content")");
}

using MemoryStoreErrors = test::StoreHomeTest;

TEST_F(MemoryStoreErrors, OpeningAndMissingTables) {
    EXPECT_EQ(memory_init(no_home_).error(), "Cannot determine home directory");
    EXPECT_EQ(memory_read(no_home_, std::nullopt).error(), "Cannot determine home directory");

    // The connection error comes before any statement, so it carries "DB error" and not the "Save
    // error" prefix seen further down.
    std::filesystem::remove_all(data());
    // Without the data folder the file cannot be created.
    EXPECT_EQ(memory_save(env_, "a", "b").error(), "DB error: unable to open database file");
    std::filesystem::create_directories(data());
    // Tables never created: counts fall back, the rest passes the database's message on.
    EXPECT_EQ(memory_get_accuracy(env_).value(), 1.0);
    // The two counts fall back to 0, but the query by category reports its failure.
    EXPECT_EQ(memory_get_stats(env_).error(), "no such table: memories");
    // The series are run in order, so the first table missing is interactions.
    EXPECT_EQ(memory_get_timeline(env_, std::nullopt).error(), "no such table: interactions");
    EXPECT_EQ(memory_get_learnings(env_, std::nullopt).error(), "no such table: learnings_log");
    EXPECT_EQ(memory_read(env_, "x").error(), "no such table: memories");
    EXPECT_EQ(memory_save(env_, "a", "b").error(), "Save error: no such table: memories");
    EXPECT_EQ(memory_forget(env_, "a", "b").error(), "Forget error: no such table: memories");
}

}  // namespace
}  // namespace kivo::stores

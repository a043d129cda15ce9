/*
 * Exercises the conversation store against a real database in a temporary home: saving, listing,
 * reading, deleting and initialising again. The main fixture initialises the database and installs
 * a counting clock, so each test starts from an empty table and can predict every updatedAt value.
 * Replies are compared as dumped JSON, which pins member order as well as values. A second suite
 * uses the plain home fixture, where no table exists, to pin the error texts.
 */
#include "stores/conversation_store.h"

#include <gtest/gtest.h>

#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

using namespace std::chrono_literals;

class ConversationStoreTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        StoreHomeTest::SetUp();
        // A clock that moves one millisecond per reading, so saves have distinct times.
        env_.clock = [this] {
            // The counter is read before it is raised, so the first save gets 00:00:00.000 and the
            // second .001. The expected texts rely on saves alone reading the clock: a reading
            // added to init or list would shift them.
            return SysNanos(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1)) + (ticks_++) * 1ms;
        };
        ASSERT_EQ(conversations_init(env_).value(), "Conversations database initialized");
    }
    int ticks_ = 0;
};

TEST_F(ConversationStoreTest, ListIsLastSavedFirstAndGetReturnsTheTextUnchanged) {
    EXPECT_EQ(conversations_list(env_).value().dump(), "[]");
    ASSERT_EQ(conversations_save(env_, "A", "first", "[]", "2020-01-01T00:00:00Z").value(), "saved");
    // B carries an earlier createdAt than A but is saved later, so finding it first proves that
    // the order follows updatedAt. Its messages text is not JSON and must still be accepted.
    ASSERT_EQ(conversations_save(env_, "B", "second", "not json", "2019-01-01").value(), "saved");
    EXPECT_EQ(
        conversations_list(env_).value().dump(),
        R"([{"createdAt":"2019-01-01","id":"B","title":"second","updatedAt":"2026-03-01T00:00:00.001+00:00"},)"
        R"({"createdAt":"2020-01-01T00:00:00Z","id":"A","title":"first","updatedAt":"2026-03-01T00:00:00+00:00"}])");
    // Saving A again replaces the whole row and moves it to the top.
    ASSERT_EQ(conversations_save(env_, "A", "renamed", "[{\"role\":\"user\"}]", "2021").value(), "saved");
    // This third save read tick 2, hence the .002 in the text expected from the get below.
    auto list = conversations_list(env_).value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "A");
    EXPECT_EQ(conversations_get(env_, "A").value().dump(),
              R"({"createdAt":"2021","id":"A","messages":"[{\"role\":\"user\"}]","title":"renamed",)"
              R"("updatedAt":"2026-03-01T00:00:00.002+00:00"})");
    EXPECT_EQ(conversations_get(env_, "B").value()["messages"], "not json");
}

TEST_F(ConversationStoreTest, MissingRowsAndDeletion) {
    ASSERT_TRUE(conversations_save(env_, "A", "t", "[]", "c").ok());
    EXPECT_EQ(conversations_get(env_, "nope").error(), "Conversation not found: Query returned no rows");
    EXPECT_EQ(conversations_delete(env_, "A").value(), "deleted");
    // Deleting an absent row is a normal answer, not an error, so value() is valid here.
    EXPECT_EQ(conversations_delete(env_, "A").value(), "not_found");
    EXPECT_EQ(conversations_get(env_, "A").error(), "Conversation not found: Query returned no rows");
}

TEST_F(ConversationStoreTest, RowThatIsNotTextIsLeftOutOfTheListAndCannotBeRead) {
    ASSERT_TRUE(conversations_save(env_, "good", "t", "[]", "c").ok());
    {
        // The inner block ends this connection's lifetime before the store reads the table.
        auto db = Database::open(data() / "conversations.db");
        // Another program can store a blob where a text belongs.
        ASSERT_TRUE(db->exec("INSERT INTO conversations VALUES ('blob', X'00', '[]', 'c', 'zzz');").ok());
    }
    auto list = conversations_list(env_).value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "good");
    // rfind with position 0 matches at the start or not at all, so this is a prefix test and
    // leaves the rest of the message open.
    EXPECT_EQ(
        conversations_get(env_, "blob").error().rfind("Conversation not found: column 1 (title) is BLOB", 0),
        0u);
}

TEST_F(ConversationStoreTest, InitTwiceKeepsRows) {
    ASSERT_TRUE(conversations_save(env_, "A", "t", "[]", "c").ok());
    EXPECT_EQ(conversations_init(env_).value(), "Conversations database initialized");
    EXPECT_EQ(conversations_list(env_).value().size(), 1u);
}

using ConversationStoreErrors = test::StoreHomeTest;

TEST_F(ConversationStoreErrors, OpeningAndMissingTable) {
    EXPECT_EQ(conversations_list(no_home_).error(), "Cannot determine home directory");
    // With the folder gone, init has to fail at opening, which shows that the store does not
    // create the folder itself.
    std::filesystem::remove_all(data());
    EXPECT_EQ(conversations_init(env_).error(), "Conversations DB error: unable to open database file");
    // Now the file can be opened but holds no table, so the failure moves from opening to the
    // statement, and each command adds its own prefix.
    std::filesystem::create_directories(data());
    EXPECT_EQ(conversations_list(env_).error(), "Query error: no such table: conversations");
    EXPECT_EQ(conversations_get(env_, "a").error(), "Query error: no such table: conversations");
    EXPECT_EQ(conversations_save(env_, "a", "b", "c", "d").error(),
              "Save error: no such table: conversations");
    EXPECT_EQ(conversations_delete(env_, "a").error(), "Delete error: no such table: conversations");
}

}  // namespace
}  // namespace kivo::stores

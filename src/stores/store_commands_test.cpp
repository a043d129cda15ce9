/*
 * Runs commands of several stores against a temporary home folder, reaching it through the HOME
 * variable instead of a passed environment. The initialisations come first, and the later saves
 * and listings work on the databases they made.
 */
#include "stores/store_commands.h"

#include <gtest/gtest.h>

#include "stores/store_test_support.h"

namespace kivo {
namespace {

// The commands find the data folder through HOME on every call.
class StoreCommandsTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because home_ is read on the next line.
        StoreHomeTest::SetUp();
        home_var_.emplace("HOME", home_.string());
    }
    void TearDown() override {
        // Ends the HOME override before the base teardown, in reverse order of SetUp.
        home_var_.reset();
        StoreHomeTest::TearDown();
    }
    std::optional<test::ScopedEnv> home_var_;
};

TEST_F(StoreCommandsTest, StartUpInitialisationsAndACommandOfEachStoreUseHome) {
    EXPECT_EQ(memory_init().value(), "Memory database initialized");
    EXPECT_EQ(conversations_init().value(), "Conversations database initialized");
    EXPECT_TRUE(init_autonomous_db().ok());
    // Owner-only access is expected on each database file.
    for (auto name : {"memory.db", "conversations.db", "autonomous.db"}) {
        EXPECT_EQ(mode_of(data() / name), 0600u) << name;
    }
    EXPECT_EQ(memory_save("c", "x").value(), "saved");
    EXPECT_EQ(memory_read(std::nullopt).value().dump(), R"({"c":["x"]})");
    EXPECT_EQ(conversations_save("id", "t", "[]", "c").value(), "saved");
    EXPECT_EQ(conversations_list().value().size(), 1u);
    auto id =
        autonomous_queue_task("g", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(id.ok());
    // The queue holds one task, so index 0 is the one just queued.
    EXPECT_EQ(autonomous_get_queue().value()[0]["id"], *id);
    EXPECT_TRUE(check_ollama_warning().value().is_null());
}

}  // namespace
}  // namespace kivo

#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace kivo {
namespace {

TEST(CommandTable, NamesAreUniqueAndModesAsDeclared) {
    std::set<std::string_view> names;
    int sync = 0;
    for (const auto& c : command_table()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(find_command(c.name), static_cast<std::size_t>(&c - command_table().data()));
        if (c.mode == RunMode::sync) ++sync;
    }
    // The page's 102 commands and the two of the protected store; 27 of them synchronous.
    EXPECT_EQ(names.size(), 104u);
    EXPECT_EQ(sync, 27);
}

}  // namespace
}  // namespace kivo

#include "main/subsystems.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"

namespace kivo {
namespace {

// Each subsystem's own test checks its bindings; together they must not bind a name twice.
TEST(Subsystems, AllBindingsAreAcceptedTogether) {
    CommandBindings bindings;
    bind_all_commands(bindings);
    EXPECT_EQ(bindings.errors(), std::vector<std::string>{});
    // A table entry without a body would answer "not found" only when the page calls it.
    std::vector<std::string> unbound;
    const auto table = command_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (bindings.body(i) == nullptr) unbound.emplace_back(table[i].name);
    EXPECT_EQ(unbound, std::vector<std::string>{});

    StartupServices services;
    fill_startup_services(services);
    EXPECT_TRUE(services.memory_init && services.conversations_init && services.init_autonomous_db);
}

}  // namespace
}  // namespace kivo

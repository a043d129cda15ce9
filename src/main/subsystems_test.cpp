#include "main/subsystems.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// Each subsystem's own test checks its bindings; together they must not bind a name twice.
TEST(Subsystems, AllBindingsAreAcceptedTogether) {
    CommandBindings bindings;
    bind_all_commands(bindings);
    EXPECT_EQ(bindings.errors(), std::vector<std::string>{});
    for (const char* name : {"get_system_info", "secret_get", "memory_read", "orchestrate"})
        EXPECT_NE(bindings.body(*find_command(name)), nullptr) << name;

    StartupServices services;
    fill_startup_services(services);
    EXPECT_TRUE(services.memory_init && services.conversations_init && services.init_autonomous_db);
}

}  // namespace
}  // namespace kivo

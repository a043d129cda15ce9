/*
 * Checks that binding the store commands reports no errors and that filling the start-up services
 * leaves none of the three store initialisations empty.
 */
#include "stores/store_table.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(StoreTable, EveryStoreCommandBindsToItsTableEntry) {
    CommandBindings bindings;
    bind_store_commands(bindings);
    EXPECT_TRUE(bindings.errors().empty()) << bindings.errors().front();
    StartupServices services;
    fill_store_services(services);
    EXPECT_TRUE(services.memory_init && services.conversations_init && services.init_autonomous_db);
}

}  // namespace
}  // namespace kivo

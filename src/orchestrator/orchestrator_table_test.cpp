#include "orchestrator/orchestrator_table.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(OrchestratorTable, EveryCommandBindsToItsTableEntry) {
    CommandBindings bindings;
    bind_orchestrator_commands(bindings);
    EXPECT_TRUE(bindings.errors().empty()) << bindings.errors().front();
}

}  // namespace
}  // namespace kivo

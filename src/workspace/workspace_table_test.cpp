/*
 * Binds the workspace commands into fresh CommandBindings and expects no errors, printing the
 * first otherwise.
 */
#include "workspace/workspace_table.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(WorkspaceTable, EveryCommandBindsToItsTableEntry) {
    CommandBindings bindings;
    bind_workspace_commands(bindings);
    EXPECT_TRUE(bindings.errors().empty()) << bindings.errors().front();
}

}  // namespace
}  // namespace kivo

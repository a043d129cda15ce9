/*
 * Binds bodies with wrong kinds, modes, order or names, and checks that the mistakes are collected
 * as texts rather than stopping the binding.
 */
#include "commands/binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

TEST(CommandBindings, RefusesBodiesThatDifferFromTheTable) {
    CommandBindings b;
    b.bind_sync("memory_read", [](std::string) -> Result<Json> { return Json(); });
    b.bind_async("memory_save", [](std::string, std::string) -> Result<Json> { return Json(); });
    b.bind_async("mcp_list_tools", [](std::string, McpState&) -> Result<Json> { return Json(); });
    b.bind_async("system_volume_set", [](std::int64_t) -> Result<Json> { return Json(); });
    b.bind_async("no_such_command", []() -> Result<Json> { return Json(); });
    b.bind_sync("memory_init", []() -> Result<Json> { return Json(); });
    b.bind_sync("memory_init", []() -> Result<Json> { return Json(); });
    // The texts come in the order of the bind calls. In a mismatch the keys are the table's and
    // the kinds are the body's, position by position: swapped parameters read "state: text,
    // serverId: McpState".
    EXPECT_EQ(b.errors(),
              (std::vector<std::string>{
                  "memory_read: the body takes (category: text) but the table reads (category: text?)",
                  "memory_save: bound as async but the table runs it sync",
                  "mcp_list_tools: the body takes (state: text, serverId: McpState) but the table reads "
                  "(state: McpState, serverId: text)",
                  "system_volume_set: the body takes (level: i64) but the table reads (level: u32)",
                  "no_such_command: not in the command table",
                  "memory_init: bound twice",
              }));
    // A refused body leaves its entry without one, whereas memory_init still has a body after the
    // second bind is reported.
    EXPECT_EQ(b.body(*find_command("memory_read")), nullptr);
    EXPECT_NE(b.body(*find_command("memory_init")), nullptr);
}

}  // namespace
}  // namespace kivo

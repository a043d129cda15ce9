/*
 * Starts MCP servers as child processes, runs a time-limited exchange with them and keeps the
 * connected ones in the McpState table. connect_within and call_tool_direct_within both go through
 * exchange_within; the first leaves its server in the table, the second stops it before answering.
 * The table is reached through state.lock(), and connecting releases it during the slow start and
 * exchange, so another connect of the same id may finish meanwhile. The outer commands supply the
 * standard limit or work on the table directly.
 */
#include "mcp/mcp_commands.h"

#include <exception>

#include "common/log.h"
#include "common/text.h"
#include "mcp/jsonrpc.h"
#include "mcp/server_process.h"
#include "mcp/sessions.h"

namespace kivo {
namespace mcp {
namespace {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(items[i]);
    }
    return out;
}

// How an exchange under the time limit ended.
template <class T>
struct Exchange {
    std::optional<Result<T>> result;  // none: the time limit came first
    // Set when the session threw. result is then empty too, so callers must look here first or
    // they would report a time-out.
    std::optional<std::string> thread_error;
};

// Runs a session on the server with reads that end at the deadline and a watch that stops the
// server's group when the deadline passes during a write.
template <class T, class Session>
Exchange<T> exchange_within(Child& server, std::chrono::milliseconds limit, Session session) {
    // One moment shared by the watch and the reader, so the limit covers the whole session and not
    // each message.
    const auto deadline = Clock::now() + limit;
    DeadlineWatch watch(server, deadline);
    McpLineReader reader(server, deadline);
    Exchange<T> out;
    try {
        out.result.emplace(session(reader));
    } catch (const std::exception& e) {
        out.thread_error = e.what();
    }
    // stop() stands first so that it runs whatever the reader says; the other way round, || could
    // skip it. A session cut off by the deadline has usually ended in some read or write error,
    // and dropping that result lets the caller give its own time-out text.
    if (watch.stop() || reader.timed_out()) out.result.reset();
    return out;
}

// Being in the table is what counts as connected here; the child is not asked whether it still
// runs.
McpServerStatus status_of(const std::string& id, const McpConnection& connection) {
    return McpServerStatus{id, connection.name, "connected", connection.tools, std::nullopt};
}

// A result wins over an error if a reply has both. Text parts of result.content are joined by line
// feeds, so parts "a" and "b" give {"text":"a\nb"}; a result without a content array is returned
// as it is. When ok is false the returned value is a string holding the error text.
Json reply_answer_value(const Json& reply, bool& ok) {
    ok = true;
    if (reply.is_object()) {
        if (auto result = reply.find("result"); result != reply.end()) {
            if (result->is_object()) {
                if (auto content = result->find("content"); content != result->end() && content->is_array()) {
                    // A content array without text parts still takes this form, with an empty
                    // text, and the raw result is not returned.
                    return json_object({{"text", join(collect_text_parts(*content), "\n")}});
                }
            }
            return *result;
        }
        if (auto error = reply.find("error"); error != reply.end() && error->is_object()) {
            if (auto message = error->find("message"); message != error->end() && message->is_string()) {
                ok = false;
                return format_text("MCP tool error: {}", message->get_ref<const std::string&>());
            }
        }
    }
    ok = false;
    return "MCP tool error: Unknown error";
}

}  // namespace

std::vector<std::string> collect_text_parts(const Json& content) {
    std::vector<std::string> texts;
    for (const auto& part : content) {
        if (!part.is_object()) continue;
        auto type = part.find("type");
        auto text = part.find("text");
        // The end() tests must come before the iterators are used. A part of another shape is left
        // out and does not fail the call.
        if (type == part.end() || !type->is_string() || *type != "text") continue;
        if (text == part.end() || !text->is_string()) continue;
        texts.push_back(text->get<std::string>());
    }
    return texts;
}

Result<Json> connect_within(McpState& state, const std::string& id, const std::string& name,
                            const std::string& command, const std::vector<std::string>& args,
                            const McpEnv& env, std::chrono::milliseconds limit) {
    {
        // The braces end the lock before the server is started, so other commands need not wait
        // for a slow exchange.
        auto table = state.lock();
        if (!table) return err(std::move(table).error());
        // An id already in the table is answered from its entry; the name, command and args given
        // now are ignored and nothing is started.
        if (auto found = table->table().find(id); found != table->table().end()) {
            return status_json(status_of(id, found->second));
        }
    }
    log_out(format_text("[Kivo MCP] Connecting to {} ({} {})", name, command, join(args, " ")));
    auto started = start_server(command, args, env);
    if (!started) {
        return err(format_text("Failed to start MCP server '{}': {}. Make sure '{}' is installed.", name,
                               started.error(), command));
    }
    // From here on this function owns a running server, and each early return below stops it
    // first.
    Child server = std::move(*started);
    auto listed = exchange_within<std::vector<McpTool>>(
        server, limit, [&](McpLineReader& reader) { return mcp_list_tools_session(name, server, reader); });
    if (listed.thread_error) {
        stop_server(server);
        return err(format_text("Thread error: {}", *listed.thread_error));
    }
    if (!listed.result) {
        stop_server(server);
        return err(format_text(
            "MCP server '{}' initialization timed out after {}s — the server may be slow to start", name,
            limit_seconds(limit)));
    }
    // Two layers: the optional tells whether the session finished in time, the Result inside it
    // whether it succeeded.
    if (!*listed.result) {
        stop_server(server);
        return err(std::move(*listed.result).error());
    }
    std::vector<McpTool> tools = std::move(**listed.result);
    log_out(format_text("[Kivo MCP] {} has {} tools", name, tools.size()));
    // Built while tools is still filled; the list is moved into the table entry below.
    Json answer = status_json(McpServerStatus{id, name, "connected", tools, std::nullopt});

    auto table = state.lock();
    if (!table) {
        stop_server(server);
        return err(std::move(table).error());
    }
    // A connect of the same id that registered first is displaced; its server is stopped when
    // the node goes.
    auto displaced = table->table().extract(id);
    // The session is over and no command here writes to a registered server, so its input is
    // closed before it is stored.
    server.close_stdin();
    // emplace keeps an existing entry, so the id must have been extracted first or the new server
    // would not be registered. On return displaced is destroyed before table, which means the old
    // node goes while the table is still locked.
    table->table().emplace(id, McpConnection(id, name, std::move(server), std::move(tools)));
    return answer;
}

Result<Json> call_tool_direct_within(const std::string& command, const std::vector<std::string>& args,
                                     const McpEnv& env, const std::string& tool_name, const Json& arguments,
                                     std::chrono::milliseconds limit) {
    auto started = start_server(command, args, env);
    if (!started) return err(format_text("Spawn error: {}", started.error()));
    Child server = std::move(*started);
    auto called = exchange_within<Json>(server, limit, [&](McpLineReader& reader) {
        return mcp_call_tool_session(tool_name, arguments, server, reader);
    });
    // Comes before the outcome is examined, so a throw, a time-out, a failure and a reply all
    // leave with the server stopped.
    stop_server(server);
    if (called.thread_error) return err(format_text("Thread error: {}", *called.thread_error));
    if (!called.result) {
        return err(format_text("MCP tool call timed out after {}s — server may be slow to start",
                               limit_seconds(limit)));
    }
    if (!*called.result) return err(std::move(*called.result).error());
    bool ok = true;
    Json answer = reply_answer_value(**called.result, ok);
    if (!ok) return err(answer.get<std::string>());
    return answer;
}

}  // namespace mcp

Result<Json> mcp_connect(McpState& state, std::string id, std::string name, std::string command,
                         std::vector<std::string> args, McpEnv env) {
    return mcp::connect_within(state, id, name, command, args, env, mcp::kExchangeLimit);
}

Result<Json> mcp_list_tools(McpState& state, std::string server_id) {
    auto table = state.lock();
    if (!table) return err(std::move(table).error());
    auto found = table->table().find(server_id);
    if (found == table->table().end()) return err(format_text("Server '{}' not connected", server_id));
    // Answers from the list stored at connect time; the server is not asked again.
    return mcp::tools_json(found->second.tools);
}

Result<Json> mcp_disconnect(McpState& state, std::string server_id) {
    auto table = state.lock();
    if (!table) return err(std::move(table).error());
    // extract removes the entry but keeps it alive in node, so connection stays valid for the log
    // line and the answer after the stop.
    auto node = table->table().extract(server_id);
    // An unknown id is a normal answer and not an error, so disconnecting twice does no harm.
    if (!node) return Json("Not connected");
    mcp::McpConnection& connection = node.mapped();
    connection.stop();
    log_out(format_text("[Kivo MCP] Disconnected: {}", connection.name));
    return Json(format_text("Disconnected from {}", connection.name));
}

Result<Json> mcp_list_servers(McpState& state) {
    auto table = state.lock();
    if (!table) return err(std::move(table).error());
    // Starts as an array so that an empty table answers [] and not null.
    Json out = Json::array();
    for (const auto& [id, connection] : table->table())
        out.push_back(mcp::status_json(mcp::status_of(id, connection)));
    return out;
}

// Runs no tool, which is why the last two parameters have no names. Both outcomes are errors, and
// the look-up only decides whether the text points to mcp_call_tool_direct or asks for a connect
// first.
Result<Json> mcp_call_tool(McpState& state, std::string server_id, std::string, Json) {
    bool connected = false;
    {
        auto table = state.lock();
        if (!table) return err(std::move(table).error());
        connected = table->table().contains(server_id);
    }
    if (connected)
        return err("Use mcp_call_tool_direct with the server's command and args for tool execution.");
    return err(format_text("Server '{}' not connected. Connect it first.", server_id));
}

Result<Json> mcp_call_tool_direct(std::string command, std::vector<std::string> args, McpEnv env,
                                  std::string tool_name, Json arguments) {
    // Takes no McpState: the call gets a server of its own even if the same command is already
    // connected.
    return mcp::call_tool_direct_within(command, args, env, tool_name, arguments, mcp::kExchangeLimit);
}

}  // namespace kivo

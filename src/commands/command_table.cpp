/*
 * Holds the fixed list of commands and answers lookups into it. A name goes through find_command,
 * which searches an index array sorted by name and yields the entry's position; command_table
 * gives access to the entry at that position. The table itself stays in its written order, so the
 * position can serve as the key under which a body is kept. The other functions tell injected
 * values from payload values and put kinds and parameter lists into words for error texts. The
 * sorted order is built on the first lookup and stays unchanged afterwards.
 */
#include "commands/command_table.h"

#include <algorithm>

namespace kivo {
namespace {

using K = ParamKind;
constexpr RunMode kSync = RunMode::sync;
constexpr RunMode kAsync = RunMode::async;

// A required parameter: a call that leaves the key out is refused. Null is refused as well for a
// kind such as text, while K::any accepts it, as `arguments` of mcp_call_tool shows.
constexpr ParamSpec req(std::string_view key, ParamKind kind) {
    return {key, kind, false};
}
// An optional parameter: a missing key and an explicit null both reach the body as an empty
// std::optional, so a body cannot tell the two apart.
constexpr ParamSpec opt(std::string_view key, ParamKind kind) {
    return {key, kind, true};
}
constexpr ParamSpec text(std::string_view key) {
    return req(key, K::text);
}
constexpr ParamSpec opt_text(std::string_view key) {
    return opt(key, K::text);
}
// Both injected states carry the key "state", so the kind alone tells them apart. The key is not
// looked up in the payload; it appears in texts such as "state not managed for field `state`".
constexpr ParamSpec background_state = {"state", K::background_state, false};
constexpr ParamSpec mcp_state = {"state", K::mcp_state, false};

// Parameter order matters beyond the signature: arguments are read left to right and the first
// failure becomes the answer. mcp_call_tool reports a missing state before a missing argument,
// background_add_task the other way round. Changing a mode, kind or order here makes the bound
// body refused until it is changed to match. An entry takes at most kMaxParams parameters; since
// the array is constexpr, a seventh would be written out of bounds during constant evaluation and
// stop the build.
constexpr CommandSpec kCommands[] = {
    // Application
    {"downgrade_ollama", kAsync},
    {"get_system_info", kSync},
    {"install_update", kAsync, {{"app", K::app}}},
    {"read_gateway_token", kAsync},
    {"restart_gateway", kAsync},
    {"toggle_devtools", kAsync, {{"window", K::window}}},
    // Orchestration and workspace tools
    {"orchestrate", kAsync, {text("request")}},
    {"orchestrate_status", kAsync, {text("taskId")}},
    {"tool_git_status", kAsync, {opt_text("path")}},
    {"tool_list_files", kAsync, {opt_text("directory")}},
    {"tool_read_file", kAsync, {text("path")}},
    {"tool_run_command", kAsync, {text("command")}},
    {"tool_search_code", kAsync, {text("query"), opt_text("filePattern")}},
    {"tool_write_file", kAsync, {text("path"), text("content")}},
    // Local stores and training data
    {"append_daily_memory", kSync, {text("entry")}},
    {"autonomous_cancel_task", kSync, {text("taskId")}},
    {"autonomous_checkpoint",
     kSync,
     {text("taskId"), req("step", K::i64), text("messages"), opt_text("toolSummary")}},
    {"autonomous_get_history", kSync, {opt("limit", K::i64)}},
    {"autonomous_get_queue", kSync},
    {"autonomous_mark_done", kSync, {text("taskId"), text("result")}},
    {"autonomous_mark_failed", kSync, {text("taskId"), text("reason")}},
    {"autonomous_queue_task",
     kSync,
     {text("goal"), opt("maxSteps", K::i64), opt("budgetMs", K::i64), opt_text("sessionId"),
      opt_text("context"), opt("priority", K::i64)}},
    {"autonomous_resume_task", kSync, {text("taskId")}},
    {"check_ollama_warning", kSync},
    {"conversations_delete", kSync, {text("id")}},
    {"conversations_get", kSync, {text("id")}},
    {"conversations_init", kSync},
    {"conversations_list", kSync},
    {"conversations_save", kSync, {text("id"), text("title"), text("messages"), text("createdAt")}},
    {"flag_ollama_crash", kSync, {text("errorHint")}},
    {"memory_forget", kSync, {text("category"), text("content")}},
    {"memory_get_accuracy", kSync},
    {"memory_get_learnings", kSync, {opt("limit", K::i64)}},
    {"memory_get_stats", kSync},
    {"memory_get_timeline", kSync, {opt("days", K::i64)}},
    {"memory_init", kSync},
    {"memory_log_correction", kSync, {text("original"), text("corrected")}},
    {"memory_read", kSync, {opt_text("category")}},
    {"memory_save", kSync, {text("category"), text("content")}},
    {"read_daily_memory", kSync, {opt_text("date")}},
    {"training_check", kAsync},
    {"training_log_interaction",
     kAsync,
     {text("userMessage"), text("assistantResponse"), text("modelSource")}},
    {"training_start", kAsync},
    {"training_status", kAsync},
    // Desktop automation
    {"caffeinate_start", kAsync, {opt_text("reason")}},
    {"caffeinate_stop", kAsync, {req("pid", K::u32)}},
    {"calendar_create_event",
     kAsync,
     {text("title"), text("startDate"), text("endDate"), opt_text("calendarName")}},
    {"calendar_today", kAsync},
    {"clipboard_read", kAsync},
    {"clipboard_write", kAsync, {text("text")}},
    {"disk_space", kAsync},
    {"finder_reveal", kAsync, {text("path")}},
    {"finder_trash", kAsync, {text("path")}},
    {"image_convert", kAsync, {text("path"), text("format")}},
    {"image_resize", kAsync, {text("path"), req("width", K::u32), req("height", K::u32)}},
    {"imessage_read", kAsync, {opt_text("from"), opt("limit", K::u32)}},
    {"imessage_send", kAsync, {text("to"), text("message")}},
    {"kill_app", kAsync, {text("name")}},
    {"list_running_apps", kAsync},
    {"notes_create", kAsync, {text("title"), text("body")}},
    {"notes_list", kAsync, {opt("limit", K::u32)}},
    {"notify", kAsync, {text("title"), text("body")}},
    {"open_app", kAsync, {text("name")}},
    {"open_url", kAsync, {text("url")}},
    {"reminders_create", kAsync, {text("title"), opt_text("notes")}},
    {"reminders_today", kAsync},
    {"screenshot", kAsync, {opt_text("region")}},
    {"script_applescript", kAsync, {text("code")}},
    {"script_jxa", kAsync, {text("code")}},
    {"set_timer", kAsync, {req("seconds", K::u64), opt_text("label")}},
    {"speak", kAsync, {text("text"), opt_text("voice")}},
    {"speak_voices", kAsync},
    {"spotify_control", kAsync, {text("action")}},
    {"spotify_now_playing", kAsync},
    {"spotify_play_search", kAsync, {text("query")}},
    {"spotlight_search", kAsync, {text("query"), opt_text("folder")}},
    {"system_battery", kAsync},
    {"system_dark_mode_toggle", kAsync},
    {"system_dnd_toggle", kAsync},
    {"system_volume_get", kAsync},
    {"system_volume_set", kAsync, {req("level", K::u32)}},
    {"top_processes", kAsync, {opt("count", K::u32)}},
    {"voice_dictate", kAsync, {opt("durationSecs", K::u64)}},
    {"weather", kAsync, {opt_text("location")}},
    {"whatsapp_read", kAsync},
    {"whatsapp_send", kAsync, {text("to"), text("message")}},
    {"wifi_status", kAsync},
    {"window_manage", kAsync, {text("action")}},
    {"word_count", kAsync, {opt_text("text")}},
    // MCP client
    {"mcp_call_tool", kAsync, {mcp_state, text("serverId"), text("toolName"), req("arguments", K::any)}},
    {"mcp_call_tool_direct",
     kAsync,
     {text("command"), req("args", K::text_list), opt("env", K::text_map), text("toolName"),
      req("arguments", K::any)}},
    {"mcp_connect",
     kAsync,
     {mcp_state, text("id"), text("name"), text("command"), req("args", K::text_list),
      opt("env", K::text_map)}},
    {"mcp_disconnect", kAsync, {mcp_state, text("serverId")}},
    {"mcp_list_servers", kAsync, {mcp_state}},
    {"mcp_list_tools", kAsync, {mcp_state, text("serverId")}},
    // Background task scheduler
    {"background_add_task", kAsync, {req("task", K::background_task), background_state}},
    {"background_get_briefing", kAsync, {background_state}},
    {"background_list_tasks", kAsync, {background_state}},
    {"background_peek_briefing", kAsync, {background_state}},
    {"background_remove_task", kAsync, {text("id"), background_state}},
    {"background_run_task", kAsync, {text("id"), background_state}},
    {"background_toggle_task", kAsync, {text("id"), req("enabled", K::boolean), background_state}},
    // Protected store of the desktop build (the hosted-model key); not one of the page's
    // original commands, so the browser build never calls it.
    {"secret_get", kAsync, {text("key")}},
    {"secret_set", kAsync, {text("key"), opt_text("value")}},
};

constexpr std::size_t kCount = std::size(kCommands);

// Entry indices sorted by name, for a lookup by binary search.
std::array<std::uint16_t, kCount> sorted_indices() {
    std::array<std::uint16_t, kCount> order{};
    for (std::size_t i = 0; i < kCount; ++i) order[i] = static_cast<std::uint16_t>(i);
    // Sorts the indices and leaves the entries in place, so positions handed out by find_command
    // still match command_table(). Names compare by bytes, the same order the binary search uses;
    // the two must stay alike.
    std::sort(order.begin(), order.end(),
              [](std::uint16_t a, std::uint16_t b) { return kCommands[a].name < kCommands[b].name; });
    return order;
}

}  // namespace

// A kind not listed here counts as a payload value, so a new injected kind has to be added to this
// condition too.
bool is_injected(ParamKind kind) {
    return kind == K::background_state || kind == K::mcp_state || kind == K::window || kind == K::app;
}

// These words end up in the binding errors, whose full text the tests compare, so rewording one
// changes those expectations.
std::string_view param_kind_name(ParamKind kind) {
    switch (kind) {
        case K::text:
            return "text";
        case K::u32:
            return "u32";
        case K::u64:
            return "u64";
        case K::i64:
            return "i64";
        case K::boolean:
            return "boolean";
        case K::any:
            return "any";
        case K::text_list:
            return "text list";
        case K::text_map:
            return "text map";
        case K::background_task:
            return "BackgroundTask";
        case K::background_state:
            return "BackgroundStore";
        case K::mcp_state:
            return "McpState";
        case K::window:
            return "window";
        case K::app:
            return "app";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, which
    // lets the compiler warn when a new kind lacks a case.
    return "?";
}

// The array has static storage, so a reference to an entry outlives the span. Dispatcher::dispatch
// relies on this when it hands a reference to an entry to a pool task.
std::span<const CommandSpec> command_table() {
    return kCommands;
}

std::optional<std::size_t> find_command(std::string_view name) {
    // Initialised once, on the first call, and the language makes that safe when several threads
    // arrive together; later calls just read it.
    static const auto order = sorted_indices();
    // Finds the first entry whose name is not less than the one asked for, which need not be
    // equal: "memory_rea" lands on memory_read.
    auto it = std::lower_bound(order.begin(), order.end(), name,
                               [](std::uint16_t i, std::string_view n) { return kCommands[i].name < n; });
    // The end check must come first, since a name sorting after word_count, the last one, leaves
    // nothing to dereference. The comparison then rejects near misses such as "memory_rea".
    if (it == order.end() || kCommands[*it].name != name) return std::nullopt;
    return *it;
}

// For the parameters of memory_read this gives "(category: text?)", and for a command without
// parameters "()".
std::string describe_params(std::span<const ParamSpec> params) {
    std::string out = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ", ";
        out.append(params[i].key).append(": ").append(param_kind_name(params[i].kind));
        if (params[i].optional) out += '?';
    }
    out += ')';
    return out;
}

}  // namespace kivo

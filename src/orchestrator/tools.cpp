#include "orchestrator/tools.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/file.h"
#include "common/text.h"
#include "orchestrator/guards.h"
#include "orchestrator/tool_process.h"
#include "orchestrator/workspace_io.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

OllamaTool tool(std::string name, std::string description,
                std::initializer_list<std::pair<std::string, std::string>> parameters,
                std::vector<std::string> required) {
    Json properties = Json::object();
    for (const auto& [key, text] : parameters)
        properties[key] = json_object({{"type", "string"}, {"description", text}});
    sort_keys(properties);
    return {
        "function",
        {std::move(name), std::move(description), {"object", std::move(properties), std::move(required)}}};
}

// A required text: a JSON string that is not empty.
std::optional<std::string> required_text(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// An optional text: any JSON string, the empty one included.
std::optional<std::string> optional_text(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

enum class CutNote { short_note, with_total };

std::string cut_to(std::string text, std::size_t limit, CutNote note) {
    if (text.size() <= limit) return text;
    const std::string_view kept = cut_at_char_boundary(text, limit);
    if (note == CutNote::short_note) return format_text("{}\n... [truncated]", kept);
    return format_text("{}\n... [truncated, {} total bytes]", kept, text.size());
}

// Tool outcomes: Ok is the text for the model, an error is wrapped as "Error: {}".
using ToolText = Result<std::string>;

ToolText read_file(const Json& args) {
    auto path = required_text(args, "path");
    if (!path) return std::string("Error: read_file requires a 'path' argument");
    auto expanded = expand_path_argument(*path);
    if (!expanded) return err(expanded.error());
    constexpr std::size_t kLimit = 10000;
    auto head = read_regular_text_head(*expanded, kLimit);
    if (!head) return err(format_text("Cannot read {}: {}", path_text(*expanded), head.error()));
    if (head->total <= kLimit) return std::move(head->text);
    return format_text("{}\n... [truncated, {} total bytes]", head->text, head->total);
}

ToolText list_files(const Json& args) {
    auto folder = folder_argument(optional_text(args, "directory"));
    if (!folder) return err(folder.error());
    auto entries = list_folder(*folder);
    if (!entries)
        return err(format_text("Cannot read directory {}: {}", path_text(*folder), entries.error()));
    std::vector<std::string> lines;
    for (const auto& entry : *entries)
        lines.push_back(format_text("[{}] {}", entry.is_folder ? "DIR" : "FILE", entry.name));
    return cut_to(sorted_lines(std::move(lines)), 3000, CutNote::short_note);
}

ToolText search_code(const Json& args) {
    auto query = required_text(args, "query");
    if (!query) return std::string("Error: search_code requires a 'query' argument");
    auto found = grep_workspace(*query, optional_text(args, "file_pattern"), 30);
    if (!found) return err(format_text("Search error: {}", found.error()));
    if (found->empty()) return std::string("No matches found.");
    return cut_to(std::move(*found), 5000, CutNote::with_total);
}

std::string run_command(const Json& args, std::chrono::milliseconds limit) {
    auto command = required_text(args, "command");
    if (!command) return "Error: run_command requires a 'command' argument";
    if (auto safe = check_command_safety(*command); !safe) return safe.error();
    ShellRun run = run_shell_on_pool(*command, limit);
    switch (run.end) {
        case ShellRun::End::timed_out:
            return format_text("Error: command timed out after {} seconds",
                               std::chrono::duration_cast<std::chrono::seconds>(limit).count());
        case ShellRun::End::job_failed:
            return format_text("Command task error: {}", run.error);
        case ShellRun::End::start_failed:
            return format_text("Command failed: {}", run.error);
        case ShellRun::End::finished:
            break;
    }
    std::string text = run.output.err.empty() ? std::move(run.output.out)
                                              : format_text("{}\nSTDERR: {}", run.output.out, run.output.err);
    return cut_to(std::move(text), 5000, CutNote::short_note);
}

ToolText git_status(const Json& args) {
    auto folder = folder_argument(optional_text(args, "path"));
    if (!folder) return err(folder.error());
    auto status = git_status_in(*folder);
    if (!status) return err(format_text("Git error: {}", status.error()));
    return std::move(*status);
}

std::string write_file(const Json& args) {
    auto path = required_text(args, "path");
    if (!path) return "Error: write_file requires a 'path' argument";
    auto content = optional_text(args, "content");
    if (!content) return "Error: write_file requires a 'content' argument";
    if (auto allowed = check_write_path(*path); !allowed) return allowed.error();
    auto expanded = expand_path_argument(*path);
    if (!expanded) return format_text("Error writing file: {}", expanded.error());
    if (expanded->has_parent_path()) {
        // A failure shows in the write itself.
        std::error_code ignored;
        fs::create_directories(expanded->parent_path(), ignored);
    }
    // Judged again by what was opened: a link made or swapped in since the check, or a hard link
    // whose other name is in a guarded place, is refused before anything is written.
    auto target = WriteTarget::open(*expanded);
    if (!target) return format_text("Error writing file: {}", target.error());
    if (!target->is_regular()) return "Error writing file: not a regular file";
    if (!target->created() && target->links() != 1)
        return format_text("Blocked: path '{}' has other hard links", *path);
    auto place = target->place();
    if (!place) return format_text("Error writing file: {}", place.error());
    if (auto allowed = check_opened_place(*path, *place); !allowed) return allowed.error();
    if (auto written = target->replace_content(*content); !written)
        return format_text("Error writing file: {}", written.error());
    return format_text("Successfully wrote {} bytes to {}", content->size(), path_text(*expanded));
}

std::string as_tool_text(ToolText outcome) {
    if (!outcome) return format_text("Error: {}", outcome.error());
    return std::move(*outcome);
}

}  // namespace

std::vector<OllamaTool> build_tool_definitions() {
    return {
        tool("read_file", "Read the contents of a file from disk",
             {{"path", "Absolute or relative file path"}}, {"path"}),
        tool("list_files", "List files and directories in a given path",
             {{"directory", "Directory path to list"}}, {}),
        tool("search_code", "Search for a pattern in source code files using grep",
             {{"query", "Search pattern (regex)"},
              {"file_pattern", "Glob pattern to filter files, e.g. *.cpp"}},
             {"query"}),
        tool("run_command", "Execute a shell command and return its output",
             {{"command", "Shell command to execute"}}, {"command"}),
        tool("git_status", "Get the git status of the current repository",
             {{"path", "Path to the git repository"}}, {}),
        tool("write_file", "Write content to a file on disk",
             {{"path", "File path to write to"}, {"content", "Content to write"}}, {"path", "content"}),
    };
}

std::string execute_orchestrator_tool(const OllamaToolCallFunction& call,
                                      std::chrono::milliseconds command_limit) {
    if (!call.arguments.is_object())
        return format_text("Error: tool '{}' received malformed arguments (expected object)", call.name);
    const Json& args = call.arguments;
    if (call.name == "read_file") return as_tool_text(read_file(args));
    if (call.name == "list_files") return as_tool_text(list_files(args));
    if (call.name == "search_code") return as_tool_text(search_code(args));
    if (call.name == "run_command") return run_command(args, command_limit);
    if (call.name == "git_status") return as_tool_text(git_status(args));
    if (call.name == "write_file") return write_file(args);
    return format_text("Unknown tool: {}", call.name);
}

}  // namespace kivo

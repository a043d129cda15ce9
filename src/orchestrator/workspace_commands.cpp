/*
 * Carries out file, folder, search, git and shell requests and answers each with a Json string or
 * an error text. Where a path is taken, it is expanded first, then handed to a shared worker, and
 * the worker's system error gets a prefix saying what failed. Shell commands take another path: a
 * check against the blocked list, a run with a time limit, then one text for each way the run can
 * end.
 */
#include "orchestrator/workspace_commands.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file.h"
#include "common/text.h"
#include "orchestrator/tool_process.h"
#include "orchestrator/workspace_io.h"

namespace kivo {
namespace {

// The page's own short list, matched exactly as written; the model's tools have a longer one.
constexpr std::array<std::string_view, 5> kBlockedCommands = {"rm -rf /", "rm -rf ~", "mkfs",
                                                              "dd if=", ":(){ :|:& };:"};

// The icon leads the line, so the later byte sort groups by it: a folder's fourth byte is 0x81 and
// a file's 0x84, which puts folders first and orders names only within each group.
std::string listing_line(const FolderEntry& entry) {
    if (entry.is_folder) return format_text("\xf0\x9f\x93\x81 {} (dir)", entry.name);
    return format_text("\xf0\x9f\x93\x84 {} ({} bytes)", entry.name, entry.size);
}

}  // namespace

Result<Json> tool_read_file(std::string path) {
    auto expanded = expand_path_argument(path);
    if (!expanded) return err(expanded.error());
    auto text = read_regular_text_file(*expanded);
    if (!text) return err(format_text("Cannot read {}: {}", path_text(*expanded), text.error()));
    return Json(std::move(*text));
}

Result<Json> tool_list_files(std::optional<std::string> directory) {
    auto folder = folder_argument(directory);
    if (!folder) return err(folder.error());
    auto entries = list_folder(*folder);
    if (!entries)
        return err(format_text("Cannot read directory {}: {}", path_text(*folder), entries.error()));
    std::vector<std::string> lines;
    for (const auto& entry : *entries) lines.push_back(listing_line(entry));
    return Json(sorted_lines(std::move(lines)));
}

Result<Json> tool_write_file(std::string path, std::string content) {
    auto expanded = expand_path_argument(path);
    if (!expanded) return err(expanded.error());
    if (auto written = write_text_file(*expanded, content); !written)
        return err(format_text("Cannot write {}: {}", path_text(*expanded), written.error()));
    return Json(format_text("Written {} bytes to {}", content.size(), path_text(*expanded)));
}

Result<Json> tool_search_code(std::string query, std::optional<std::string> file_pattern) {
    // The 50 goes to grep's --max-count, which limits matching lines per file, so the whole answer
    // can be longer.
    auto found = grep_workspace(query, file_pattern, 50);
    if (!found) return err(format_text("Search error: {}", found.error()));
    if (found->empty()) return Json("No matches found.");
    return Json(std::move(*found));
}

Result<Json> tool_git_status(std::optional<std::string> path) {
    auto folder = folder_argument(path);
    if (!folder) return err(folder.error());
    auto status = git_status_in(*folder);
    if (!status) return err(format_text("Git error: {}", status.error()));
    return Json(std::move(*status));
}

Result<Json> tool_run_command(std::string command) {
    return tool_run_command_within(std::move(command), kWorkspaceCommandLimit);
}

Result<Json> tool_run_command_within(std::string command, std::chrono::milliseconds limit) {
    // A plain substring test, so text that is only echoed counts too: "echo rm -rf /tmp/x"
    // contains "rm -rf /" and is refused. With several matches, the earliest in the list is named,
    // not the earliest in the command.
    for (auto pattern : kBlockedCommands)
        if (command.find(pattern) != std::string::npos)
            return err(format_text("Blocked dangerous command: {}", pattern));
    ShellRun run = run_shell_on_pool(std::move(command), limit);
    switch (run.end) {
        case ShellRun::End::timed_out:
            // The cast drops fractions of a second: a limit of 1500ms is reported as 1s.
            return err(
                format_text("Command timed out after {}s. Long-running commands (tail -f, interactive "
                            "prompts) are not supported.",
                            std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
        case ShellRun::End::start_failed:
            return err(format_text("Failed to execute: {}", run.error));
        case ShellRun::End::job_failed:
            return err(format_text("Thread join error: {}", run.error));
        case ShellRun::End::finished:
            break;
    }
    // Finished covers a nonzero exit or a death by signal as well. Only this failure text includes
    // standard error; on success it is dropped.
    if (!run.output.status.success())
        return err(format_text("Command failed:\n{}\n{}", run.output.out, run.output.err));
    return Json(std::move(run.output.out));
}

}  // namespace kivo

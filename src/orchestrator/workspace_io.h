#pragma once
// The file, folder, grep and git work shared by the model's tools and the page's workspace
// commands; each caller wraps the outcomes in its own texts and limits. Errors are the system's
// own texts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kivo {

// A path argument after the one "~/" expansion; fails with "Cannot determine home directory", or
// kNulInPath for a text holding a NUL byte (the system would read the path only up to it).
Result<std::filesystem::path> expand_path_argument(std::string_view text);
inline constexpr std::string_view kNulInPath = "path contains a NUL byte";

// The working folder of this program.
Result<std::filesystem::path> working_folder();

// A folder argument: the expanded text, or the working folder when none is given (failing with
// "Cannot get cwd: {}").
Result<std::filesystem::path> folder_argument(const std::optional<std::string>& text);

// The path as text for messages, invalid bytes replaced.
std::string path_text(const std::filesystem::path& path);

// Creates or truncates the file and writes the bytes in place. Never blocks on a FIFO without a
// reader (that fails instead).
Result<void> write_text_file(const std::filesystem::path& path, std::string_view content);

// A file opened for writing that has not been changed yet: a final symbolic link is not followed,
// nothing is truncated, and a FIFO without a reader fails instead of blocking. The caller judges
// what was opened (its type, links and real place), then replaces the content.
class WriteTarget {
  public:
    // Errors are the system's text.
    static Result<WriteTarget> open(const std::filesystem::path& path);
    WriteTarget(WriteTarget&& other) noexcept;
    WriteTarget& operator=(WriteTarget&&) = delete;
    WriteTarget(const WriteTarget&) = delete;
    ~WriteTarget();

    // This open created the file.
    bool created() const { return created_; }
    bool is_regular() const { return regular_; }
    std::uintmax_t links() const { return links_; }
    // Where the open file really is, read from the descriptor: what a write reaches, whatever
    // links led there or has been renamed since.
    Result<std::filesystem::path> place() const;
    // Truncates the file and writes the bytes.
    Result<void> replace_content(std::string_view content);

  private:
    WriteTarget(int fd, bool created, bool regular, std::uintmax_t links)
        : fd_(fd), created_(created), regular_(regular), links_(links) {}
    int fd_;
    bool created_;
    bool regular_;
    std::uintmax_t links_;
};

struct FolderEntry {
    std::string name;         // invalid bytes replaced
    bool is_folder = false;   // the entry's own type; links are not followed
    std::uintmax_t size = 0;  // the entry's own size
};

// Every readable entry of the folder (hidden ones included), in the order the system gives them.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// Lines sorted by their bytes and joined with line feeds.
std::string sorted_lines(std::vector<std::string> lines);

// grep -rn --color=never --max-count=N [--include=PATTERN] -e QUERY . in this program's working
// folder; answers grep's standard output whatever its status. Fails only when grep cannot start.
Result<std::string> grep_workspace(std::string_view query, const std::optional<std::string>& file_pattern,
                                   int max_count);

// git status --porcelain -b in the folder; answers git's standard output whatever its status.
// Fails when git cannot start (also when the folder does not exist).
Result<std::string> git_status_in(const std::filesystem::path& folder);

}  // namespace kivo

/*
 * Does the file, folder, grep and git work on plain system calls and child processes, and reports
 * failures as results instead of exceptions. Path arguments are expanded before the workers see
 * them. There are two ways to write: one call that opens, truncates and writes, or a target that
 * is opened untouched, inspected, and only then replaced. The grep and git helpers pass on
 * standard output and leave the exit status unread.
 */
#include "orchestrator/workspace_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "common/file.h"
#include "common/home.h"
#include "common/text.h"
#include "orchestrator/tool_process.h"

namespace kivo {

namespace fs = std::filesystem;

Result<fs::path> expand_path_argument(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return err(std::string(kNulInPath));
    // The home folder is looked up only for texts starting with "~/", so other paths still work
    // when it is unknown.
    auto expanded = expand_home(text, text.substr(0, 2) == "~/" ? home_dir() : std::nullopt);
    if (!expanded) return err("Cannot determine home directory");
    return *expanded;
}

Result<fs::path> working_folder() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return err(os_error_text(ec.value()));
    return cwd;
}

Result<fs::path> folder_argument(const std::optional<std::string>& text) {
    if (text) return expand_path_argument(*text);
    auto cwd = working_folder();
    if (!cwd) return err(format_text("Cannot get cwd: {}", cwd.error()));
    return cwd;
}

std::string path_text(const fs::path& path) {
    return lossy_utf8(path.native());
}

Result<void> write_text_file(const fs::path& path, std::string_view content) {
    // Truncation happens in the open itself, so a write that fails later leaves the file empty or
    // partly written. Unlike WriteTarget::open, this follows a final symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return err(os_error_text(errno));
    while (!content.empty()) {
        // A write may take fewer bytes than offered; the loop drops what was taken and offers the
        // rest.
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            int e = errno;
            ::close(fd);
            return err(os_error_text(e));
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return err(os_error_text(errno));
    return {};
}

Result<WriteTarget> WriteTarget::open(const fs::path& path) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = true;
    // O_EXCL makes the system decide who created the file, with no gap between a check and the
    // open. An existing name, even a dangling link, gives EEXIST and leads to the second open,
    // which has no O_CREAT and where O_NOFOLLOW refuses a link.
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), kFlags);
    }
    if (fd < 0) return err(os_error_text(errno));
    // Owns the descriptor until release() below, so the early return after a failed fstat does not
    // leak it.
    Descriptor file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return err(os_error_text(errno));
    return WriteTarget(file.release(), created, S_ISREG(st.st_mode),
                       static_cast<std::uintmax_t>(st.st_nlink));
}

WriteTarget::WriteTarget(WriteTarget&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      created_(other.created_),
      regular_(other.regular_),
      links_(other.links_) {}

WriteTarget::~WriteTarget() {
    if (fd_ >= 0) ::close(fd_);
}

Result<fs::path> WriteTarget::place() const {
    std::error_code ec;
    fs::path real = fs::read_symlink(format_text("/proc/self/fd/{}", fd_), ec);
    if (ec) return err(os_error_text(ec.value()));
    return real;
}

Result<void> WriteTarget::replace_content(std::string_view content) {
    while (::ftruncate(fd_, 0) != 0)
        if (errno != EINTR) return err(os_error_text(errno));
    while (!content.empty()) {
        ssize_t n = ::write(fd_, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(os_error_text(errno));
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    // The member becomes -1 before the result is known, so the destructor cannot close the same
    // number twice. After this the target is used up: another call would fail in ftruncate with a
    // bad descriptor.
    if (::close(std::exchange(fd_, -1)) != 0) return err(os_error_text(errno));
    return {};
}

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return err(os_error_text(ec.value()));
    std::vector<FolderEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat st;
        // Uses lstat so that a link describes itself. An entry that vanished since it was read is
        // skipped and does not fail the whole listing.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        FolderEntry entry;
        entry.name = lossy_utf8(it->path().filename().native());
        entry.is_folder = S_ISDIR(st.st_mode);
        entry.size = static_cast<std::uintmax_t>(st.st_size);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string sorted_lines(std::vector<std::string> lines) {
    // Strings compare as unsigned bytes, so upper case sorts before lower case and non-ASCII text
    // after both.
    std::stable_sort(lines.begin(), lines.end());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

Result<std::string> grep_workspace(std::string_view query, const std::optional<std::string>& file_pattern,
                                   int max_count) {
    ProcessSpec spec;
    spec.program = "grep";
    spec.args = {"-rn", "--color=never", format_text("--max-count={}", max_count)};
    if (file_pattern) spec.args.push_back("--include=" + *file_pattern);
    // The explicit-pattern form, so a query that starts with a dash is searched for.
    spec.args.push_back("-e");
    spec.args.push_back(std::string(query));
    spec.args.push_back(".");
    auto ran = run_child(spec);
    if (!ran) return err(std::move(ran).error());
    // grep exits with 1 when nothing matches, so a nonzero status cannot simply be treated as an
    // error; callers get an empty text.
    return std::move(ran->out);
}

Result<std::string> git_status_in(const fs::path& folder) {
    // An empty folder name names no folder (the spawner would take it as "stay here").
    if (folder.empty()) return err(os_error_text(ENOENT));
    ProcessSpec spec;
    spec.program = "git";
    spec.args = {"status", "--porcelain", "-b"};
    spec.working_dir = folder;
    auto ran = run_child(spec);
    if (!ran) return err(std::move(ran).error());
    return std::move(ran->out);
}

}  // namespace kivo

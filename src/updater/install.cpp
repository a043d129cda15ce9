#include "updater/install.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/file.h"
#include "common/text.h"

namespace kivo {
namespace fs = std::filesystem;

namespace {

Err<std::string> install_error(std::string_view step, int errnum) {
    return err(format_text("Cannot install the update: {}: {}", step, os_error_text(errnum)));
}

// A new, empty, private file beside the executable; answers its descriptor and path.
Result<std::pair<int, fs::path>> make_sibling(const fs::path& executable) {
    const fs::path folder = executable.parent_path();
    std::string name = (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    const int errnum = errno;
    if (fd < 0 && (errnum == EACCES || errnum == EPERM || errnum == EROFS)) {
        return err(format_text(
            "Cannot install the update: the program's folder {} is not writable ({}); update it through the "
            "package manager that installed it",
            folder.string(), os_error_text(errnum)));
    }
    if (fd < 0) return install_error(folder.string(), errnum);
    return std::make_pair(fd, fs::path(name));
}

// Writes the new program, gives it its mode and syncs it; the descriptor is closed in any case.
Result<void> write_new_program(int fd, std::string_view bytes, mode_t mode) {
    Result<void> done = write_all(fd, bytes);
    if (!done) {
        done = err(format_text("Cannot install the update: writing the new program: {}", done.error()));
    } else if (::fchmod(fd, mode) != 0) {
        done = install_error("making the new program executable", errno);
    } else if (::fsync(fd) != 0) {
        done = install_error("syncing the new program", errno);
    }
    if (::close(fd) != 0 && done) done = install_error("closing the new program", errno);
    return done;
}

}  // namespace

Result<fs::path> running_executable() {
    std::error_code ec;
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return err(ec.message());
    return path;
}

std::vector<std::string> running_arguments() {
    auto cmdline = read_file_bytes("/proc/self/cmdline");
    std::vector<std::string> args;
    if (!cmdline) return args;
    std::string_view rest = *cmdline;
    while (!rest.empty()) {
        const auto nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return args;
}

Result<void> check_installable(const fs::path& executable) {
    auto sibling = make_sibling(executable);
    if (!sibling) return err(sibling.error());
    ::close(sibling->first);
    ::unlink(sibling->second.c_str());
    return {};
}

Result<void> replace_executable(const fs::path& executable, std::string_view bytes) {
    struct stat st;
    if (::stat(executable.c_str(), &st) != 0) return install_error(executable.string(), errno);
    auto sibling = make_sibling(executable);
    if (!sibling) return err(sibling.error());
    const auto& [fd, path] = *sibling;
    auto done = write_new_program(fd, bytes, (st.st_mode & 0777) | S_IRUSR | S_IXUSR);
    if (done && ::rename(path.c_str(), executable.c_str()) != 0)
        done = install_error(format_text("replacing {}", executable.string()), errno);
    if (!done) {
        ::unlink(path.c_str());
        return done;
    }
    // The rename lasts only once the folder is synced; a failure here loses nothing now.
    if (int dir = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> exec_restart(const fs::path& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (args.empty()) args.push_back(executable.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    // The new program must not inherit this one's sockets and files.
    (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(executable.c_str(), argv.data());
    return err(format_text("Cannot restart Kivo: {}: {}", executable.string(), os_error_text(errno)));
}

}  // namespace kivo

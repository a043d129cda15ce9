/*
 * Puts a new package in place of the running executable and starts the program again.
 * PackageFile::create makes a hidden file through make_sibling and hands it out by descriptor and
 * path; once it is filled, install_over sets its mode, syncs it and renames it into place, and if
 * that fails discard removes it. A lock on the descriptor is what separate runs share:
 * remove_stale_packages deletes only files whose lock it can take.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/file.h"
#include "common/process.h"
#include "common/text.h"

namespace kivo {
namespace fs = std::filesystem;

namespace {

Err<std::string> install_error(std::string_view step, int errnum) {
    return err(format_text("Cannot install the update: {}: {}", step, os_error_text(errnum)));
}

// A new, empty, private file beside the executable; answers its descriptor and path.
Result<std::pair<int, fs::path>> make_sibling(const fs::path& executable) {
    // The same folder keeps both names on one file system, which rename needs; across file systems
    // it fails with EXDEV.
    const fs::path folder = executable.parent_path();
    // For an executable named kivo the template is .kivo.update-XXXXXX. mkostemp overwrites the
    // six X's in this string, so name holds the real path afterwards.
    std::string name = (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Saved at once, since the path and text calls below may change errno.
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

}  // namespace

Result<fs::path> running_executable() {
    std::error_code ec;
    // The error_code overload reports a failed read through ec instead of throwing.
    fs::path path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return err(ec.message());
    return path;
}

std::vector<std::string> running_arguments() {
    auto cmdline = read_file_bytes("/proc/self/cmdline");
    std::vector<std::string> args;
    if (!cmdline) return args;
    // The kernel ends each argument with a NUL byte: "kivo\0-v\0" yields "kivo" and "-v". An empty
    // argument is kept, so the positions of the others stay right.
    std::string_view rest = *cmdline;
    while (!rest.empty()) {
        const auto nul = rest.find('\0');
        args.emplace_back(rest.substr(0, nul));
        // Text without a closing NUL is the last argument. Going on would add 1 to npos, which
        // wraps to 0, and the loop would never end.
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return args;
}

Result<void> check_installable(const fs::path& executable) {
    // Making a real file also catches a read-only file system, which the folder's permission bits
    // would not show.
    auto sibling = make_sibling(executable);
    if (!sibling) return err(sibling.error());
    ::close(sibling->first);
    ::unlink(sibling->second.c_str());
    return {};
}

Result<PackageFile> PackageFile::create(const fs::path& executable) {
    auto sibling = make_sibling(executable);
    if (!sibling) return err(sibling.error());
    // Held while the file lives, so that remove_stale_packages of another run leaves it alone.
    (void)::flock(sibling->first, LOCK_EX | LOCK_NB);
    return PackageFile(sibling->first, std::move(sibling->second));
}

std::size_t remove_stale_packages(const fs::path& executable) {
    const std::string prefix = "." + executable.filename().string() + ".update-";
    std::size_t removed = 0;
    std::error_code ec;
    // A folder that cannot be opened or read further sets ec and ends the scan; the count so far
    // is still returned.
    for (fs::directory_iterator it(executable.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The names make_sibling gives: the prefix and mkostemp's six characters.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a FIFO
        // with a matching name.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // The conditions run left to right, so the unlink is reached only for a regular file of
        // this user whose lock was free.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {
    // A moved-from path has an unspecified value. Left as it is, it could make the destructor of
    // other delete the file that now belongs here.
    other.path_.clear();
}

PackageFile::~PackageFile() {
    discard();
}

// Can be called again without effect, as the destructor does after a failed install_over: the
// descriptor is then -1 and the path empty.
void PackageFile::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

// The steps form one chain, so the first failure skips the rest and leaves its error in done. Mode
// and content are settled before the rename, so the executable's name refers to either the whole
// old program or the whole new one.
Result<void> PackageFile::install_over(const fs::path& executable) {
    struct stat st;
    Result<void> done;
    if (fd_ < 0 || path_.empty()) {
        done = err("Cannot install the update: the downloaded package is gone");
    } else if (::stat(executable.c_str(), &st) != 0) {
        done = install_error(executable.string(), errno);
    } else if (::fchmod(fd_, (st.st_mode & 0777) | S_IRUSR | S_IXUSR) != 0) {
        // An old mode of 0755 is kept, while 0644 becomes 0744. The mask drops the set-user-ID,
        // set-group-ID and sticky bits.
        done = install_error("making the new program executable", errno);
    } else if (::fsync(fd_) != 0) {
        done = install_error("syncing the new program", errno);
    } else if (::rename(path_.c_str(), executable.c_str()) != 0) {
        done = install_error(format_text("replacing {}", executable.string()), errno);
    }
    if (!done) {
        discard();
        return done;
    }
    // The file now bears the executable's name; clearing the old path keeps discard from unlinking
    // that name later.
    path_.clear();
    // Closed only now: its lock, held up to the rename, keeps remove_stale_packages of a program
    // starting meanwhile from removing the verified package. Synced above, closing loses nothing.
    ::close(std::exchange(fd_, -1));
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
    // The pointers refer into args, so args must not change from here until execve.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = inherited_environment();
    std::vector<char*> envp;
    for (auto& item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);
    // execve throws away this process's memory, and with it any output still waiting in stdio
    // buffers.
    std::fflush(nullptr);
    // The new program must not inherit this one's sockets and files.
    (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(executable.c_str(), argv.data(), envp.data());
    // Reached only when execve failed, as it does not return on success. The descriptors were
    // marked close-on-exec rather than closed, so the program can go on using them.
    return err(format_text("Cannot restart Kivo: {}: {}", executable.string(), os_error_text(errno)));
}

Result<void> restart_program(const fs::path& executable, const std::vector<std::string>& arguments) {
    (void)stop_process_groups();
    auto restarted = exec_restart(executable, arguments);
    reopen_process_groups();
    return restarted;
}

}  // namespace kivo

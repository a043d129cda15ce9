#pragma once
// Installing a verified package on Linux: the new program replaces the running executable in
// place (a new file beside it, synced, made executable and renamed over it), and the program
// then starts itself anew with the same arguments.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kivo {

// The running program's executable, resolved through /proc/self/exe. Read at start: once the
// file has been replaced, the link names the old, deleted one.
Result<std::filesystem::path> running_executable();

// The running program's arguments from /proc/self/cmdline, the program name first; empty when
// they cannot be read.
std::vector<std::string> running_arguments();

// Whether a file can be made beside the executable: tries it, and leaves nothing behind. Fails
// with a text for the user when the folder is not writable (as in a packaged install).
Result<void> check_installable(const std::filesystem::path& executable);

// A new, private file in the executable's folder that a downloaded package goes into, so that
// it can be renamed over the executable once verified. Removed when dropped, unless installed.
class PackageFile {
  public:
    static Result<PackageFile> create(const std::filesystem::path& executable);

    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&&) = delete;
    PackageFile(const PackageFile&) = delete;
    ~PackageFile();

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Gives the file the executable's permission bits (executable by its owner at least), syncs
    // it and renames it over the executable, holding its lock to the end. On failure the file is
    // removed and the executable is left as it was.
    Result<void> install_over(const std::filesystem::path& executable);

  private:
    PackageFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void discard();

    int fd_ = -1;
    std::filesystem::path path_;
};

// Removes the package files a run that ended during its download (killed, crashed) left beside
// the executable; a file that another running program still downloads into stays. Answers how
// many it removed.
std::size_t remove_stale_packages(const std::filesystem::path& executable);

// Replaces this process with the program at `executable`, run with `arguments` (the first is
// the program name; none: the path itself), in the environment children get (so a variable this
// program set for itself alone is not passed on). Descriptors are closed on the way; returns only
// when the program could not be started.
Result<void> exec_restart(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

// The update's restart: first ends what this program started, as quitting does (the new program
// could not reap it), then exec_restart. When that fails, the program goes on and may start
// children again; the answer is exec_restart's error.
Result<void> restart_program(const std::filesystem::path& executable,
                             const std::vector<std::string>& arguments);

}  // namespace kivo

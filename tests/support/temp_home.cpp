/*
 * Creates temporary folders and overrides environment variables, undoing both in destructors. A
 * folder that could not be created leaves its path empty, which turns the cleanup into a no-op.
 * Cleanup errors are ignored.
 */
#include "support/temp_home.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>

#include "common/file.h"

namespace kivo::test {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a mutable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << os_error_text(errno);
        return;
    }
    // Resolved, so paths compare equal to what programs see after following links.
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second check a link to a folder elsewhere
        // would have that folder's permissions changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // Copied before the change, which may invalidate the pointer; a variable set to "" is kept
    // distinct from an unset one.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace kivo::test

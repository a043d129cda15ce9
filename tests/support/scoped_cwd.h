#pragma once
// Moves the test process into a folder and back again.

#include <filesystem>

namespace kivo::test {

class ScopedCwd {
  public:
    explicit ScopedCwd(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCwd() { std::filesystem::current_path(previous_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace kivo::test

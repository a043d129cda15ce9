#pragma once
// Private temporary folders and environment variables for tests, each put back as it was.

#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kivo::test {

// A fresh private folder (0700) under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "kivo-test-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) one environment variable and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The environment of a program run in the throw-away home `home`: HOME, and the XDG data, cache
// and configuration folders in it too. Left as the test runner has them they would lead out of
// it, and unset, the graphics driver would still write its shader cache in the runner's own home,
// which it finds through the password database.
inline std::map<std::string, std::optional<std::string>> home_env(const std::filesystem::path& home) {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()}};
}

// HOME, with the XDG folders in it (home_env), pointed at a private temporary folder for the life
// of the object: what a test runs, web views of its own included, writes nothing in the runner's
// home.
class ScopedTempHome {
  public:
    ScopedTempHome() : home_("kivo-home-") {
        for (const auto& [name, value] : home_env(home_.path())) env_.emplace_back(name, value);
    }
    const std::filesystem::path& home() const { return home_.path(); }
    // ~/.kivo inside it (not created).
    std::filesystem::path data_dir() const { return home_.path() / ".kivo"; }

  private:
    TempDir home_;
    std::list<ScopedEnv> env_;
};

// GoogleTest fixture: each test runs with HOME (and the XDG folders) in a fresh temporary folder,
// removed after it.
class TempHomeTest : public ::testing::Test {
  protected:
    void SetUp() override { temp_home_.emplace(); }
    void TearDown() override { temp_home_.reset(); }
    const std::filesystem::path& home() const { return temp_home_->home(); }
    std::filesystem::path data_dir() const { return temp_home_->data_dir(); }

  private:
    std::optional<ScopedTempHome> temp_home_;
};

}  // namespace kivo::test

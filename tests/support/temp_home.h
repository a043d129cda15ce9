#pragma once
// Private temporary folders and environment variables for tests, each put back as it was.

#include <filesystem>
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

// HOME pointed at a private temporary folder for the life of the object.
class ScopedTempHome {
  public:
    ScopedTempHome() : home_("kivo-home-"), env_("HOME", home_.path().string()) {}
    const std::filesystem::path& home() const { return home_.path(); }
    // ~/.kivo inside it (not created).
    std::filesystem::path data_dir() const { return home_.path() / ".kivo"; }

  private:
    TempDir home_;
    ScopedEnv env_;
};

// GoogleTest fixture: each test runs with HOME in a fresh temporary folder, removed after it.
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

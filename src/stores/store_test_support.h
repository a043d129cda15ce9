#pragma once
// A temporary home folder with its data folder, removed after the test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "common/file.h"
#include "stores/store_env.h"

namespace kivo::testing {

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnvVar {
  public:
    ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class TempHomeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kivo-stores-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        std::filesystem::create_directories(data());
        env_.home = home_;
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    std::filesystem::path data() const { return home_ / ".kivo"; }

  public:
    static void write(const std::filesystem::path& path, std::string_view bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::filesystem::path& path) { return read_file_bytes(path).value_or(""); }
    static unsigned mode_of(const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

  protected:
    std::filesystem::path home_;
    StoreEnv env_;
    StoreEnv no_home_ = without_home();

  private:
    static StoreEnv without_home() {
        StoreEnv env;
        env.home = std::nullopt;
        return env;
    }
};

}  // namespace kivo::testing

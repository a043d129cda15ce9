#pragma once
// A temporary home folder with its data folder (as a store sees it), removed after the test.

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
#include "support/temp_home.h"

namespace kivo::test {

// Stores take their home folder from StoreEnv, so HOME itself is left alone.
class StoreHomeTest : public ::testing::Test {
  protected:
    // A fresh home each time (a table test may call TearDown and SetUp again between cases).
    void SetUp() override {
        home_dir_.emplace("kivo-stores-");
        home_ = home_dir_->path();
        std::filesystem::create_directories(data());
        env_.home = home_;
    }
    void TearDown() override { home_dir_.reset(); }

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
    std::optional<test::TempDir> home_dir_;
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

}  // namespace kivo::test

#pragma once
// A temporary home folder with its data folder, removed after the test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/file.h"
#include "stores/store_env.h"

namespace kivo::testing {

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
};

}  // namespace kivo::testing

#include "common/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace kivo {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kivo_file_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const char* name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(FileTest, ReadsUtf8StrictlyAndReportsTheSystemText) {
    EXPECT_EQ(read_file_utf8(write("ok.txt", "h\xC3\xA9llo\n")).value(), "h\xC3\xA9llo\n");
    EXPECT_EQ(read_file_utf8(write("empty.txt", "")).value(), "");
    EXPECT_EQ(read_file_utf8(write("bad.txt", "ab\xFF")).error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_file_bytes(dir_ / "bad.txt").value(), "ab\xFF");
    EXPECT_EQ(read_file_utf8(dir_ / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_file_utf8(dir_).error(), "Is a directory");
}

}  // namespace
}  // namespace kivo

#include "common/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
  protected:
    fs::path write(const char* name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(FileTest, ReadsUtf8StrictlyAndReportsTheSystemText) {
    EXPECT_EQ(read_file_utf8(write("ok.txt", "h\xC3\xA9llo\n")).value(), "h\xC3\xA9llo\n");
    EXPECT_EQ(read_file_utf8(write("empty.txt", "")).value(), "");
    EXPECT_EQ(read_file_utf8(write("bad.txt", "ab\xFF")).error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_file_bytes(dir_ / "bad.txt").value(), "ab\xFF");
    EXPECT_EQ(read_file_utf8(dir_ / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_file_utf8(dir_).error(), "Is a directory");
}

TEST_F(FileTest, CreatesPrivateFolders) {
    ::umask(022);
    EXPECT_TRUE(create_private_dirs(dir_ / "a" / "b").ok());
    struct stat st;
    ASSERT_EQ(::stat((dir_ / "a" / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(create_private_dirs(dir_ / "a" / "b").ok());  // already there
    write("file", "x");
    EXPECT_EQ(create_private_dirs(dir_ / "file").error(), "Not a directory");
    EXPECT_EQ(create_private_dirs(dir_ / "file" / "sub").error(), "Not a directory");
}

}  // namespace
}  // namespace kivo

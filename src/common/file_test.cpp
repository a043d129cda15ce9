/*
 * Runs the file helpers against real files and folders in a temporary folder and compares
 * contents, permission bits and exact error texts. The cases cover strict UTF-8 reading, creation
 * of nested private folders and the tightening of folders that already exist.
 */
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
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before the path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    // Must stay declared before dir_, which is initialised from it.
    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(FileTest, ReadsUtf8StrictlyAndReportsTheSystemText) {
    EXPECT_EQ(read_file_utf8(write("ok.txt", "h\xC3\xA9llo\n")).value(), "h\xC3\xA9llo\n");
    EXPECT_EQ(read_file_utf8(write("empty.txt", "")).value(), "");
    EXPECT_EQ(read_file_utf8(write("bad.txt", "ab\xFF")).error(), "stream did not contain valid UTF-8");
    // Reads the file written by the line above: the same bytes pass when no UTF-8 check is made.
    EXPECT_EQ(read_file_bytes(dir_ / "bad.txt").value(), "ab\xFF");
    EXPECT_EQ(read_file_utf8(dir_ / "missing").error(), "No such file or directory");
    // Opening a folder read-only succeeds; the error comes from the first read.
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
    // Here mkdir answers EEXIST, which is tolerated, and the folder check at the end fails; in the
    // next case mkdir itself fails.
    EXPECT_EQ(create_private_dirs(dir_ / "file").error(), "Not a directory");
    EXPECT_EQ(create_private_dirs(dir_ / "file" / "sub").error(), "Not a directory");
}

TEST_F(FileTest, EnsuredPrivateFoldersAreTightenedButNotTheirParents) {
    ::umask(022);
    auto mode = [](const fs::path& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    fs::create_directories(dir_ / "shared");
    ::chmod((dir_ / "shared").c_str(), 0755);
    for (unsigned before : {0755u, 0750u, 0711u, 0700u}) {
        SCOPED_TRACE(before);
        // to_string prints decimal, so 0755 gives the name web-493; each mode gets its own folder.
        const fs::path web = dir_ / "shared" / ("web-" + std::to_string(before));
        fs::create_directory(web);
        ::chmod(web.c_str(), before);
        ASSERT_TRUE(ensure_private_dir(web).ok());
        EXPECT_EQ(mode(web), 0700u);
    }
    ASSERT_TRUE(ensure_private_dir(dir_ / "shared" / "new" / "web").ok());
    EXPECT_EQ(mode(dir_ / "shared" / "new" / "web"), 0700u);
    EXPECT_EQ(mode(dir_ / "shared"), 0755u);

    write("file", "x");
    // The error comes from the create_private_dirs step, before the open that would let ENOTDIR
    // pass.
    EXPECT_EQ(ensure_private_dir(dir_ / "file").error(), "Not a directory");
}

}  // namespace
}  // namespace kivo

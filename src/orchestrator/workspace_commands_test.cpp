/*
 * Runs the workspace commands against real files, FIFOs, a git repository and shell processes, and
 * compares mostly whole answer texts. Both outcomes are flattened into one string, so a table can
 * hold successes and failures side by side. The file tests share a fixture whose home folder is
 * also what "~/" resolves to, while the shell tests use no fixture. Working folder and environment
 * changes are held by scope objects, so each must be declared before the calls that depend on it.
 */
#include "orchestrator/workspace_commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/log.h"
#include "support/fake_model.h"
#include "support/run_shell.h"
#include "support/scoped_cwd.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The answer as the page sees it: the text, or "error: " and the error text.
std::string answer(const Result<Json>& r) {
    if (!r) return "error: " + r.error();
    // A string is returned raw, without Json quotes or escapes, so expectations can be written as
    // the plain text.
    return r->is_string() ? r->get<std::string>() : write_json(*r);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller runs a command on it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls every 20ms and returns as soon as the file appears, so a generous limit costs time only
// when the test is going to fail. The steady clock keeps the deadline unaffected by changes to the
// system time.
bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class WorkspaceCommands : public test::TempHomeTest {
  protected:
    std::string in_home(const std::string& name) const { return (home() / name).string(); }
};

// Covers empty, valid, invalid and unreadable input in one table. The byte 0xff can never occur in
// UTF-8, so bad.bin must be refused rather than repaired.
TEST_F(WorkspaceCommands, ReadFile) {
    write_bytes(home() / "empty.txt", "");
    write_bytes(home() / "note.md", "caf\xc3\xa9\nline\n");
    write_bytes(home() / "bad.bin", "a\xff");
    fs::create_directory(home() / "folder");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test; the
    // expected answer is an immediate refusal.
    ASSERT_EQ(::mkfifo((home() / "pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {in_home("empty.txt"), ""},
        {in_home("note.md"), "caf\xc3\xa9\nline\n"},
        {"~/note.md", "caf\xc3\xa9\nline\n"},
        {in_home("bad.bin"),
         "error: Cannot read " + in_home("bad.bin") + ": stream did not contain valid UTF-8"},
        {in_home("missing"), "error: Cannot read " + in_home("missing") + ": No such file or directory"},
        {in_home("folder"), "error: Cannot read " + in_home("folder") + ": Is a directory"},
        {in_home("pipe"), "error: Cannot read " + in_home("pipe") + ": not a regular file"},
        {"/dev/zero", "error: Cannot read /dev/zero: not a regular file"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(tool_read_file(c.path)), c.expected) << c.path;
    // /proc files report no size yet read to their end.
    EXPECT_NE(answer(tool_read_file("/proc/self/status")).find("VmRSS"), std::string::npos);
}

// A lone "~" or "~\x" is taken as an ordinary relative name. The working folder is the fresh home,
// where no such names exist, so the failure shows the text unchanged.
TEST_F(WorkspaceCommands, OnlyTildeSlashIsExpanded) {
    test::ScopedCwd cwd(home());
    EXPECT_EQ(answer(tool_list_files("~")), "error: Cannot read directory ~: No such file or directory");
    EXPECT_EQ(answer(tool_read_file("~\\x")), "error: Cannot read ~\\x: No such file or directory");
}

TEST_F(WorkspaceCommands, ListFiles) {
    const fs::path folder = home() / "list";
    fs::create_directories(folder / "src");
    write_bytes(folder / ".env", "123456789012");
    write_bytes(folder / "A.txt", "");
    write_bytes(folder / "b.txt", "12345");
    // Names alone would put .env first; src leads because of its folder icon. The files then
    // follow byte order: '.' is 0x2e, 'A' is 0x41 and 'b' is 0x62.
    EXPECT_EQ(answer(tool_list_files(folder.string())),
              "\xf0\x9f\x93\x81 src (dir)\n"
              "\xf0\x9f\x93\x84 .env (12 bytes)\n"
              "\xf0\x9f\x93\x84 A.txt (0 bytes)\n"
              "\xf0\x9f\x93\x84 b.txt (5 bytes)");

    const fs::path other = home() / "other";
    fs::create_directories(other / "empty");
    write_bytes(other / "one", "x");
    fs::create_directory_symlink(folder / "src", other / "link");
    // The size of a symbolic link is the length of the path it stores, which depends on where the
    // temporary home lies, so it is computed here instead of written out.
    const std::string link_size = std::to_string(fs::read_symlink(other / "link").native().size());
    EXPECT_EQ(answer(tool_list_files((other / "empty").string())), "");
    // The link points to a folder but is listed with the file icon and its own size, because
    // entries are not followed.
    EXPECT_EQ(answer(tool_list_files(other.string())),
              "\xf0\x9f\x93\x81 empty (dir)\n"
              "\xf0\x9f\x93\x84 link (" +
                  link_size +
                  " bytes)\n"
                  "\xf0\x9f\x93\x84 one (1 bytes)");

    // This expects exactly the two folders made above, so anything else created in the home folder
    // earlier in this test would break it.
    EXPECT_EQ(answer(tool_list_files("~/")), "\xf0\x9f\x93\x81 list (dir)\n\xf0\x9f\x93\x81 other (dir)");
    // From here the working folder is the empty src, so a call without an argument answers an
    // empty text, not an error.
    test::ScopedCwd cwd(folder / "src");
    EXPECT_EQ(answer(tool_list_files(std::nullopt)), "");
    EXPECT_EQ(answer(tool_list_files(in_home("missing"))),
              "error: Cannot read directory " + in_home("missing") + ": No such file or directory");
    EXPECT_EQ(answer(tool_list_files(in_home("list/b.txt"))),
              "error: Cannot read directory " + in_home("list/b.txt") + ": Not a directory");
}

TEST_F(WorkspaceCommands, WriteFile) {
    // The count is in bytes, not characters: the single letter é takes two bytes in UTF-8.
    EXPECT_EQ(answer(tool_write_file("~/e.txt", "\xc3\xa9")), "Written 2 bytes to " + in_home("e.txt"));
    EXPECT_EQ(read_bytes(home() / "e.txt"), "\xc3\xa9");

    // The old content is longer on purpose. Without truncation the file would end up as "newuch
    // longer old content".
    write_bytes(home() / "long.txt", "a much longer old content");
    EXPECT_EQ(answer(tool_write_file(in_home("long.txt"), "new")),
              "Written 3 bytes to " + in_home("long.txt"));
    EXPECT_EQ(read_bytes(home() / "long.txt"), "new");

    EXPECT_EQ(answer(tool_write_file(in_home("no/such/f.txt"), "x")),
              "error: Cannot write " + in_home("no/such/f.txt") + ": No such file or directory");
    // A failed write must not leave missing parent folders behind.
    EXPECT_FALSE(fs::exists(home() / "no"));

    // A FIFO nobody reads fails at once instead of holding the command.
    ASSERT_EQ(::mkfifo((home() / "pipe").c_str(), 0600), 0);
    // This is the system's text for ENXIO, which a nonblocking open for writing gives on a FIFO
    // without a reader.
    EXPECT_EQ(answer(tool_write_file(in_home("pipe"), "x")),
              "error: Cannot write " + in_home("pipe") + ": No such device or address");
}

TEST_F(WorkspaceCommands, SearchCode) {
    const fs::path tree = home() / "tree";
    fs::create_directories(tree / "docs");
    write_bytes(tree / "main.cpp", "int main() {}\n-flag here\n");
    write_bytes(tree / "docs" / "guide.md", "main idea\n");
    test::ScopedCwd cwd(tree);
    // Queries are grep basic regular expressions: the dot in "int m.in" matches the "a" of main. A
    // lone "[" is an invalid expression, so grep prints only to standard error and the answer is
    // the same as for no match.
    const struct {
        std::string query;
        std::optional<std::string> pattern;
        std::string expected;
    } cases[] = {
        {"main", "*.md", "./docs/guide.md:1:main idea\n"},
        {"-flag", std::nullopt, "./main.cpp:2:-flag here\n"},
        {"nothing-like-this", std::nullopt, "No matches found."},
        {"[", std::nullopt, "No matches found."},
        {"int m.in", std::nullopt, "./main.cpp:1:int main() {}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(tool_search_code(c.query, c.pattern)), c.expected) << c.query;
    // Without a pattern both files match, but grep visits them in folder order, which is not
    // fixed, so each line is looked for separately.
    const std::string both = answer(tool_search_code("main", std::nullopt));
    EXPECT_NE(both.find("./main.cpp:1:int main() {}\n"), std::string::npos);
    EXPECT_NE(both.find("./docs/guide.md:1:main idea\n"), std::string::npos);
}

TEST_F(WorkspaceCommands, GitStatus) {
    const fs::path repo = home() / "repo";
    fs::create_directories(repo);
    const std::string q = test::sh_quote(repo.string());
    // Leaves one tracked file changed after its commit and one file never added. The branch is
    // named explicitly because git's default name depends on configuration, and the user is set so
    // that the commit works without global settings.
    ASSERT_EQ(test::run_shell("cd " + q +
                              " && git init -q -b main && git config user.name Test && "
                              "git config user.email test@example.com && echo a > a.txt && git add a.txt && "
                              "git commit -qm first && echo b > b.txt && echo c >> a.txt")
                  .exit_code,
              0);
    EXPECT_EQ(answer(tool_git_status(repo.string())), "## main\n M a.txt\n?? b.txt\n");
    EXPECT_EQ(answer(tool_git_status("~/repo")), "## main\n M a.txt\n?? b.txt\n");

    fs::create_directories(home() / "plain");
    // Stops git from searching upwards past the home folder, so a repository that happens to
    // enclose the temporary folder cannot be picked up.
    test::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", home().string());
    // Outside a repository git fails and explains itself on standard error only. Its status is not
    // looked at, so the answer is an empty success.
    EXPECT_EQ(answer(tool_git_status(in_home("plain"))), "");
    EXPECT_EQ(answer(tool_git_status(in_home("missing"))), "error: Git error: No such file or directory");

    test::ScopedCwd cwd(repo);
    EXPECT_EQ(answer(tool_git_status(std::nullopt)), "## main\n M a.txt\n?? b.txt\n");
}

TEST(WorkspaceRunCommand, Table) {
    // The "cat" row ends at once only if the command gets no open standard input. Octal 377 is an
    // invalid byte and comes back as U+FFFD; its expected literal is split because "b" would
    // otherwise be read as part of the hex escape. In the row with both mkfs and "rm -rf ~", the
    // list's order decides which is reported.
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"echo hi", "hi\n"},
        {"printf 'out\\n'; printf 'err\\n' >&2; exit 3", "error: Command failed:\nout\n\nerr\n"},
        {"echo only >&2", ""},
        {"cat", ""},
        {"", ""},
        {"printf 'a\\377b'",
         "a\xef\xbf\xbd"
         "b"},
        {"kill -9 $$", "error: Command failed:\n\n"},
        {"echo rm -rf /tmp/x", "error: Blocked dangerous command: rm -rf /"},
        {"echo MKFS", "MKFS\n"},
        {"echo mkfs", "error: Blocked dangerous command: mkfs"},
        {"echo mkfs; echo rm -rf ~/y", "error: Blocked dangerous command: rm -rf ~"},
        {"echo dd if=/dev/zero", "error: Blocked dangerous command: dd if="},
        {":(){ :|:& };:", "error: Blocked dangerous command: :(){ :|:& };:"},
    };
    for (const auto& c : cases) EXPECT_EQ(answer(tool_run_command(c.command)), c.expected) << c.command;
}

TEST(WorkspaceRunCommand, MissingShell) {
    // The shell is looked up through PATH, so a folder that does not exist makes the start itself
    // fail, which is a different outcome from a command that fails.
    test::ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(answer(tool_run_command("echo hi")), "error: Failed to execute: No such file or directory");
}

// Past its limit a command is left to end by itself; a chatty one is drained meanwhile, so it
// never stalls on a full pipe. The command ends only once the test has let it (the file "go"),
// so it outlasts its limit whatever the machine's speed.
TEST(WorkspaceRunCommand, TimeLimitLeavesTheCommandRunning) {
    test::TempDir dir;
    const fs::path go = dir.path() / "go";
    const fs::path done = dir.path() / "done";
    // The loop also ends when the folder is gone, so a failed test leaves nothing running.
    const std::string command = "head -c 50000000 /dev/zero; while [ -d " +
                                test::sh_quote(dir.path().string()) + " ] && [ ! -e " +
                                test::sh_quote(go.string()) + " ]; do sleep 0.05; done; touch " +
                                test::sh_quote(done.string()) + " 2>/dev/null";
    EXPECT_EQ(
        answer(tool_run_command_within(command, 1s)),
        "error: Command timed out after 1s. Long-running commands (tail -f, interactive prompts) are not "
        "supported.");
    // The command cannot have reached its touch yet, since "go" does not exist. This shows the
    // answer came from the limit and not from the command ending.
    EXPECT_FALSE(fs::exists(done));
    write_bytes(go, "");
    // The file can appear only if the command outlived its timeout answer and got past its 50 MB
    // of output.
    EXPECT_TRUE(wait_for_file(done, 60s));
}

TEST(WorkspaceRunCommand, OutputIsCapped) {
    // 17,000,000 bytes is just over the cap of 16 MiB, 16,777,216 bytes, so the last 222,784 are
    // cut.
    const std::string out = answer(tool_run_command("head -c 17000000 /dev/zero | tr '\\0' a"));
    const std::string marker = "\n... [output truncated]";
    ASSERT_EQ(out.size(), (std::size_t{16} << 20) + marker.size());
    EXPECT_EQ(out.substr(out.size() - marker.size()), marker);
    // The first byte that is not "a" is the marker's line feed, right at the cap: the marker is
    // added after the kept output and does not replace part of it.
    EXPECT_EQ(out.find_first_not_of('a'), std::size_t{16} << 20);
}

}  // namespace
}  // namespace kivo

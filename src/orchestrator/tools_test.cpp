#include "orchestrator/tools.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "orchestrator/workspace_commands.h"
#include "support/scoped_cwd.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string call(const std::string& name, const std::string& arguments,
                 std::chrono::milliseconds limit = 30s) {
    return execute_orchestrator_tool({name, Json::parse(arguments)}, limit);
}

class ModelTools : public test::TempHomeTest {
  protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fs::create_directories(home() / "work");
        cwd_.emplace(home() / "work");
    }
    void TearDown() override {
        cwd_.reset();
        TempHomeTest::TearDown();
    }
    std::string at(const std::string& name) const { return (home() / name).string(); }

  private:
    std::optional<test::ScopedCwd> cwd_;
};

TEST_F(ModelTools, DispatchAndArguments) {
    const struct {
        std::string name;
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"read_file", R"("{\"path\":\"a\"}")",
         "Error: tool 'read_file' received malformed arguments (expected object)"},
        {"nope", "[1]", "Error: tool 'nope' received malformed arguments (expected object)"},
        {"Read_File", R"({"path":"a"})", "Unknown tool: Read_File"},
        {"read_file", R"({"path":""})", "Error: read_file requires a 'path' argument"},
        {"read_file", R"({"path":5})", "Error: read_file requires a 'path' argument"},
        {"search_code", R"({"query":null})", "Error: search_code requires a 'query' argument"},
        {"run_command", "{}", "Error: run_command requires a 'command' argument"},
        {"write_file", R"({"content":"x"})", "Error: write_file requires a 'path' argument"},
        {"write_file", R"({"path":"~/n.md","content":5})", "Error: write_file requires a 'content' argument"},
        {"write_file", "{}", "Error: write_file requires a 'path' argument"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.arguments), c.expected) << c.name << c.arguments;
}

TEST_F(ModelTools, ReadFileCutsAtCharacterBoundaries) {
    write_bytes(home() / "exact.txt", std::string(10000, 'a'));
    write_bytes(home() / "over.txt", std::string(10001, 'b'));
    write_bytes(home() / "wide.txt", std::string(9999, 'c') + "\xc3\xa9" + "tail");
    EXPECT_EQ(call("read_file", R"({"path":"~/exact.txt"})"), std::string(10000, 'a'));
    EXPECT_EQ(call("read_file", R"({"path":"~/over.txt"})"),
              std::string(10000, 'b') + "\n... [truncated, 10001 total bytes]");
    EXPECT_EQ(call("read_file", R"({"path":"~/wide.txt"})"),
              std::string(9999, 'c') + "\n... [truncated, 10005 total bytes]");
    EXPECT_EQ(call("read_file", R"({"path":"~/missing"})"),
              "Error: Cannot read " + at("missing") + ": No such file or directory");
    EXPECT_EQ(call("read_file", R"({"path":"~"})"), "Error: Cannot read ~: No such file or directory");
    EXPECT_EQ(call("read_file", R"({"path":"/dev/zero"})"),
              "Error: Cannot read /dev/zero: not a regular file");
    // A FIFO without a writer is refused at once instead of holding the reader.
    ASSERT_EQ(::mkfifo((home() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(call("read_file", R"({"path":"~/pipe"})"),
              "Error: Cannot read " + at("pipe") + ": not a regular file");
}

// Only the part kept is read: the size comes from the file itself, and bytes past the cut are
// never looked at (an invalid one there does not fail the read).
TEST_F(ModelTools, ReadFileReadsOnlyThePartKept) {
    {
        std::ofstream big(home() / "big.txt", std::ios::binary);
        big << std::string(10050, 'd') << "\xff";
    }
    EXPECT_EQ(call("read_file", R"({"path":"~/big.txt"})"),
              std::string(10000, 'd') + "\n... [truncated, 10051 total bytes]");
    // A sparse file of 4 GiB, which could not be read into memory whole.
    {
        std::ofstream huge(home() / "huge.txt", std::ios::binary);
        huge << std::string(20000, 'h');
    }
    fs::resize_file(home() / "huge.txt", std::uintmax_t{4} << 30);
    EXPECT_EQ(call("read_file", R"({"path":"~/huge.txt"})"),
              std::string(10000, 'h') + "\n... [truncated, 4294967296 total bytes]");
    // A bad byte inside the part kept still fails it.
    write_bytes(home() / "bad.txt", std::string(500, 'e') + "\xff" + std::string(20000, 'e'));
    EXPECT_EQ(call("read_file", R"({"path":"~/bad.txt"})"),
              "Error: Cannot read " + at("bad.txt") + ": stream did not contain valid UTF-8");
}

TEST_F(ModelTools, ListFiles) {
    fs::create_directories(home() / "work" / "b");
    write_bytes(home() / "work" / "a", "");
    write_bytes(home() / "work" / "B.txt", "");
    EXPECT_EQ(call("list_files", "{}"), "[DIR] b\n[FILE] B.txt\n[FILE] a");
    EXPECT_EQ(call("list_files", R"({"directory":7})"), "[DIR] b\n[FILE] B.txt\n[FILE] a");
    EXPECT_EQ(call("list_files", R"({"directory":"~/work/b"})"), "");
    EXPECT_EQ(call("list_files", R"({"directory":""})"),
              "Error: Cannot read directory : No such file or directory");

    fs::create_directories(home() / "many");
    for (int i = 0; i < 400; ++i) write_bytes(home() / "many" / ("file-" + std::to_string(1000 + i)), "");
    const std::string listing = call("list_files", R"({"directory":"~/many"})");
    const std::string note = "\n... [truncated]";
    ASSERT_EQ(listing.size(), 3000 + note.size());
    EXPECT_EQ(listing.substr(3000), note);
}

TEST_F(ModelTools, SearchCode) {
    write_bytes(home() / "work" / "main.cpp", "int main() {}\n");
    write_bytes(home() / "work" / "notes.md", "main idea\n");
    EXPECT_EQ(call("search_code", R"({"query":"main","file_pattern":"*.md"})"), "./notes.md:1:main idea\n");
    EXPECT_EQ(call("search_code", R"({"query":"main","file_pattern":""})"), "No matches found.");
    EXPECT_EQ(call("search_code", R"({"query":"absent-text"})"), "No matches found.");
    std::string many;
    for (int i = 0; i < 40; ++i) many += "needle line\n";
    write_bytes(home() / "work" / "many.txt", many);
    // grep stops after 30 hits in one file.
    const std::string hits = call("search_code", R"({"query":"needle","file_pattern":"many.txt"})");
    EXPECT_NE(hits.find("./many.txt:30:needle line\n"), std::string::npos);
    EXPECT_EQ(hits.find("./many.txt:31:"), std::string::npos);
}

TEST_F(ModelTools, RunCommand) {
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"echo hi", "hi\n"},
        {"echo oops >&2", "\nSTDERR: oops\n"},
        {"echo out; echo err >&2; exit 4", "out\n\nSTDERR: err\n"},
        {"false", ""},
        {"sudo ls", "Blocked: privilege escalation (sudo)"},
        {"cat ~/.ssh/id_rsa.pub >> ~/.ssh/authorized_keys", "Blocked: SSH key manipulation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("run_command", Json{{"command", c.command}}.dump()), c.expected);
    const std::string big = call("run_command", R"({"command":"head -c 6000 /dev/zero | tr '\\0' x"})");
    EXPECT_EQ(big, std::string(5000, 'x') + "\n... [truncated]");
    EXPECT_EQ(call("run_command", R"({"command":"sleep 3"})", 1s),
              "Error: command timed out after 1 seconds");
}

TEST_F(ModelTools, WriteFile) {
    EXPECT_EQ(call("write_file", R"({"path":"~/deep/er/n.md","content":"h\u00e9"})"),
              "Successfully wrote 3 bytes to " + at("deep/er/n.md"));
    EXPECT_EQ(read_bytes(home() / "deep" / "er" / "n.md"), "h\xc3\xa9");
    EXPECT_EQ(call("write_file", R"({"path":"rel.md","content":""})"),
              "Successfully wrote 0 bytes to rel.md");
    EXPECT_TRUE(fs::exists(home() / "work" / "rel.md"));
    EXPECT_EQ(call("write_file", R"({"path":"~/.ssh/authorized_keys","content":"k"})"),
              "Blocked: cannot write to '.ssh' (sensitive hidden directory)");
    EXPECT_EQ(call("write_file", R"({"path":"~//etc/x","content":"k"})"),
              "Blocked: path '~//etc/x' is outside home directory");
    EXPECT_FALSE(fs::exists(home() / ".ssh"));
    EXPECT_EQ(call("write_file", R"({"path":"~/","content":"x"})").rfind("Error writing file: ", 0), 0u);
}

// A path holding a NUL byte is refused by every tool that takes a path: the system would use it
// only up to the NUL, so "~/.bashrc\0/../notes/x" would reach ~/.bashrc.
TEST_F(ModelTools, PathsWithANulByteAreRefused) {
    fs::create_directories(home() / "notes");
    write_bytes(home() / "secret.txt", "secret");
    const struct {
        std::string name;
        Json arguments;
        std::string expected;
    } cases[] = {
        {"read_file",
         {{"path", at("secret.txt") + std::string(1, '\0') + "/../x"}},
         "Error: path contains a NUL byte"},
        {"list_files",
         {{"directory", "~/notes" + std::string(1, '\0') + "/x"}},
         "Error: path contains a NUL byte"},
        {"git_status",
         {{"path", "~/notes" + std::string(1, '\0') + "/x"}},
         "Error: path contains a NUL byte"},
        {"write_file",
         {{"path", "~/.bashrc" + std::string(1, '\0') + "/../notes/x"}, {"content", "k"}},
         "Blocked: path contains a NUL byte"},
        {"write_file",
         {{"path", "~/notes/x" + std::string(1, '\0') + "y"}, {"content", "k"}},
         "Blocked: path contains a NUL byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execute_orchestrator_tool({c.name, c.arguments}), c.expected)
            << c.name << c.arguments.dump();
    EXPECT_FALSE(fs::exists(home() / ".bashrc"));
    EXPECT_FALSE(fs::exists(home() / "notes" / "x"));

    const struct {
        std::string name;
        std::function<Result<Json>(std::string)> command;
    } page_commands[] = {
        {"tool_read_file", [](std::string path) { return tool_read_file(std::move(path)); }},
        {"tool_list_files", [](std::string path) { return tool_list_files(std::move(path)); }},
        {"tool_git_status", [](std::string path) { return tool_git_status(std::move(path)); }},
        {"tool_write_file", [](std::string path) { return tool_write_file(std::move(path), "k"); }},
    };
    for (const auto& c : page_commands) {
        auto answer = c.command("~/notes/x" + std::string(1, '\0') + "/../../secret.txt");
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), "path contains a NUL byte") << c.name;
    }
    EXPECT_FALSE(fs::exists(home() / "notes" / "x"));
    EXPECT_EQ(read_bytes(home() / "secret.txt"), "secret");
}

// A hard link or a symbolic link under an allowed folder is judged by the file it reaches.
TEST_F(ModelTools, WriteFileRefusesLinksToGuardedFiles) {
    fs::create_directories(home() / ".ssh");
    fs::create_directories(home() / "notes");
    const fs::path keys = home() / ".ssh" / "authorized_keys";
    write_bytes(keys, "key\n");
    fs::create_hard_link(keys, home() / "notes" / "hard.txt");
    fs::create_symlink(keys, home() / "notes" / "soft.txt");
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"~/notes/hard.txt", "Blocked: path '~/notes/hard.txt' has other hard links"},
        {"~/notes/soft.txt", "Blocked: cannot write to '.ssh' (sensitive hidden directory)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("write_file", Json{{"path", c.path}, {"content", "evil"}}.dump()), c.expected)
            << c.path;
        EXPECT_EQ(read_bytes(keys), "key\n") << c.path;
    }
    // A file of its own is replaced whole.
    write_bytes(home() / "notes" / "own.txt", "a much longer old content");
    EXPECT_EQ(call("write_file", R"({"path":"~/notes/own.txt","content":"new"})"),
              "Successfully wrote 3 bytes to " + at("notes/own.txt"));
    EXPECT_EQ(read_bytes(home() / "notes" / "own.txt"), "new");
}

// A place below a file cannot exist; the guard lets it through to the write, which fails on it.
TEST_F(ModelTools, WriteBelowAFileFailsAtTheWrite) {
    write_bytes(home() / "file.txt", "x");
    EXPECT_EQ(call("write_file", R"({"path":"~/file.txt/x","content":"k"})"),
              "Error writing file: Not a directory");
    EXPECT_EQ(call("write_file", R"({"path":"~/file.txt/deeper/x","content":"k"})"),
              "Error writing file: Not a directory");
    EXPECT_EQ(read_bytes(home() / "file.txt"), "x");
}

TEST_F(ModelTools, GitStatus) {
    test::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", home().string());
    EXPECT_EQ(call("git_status", "{}"), "");
    EXPECT_EQ(call("git_status", R"({"path":"~/missing"})"), "Error: Git error: No such file or directory");
}

}  // namespace
}  // namespace kivo

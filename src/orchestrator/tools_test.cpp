#include "orchestrator/tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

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

TEST_F(ModelTools, GitStatus) {
    test::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", home().string());
    EXPECT_EQ(call("git_status", "{}"), "");
    EXPECT_EQ(call("git_status", R"({"path":"~/missing"})"), "Error: Git error: No such file or directory");
}

}  // namespace
}  // namespace kivo

/*
 * Tests each kind of action against real counterparts: shell commands, files in a temporary home,
 * a git repository and local HTTP servers. Cases go through the fixture's run(), and as_text()
 * flattens a result so that label, output and success are compared in one string. Where the
 * wording comes from a library or the system, only the start of the output is compared. The quit
 * test changes state of the whole process and must restore it before the next test.
 */
#include "background/executor.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/file.h"
#include "common/process.h"
#include "support/fake_model.h"
#include "support/http_server.h"
#include "support/temp_home.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Joins the three parts with " | ", so an empty output shows as two spaces between the bars.
std::string as_text(const ActionResult& r) {
    return r.action + " | " + r.output + " | " + (r.success ? "ok" : "failed");
}

class BackgroundExecutor : public test::TempHomeTest {
  protected:
    ActionResult run(const TaskAction& action) { return execute_task_action(action, env_); }

    // Each test has its own copy, so the model tests can change the address and the time limit
    // without touching the others.
    BackgroundEnv env_ = BackgroundEnv::system();
};

TEST_F(BackgroundExecutor, RunCommandThroughSh) {
    // One byte short of the limit, so that a two-byte character placed after it straddles the cut.
    const std::string a4095 = std::string(4095, 'a');
    struct Case {
        std::string command, expected;
    };
    // The commands that are not blocked really run, so each must be harmless on the machine that
    // runs the tests.
    const Case cases[] = {
        {"rm -rf /tmp/build",
         "run_command: rm -rf /tmp/build | Blocked dangerous command: rm -rf / | failed"},
        {"mkfs.ext4 x; rm -rf ~/x",
         "run_command: mkfs.ext4 x; rm -rf ~/x | Blocked dangerous command: rm -rf ~ | failed"},
        {"echo dd if=x", "run_command: echo dd if=x | Blocked dangerous command: dd if= | failed"},
        {":(){ :|:& };:", "run_command: :(){ :|:& };: | Blocked dangerous command: :(){ :|:& };: | failed"},
        // Not the exact sequence: run, and harmless here (RM is no program, rm -f of a missing name).
        {"RM -RF /nonexistent-x 2>/dev/null; echo up",
         "run_command: RM -RF /nonexistent-x 2>/dev/null; echo up | up\n | ok"},
        {"rm  -rf /nonexistent-kivo-x; echo two",
         "run_command: rm  -rf /nonexistent-kivo-x; echo two | two\n | ok"},
        // Standard error after a line feed, untrimmed; the exit code decides success.
        {"echo oops >&2; exit 1", "run_command: echo oops >&2; exit 1 | \noops\n | failed"},
        {"printf out; printf err >&2", "run_command: printf out; printf err >&2 | out\nerr | ok"},
        {"printf '\\377x'", "run_command: printf '\\377x' | \xEF\xBF\xBDx | ok"},
        {"exit 3", "run_command: exit 3 |  | failed"},
        // The output cut: at 4096 bytes, never inside a character.
        {"printf '%5000s' '' | tr ' ' a",
         "run_command: printf '%5000s' '' | tr ' ' a | " + std::string(4096, 'a') + "... (truncated) | ok"},
        {"printf '%4096s' '' | tr ' ' a",
         "run_command: printf '%4096s' '' | tr ' ' a | " + std::string(4096, 'a') + " | ok"},
        {"printf '%4095s' '' | tr ' ' a; printf '\\303\\251xyz'",
         "run_command: printf '%4095s' '' | tr ' ' a; printf '\\303\\251xyz' | " + a4095 +
             "... (truncated) | ok"},
        // Output far beyond the limit, on either stream, is cut the same way.
        {"head -c 3000000 /dev/zero | tr '\\0' a", "run_command: head -c 3000000 /dev/zero | tr '\\0' a | " +
                                                       std::string(4096, 'a') + "... (truncated) | ok"},
        {"printf x; head -c 3000000 /dev/zero | tr '\\0' e >&2",
         "run_command: printf x; head -c 3000000 /dev/zero | tr '\\0' e >&2 | x\n" + std::string(4094, 'e') +
             "... (truncated) | ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(as_text(run(RunCommandAction{c.command})), c.expected);

    test::TempDir empty;
    // With PATH naming only an empty folder, sh itself is not found: this is the failure to start,
    // as opposed to a bad exit code. It stands last because the variable stays changed until the
    // end of the test.
    test::ScopedEnv path("PATH", empty.path().string());
    auto r = run(RunCommandAction{"echo hi"});
    EXPECT_EQ(r.output.rfind("Execution error: ", 0), 0u) << r.output;
    EXPECT_FALSE(r.success);
}

TEST_F(BackgroundExecutor, ReadFileWithHomeExpansion) {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before an action reads it.
    std::ofstream(home() / "notes.txt") << "my notes";
    // The byte 0xFF never occurs in UTF-8. A file holding it is refused, while the output of a
    // command gets a replacement character in its place.
    std::ofstream(home() / "bad.txt") << "a\xff";
    std::ofstream(home() / "long.txt") << std::string(5000, 'x');
    EXPECT_EQ(as_text(run(ReadFileAction{"~/notes.txt"})), "read_file: ~/notes.txt | my notes | ok");
    EXPECT_EQ(as_text(run(ReadFileAction{(home() / "notes.txt").string()})),
              "read_file: " + (home() / "notes.txt").string() + " | my notes | ok");
    EXPECT_EQ(as_text(run(ReadFileAction{"~/bad.txt"})),
              "read_file: ~/bad.txt | Read error: stream did not contain valid UTF-8 | failed");
    EXPECT_EQ(as_text(run(ReadFileAction{"~/missing.txt"})),
              "read_file: ~/missing.txt | Read error: No such file or directory | failed");
    EXPECT_EQ(run(ReadFileAction{"~/long.txt"}).output, std::string(4096, 'x') + "... (truncated)");
    // Only as much is read as a result can hold: what lies beyond is neither read nor checked,
    // and a character cut by that end is no fault.
    const std::string a4095 = std::string(4095, 'a');
    // The two-byte character fills bytes 4096 and 4097, so the cut falls back to the 4095 letters
    // before it.
    std::ofstream(home() / "big.txt") << a4095 << "\xC3\xA9" << std::string(200000, 'b');
    // The bad byte comes after 4095 + 2 + 70000 bytes, far behind the 4112 that are kept, so the
    // result is the same as for the sound file.
    std::ofstream(home() / "big-bad-later.txt") << a4095 << "\xC3\xA9" << std::string(70000, 'b') << "\xff";
    // The 4112 bytes kept end two bytes into this four-byte character. That must not be taken for
    // bad text.
    std::ofstream(home() / "cut-at-the-limit.txt") << std::string(4110, 'a') << "\xF0\x9F\x98\x80";
    std::ofstream(home() / "bad-early.txt") << "ab\xff" << std::string(10000, 'c');
    // Here the file itself ends after two bytes of a three-byte character, which is a fault,
    // unlike a character cut by the reading limit.
    std::ofstream(home() / "short-ending.txt") << "abc\xE2\x82";
    for (const char* cut : {"~/big.txt", "~/big-bad-later.txt"})
        EXPECT_EQ(as_text(run(ReadFileAction{cut})),
                  std::string("read_file: ") + cut + " | " + a4095 + "... (truncated) | ok");
    EXPECT_EQ(run(ReadFileAction{"~/cut-at-the-limit.txt"}).output,
              std::string(4096, 'a') + "... (truncated)");
    for (const char* bad : {"~/bad-early.txt", "~/short-ending.txt"}) {
        EXPECT_EQ(run(ReadFileAction{bad}).output, "Read error: stream did not contain valid UTF-8") << bad;
    }
    // Expands to the home folder itself, which opens but cannot be read as text.
    EXPECT_EQ(run(ReadFileAction{"~/"}).output, "Read error: Is a directory");
    // Only "~/" is expanded.
    EXPECT_EQ(run(ReadFileAction{"~notes.txt"}).output, "Read error: No such file or directory");
}

// What could hold the runner for ever is refused: a FIFO without a writer (open would wait for
// one), a device without an end, a path the system would read only up to its NUL.
TEST_F(BackgroundExecutor, ReadFileNeverWaits) {
    const fs::path fifo = home() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This is the file that the path with the NUL would name if it were cut there. It exists, so a
    // missing check would show as a successful read.
    std::ofstream(home() / "a") << "the file a";
    // The last path needs the explicit length 5: built from the literal alone, the string would
    // end at the NUL and be empty.
    const std::pair<std::string, std::string> cases[] = {
        {fifo.string(), "Read error: not a regular file"},
        {"/dev/zero", "Read error: not a regular file"},
        {(home() / "a").string() + std::string("\0.txt", 5), "Read error: path contains a NUL byte"},
    };
    for (const auto& [path, output] : cases)
        EXPECT_EQ(as_text(run(ReadFileAction{path})), "read_file: " + path + " | " + output + " | failed");
}

// A command still running when the program quits is killed with everything it started, and no
// command starts after it.
TEST_F(BackgroundExecutor, QuitStopsTheCommandsGroupAndStartsNoOther) {
    const fs::path pid_file = home() / "sleep.pid";
    // Started in the background of the shell, so only the group reaches it.
    const std::string command = "sleep 100000 & echo $! > '" + pid_file.string() + ".tmp' && mv '" +
                                pid_file.string() + ".tmp' '" + pid_file.string() + "'; wait";
    std::optional<ActionResult> result;
    // The action blocks until its command ends, so it needs a thread of its own while this one
    // plays the quit.
    std::thread action([&] { result = run(RunCommandAction{command}); });
    pid_t sleeper = -1;
    // On every way out: nothing of the command is left, the action has ended, and the next test
    // may start commands again.
    struct Cleanup {
        pid_t& pid;
        std::thread& thread;
        ~Cleanup() {
            (void)stop_process_groups();
            // The check matters: kill with -1, the starting value, would signal every process the
            // user may signal.
            if (pid > 0) ::kill(pid, SIGKILL);
            if (thread.joinable()) thread.join();
            // Comes after the join, so that the running action is finished before commands are
            // allowed again.
            reopen_process_groups();
        }
    } cleanup{sleeper, action};
    for (auto until = std::chrono::steady_clock::now() + 30s; !fs::exists(pid_file);) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the command did not start";
        std::this_thread::sleep_for(10ms);
    }
    auto text = read_file_bytes(pid_file);
    ASSERT_TRUE(text);
    sleeper = std::stoi(*text);
    // The sleeper is a child of the shell, so this process cannot wait for it. The descriptor is
    // opened while it still runs and keeps standing for that very process, even if its number is
    // used again later.
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0));
    ASSERT_GE(watch, 0) << os_error_text(errno);

    (void)stop_process_groups();
    pollfd ended{watch, POLLIN, 0};
    // A process descriptor becomes readable when its process ends; 0 would mean that 30 seconds
    // passed with the sleeper still alive.
    EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "sleep 100000 outlived the quit";
    ::close(watch);
    // The result is written by the other thread, so it may be read only after the join.
    action.join();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    // The stop stays in force until it is reopened: a new command is refused before it starts.
    EXPECT_EQ(as_text(run(RunCommandAction{"echo late"})),
              "run_command: echo late | Execution error: Kivo is quitting | failed");
}

TEST_F(BackgroundExecutor, CheckUrlLooksAtTheLastStatus) {
    // A path without a branch here sends nothing itself, and the cases for "/missing" expect a
    // 404.
    auto server = test::LoopbackServer::start([](const test::ReceivedRequest& r, test::ResponseWriter& w) {
        if (r.path == "/ok") w.send(200, "fine");
        if (r.path == "/moved") w.send(302, "", {{"Location", "/ok"}});
        // Points to itself, so following it only ends when the client gives up, which must come
        // out as a request error.
        if (r.path == "/loop") w.send(302, "", {{"Location", "/loop"}});
        // A redirect must not lead away from the web: the case expects a request error, even
        // though it names 302 as the status it wants.
        if (r.path == "/elsewhere") w.send(302, "", {{"Location", "file:///etc/passwd"}});
    });
    ASSERT_TRUE(server);
    const std::string base = (*server)->base_url();
    struct Case {
        std::string url;
        std::uint16_t expect;
        std::string output;  // a failure only by its beginning
        bool success;
    };
    const Case cases[] = {
        {base + "/ok", 200, "HTTP 200 (expected)", true},
        {base + "/missing", 200, "HTTP 404 (unexpected)", false},
        {base + "/missing", 404, "HTTP 404 (expected)", true},
        {base + "/moved", 200, "HTTP 200 (expected)", true},
        {"HTTP" + base.substr(4) + "/ok", 200, "HTTP 200 (expected)", true},
        {base + "/loop", 200, "Request error: ", false},
        {base + "/elsewhere", 302, "Request error: ", false},
        {"not a url", 200, "Request error: ", false},
        {"file:///etc/passwd", 200, "Request error: ", false},
        {"127.0.0.1:" + std::to_string((*server)->port()) + "/ok", 200, "Request error: ", false},
        {"http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/", 200,
         "Request error: ", false},
    };
    for (const auto& c : cases) {
        auto r = run(CheckUrlAction{c.url, c.expect});
        EXPECT_EQ(r.action, "check_url: " + c.url);
        // An expected text that ends in ": " is only a beginning. The length check then makes sure
        // that a reason follows it.
        if (c.output.ends_with(": ")) {
            EXPECT_EQ(r.output.rfind(c.output, 0), 0u) << c.url << ": " << r.output;
            EXPECT_GT(r.output.size(), c.output.size()) << c.url;
        } else {
            EXPECT_EQ(r.output, c.output) << c.url;
        }
        EXPECT_EQ(r.success, c.success) << c.url;
    }
}

TEST_F(BackgroundExecutor, GitStatusInAndOutsideARepository) {
    const fs::path repo = home() / "repo";
    fs::create_directories(repo);
    ProcessSpec init;
    init.program = "git";
    // Naming the branch keeps the expected "main" independent of the git settings of the machine.
    init.args = {"init", "-q", "-b", "main", repo.string()};
    auto made = run_and_capture(init);
    // The message takes git's own error output if it ran, or else the reason why it could not be
    // started.
    ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
    std::ofstream(repo / "new.txt") << "x";
    fs::create_directories(home() / "plain");

    auto in_repo = run(GitStatusAction{"~/repo"});
    EXPECT_EQ(in_repo.action, "git_status: ~/repo");
    EXPECT_EQ(in_repo.output, "## No commits yet on main\n?? new.txt\n");
    EXPECT_TRUE(in_repo.success);

    // Keeps git from searching upwards into the home folder and beyond, so a repository around the
    // temporary folder cannot change the outcome.
    test::ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", home().string());
    EXPECT_EQ(as_text(run(GitStatusAction{"~/plain"})),
              "git_status: ~/plain | Clean working directory | failed");
    // The process cannot start in a folder that does not exist, so git never gets to report
    // anything itself.
    auto missing = run(GitStatusAction{"~/missing"});
    EXPECT_EQ(missing.output.rfind("Git error: ", 0), 0u) << missing.output;
    EXPECT_FALSE(missing.success);
}

TEST_F(BackgroundExecutor, AskAiTalksToTheModelServer) {
    test::FakeModelScenario scenario;
    test::FakeReply no_message;
    // Valid JSON without a message. Together with wrong_type, whose content is a number, it covers
    // both ways to "(no response)".
    no_message.json = Json{{"model", "gemma4"}, {"done", true}};
    test::FakeReply not_json;
    not_json.body = "{not json";
    test::FakeReply wrong_type;
    wrong_type.json = Json{{"message", {{"content", 5}}}};
    // The replies are used up in this order, one for each run below, so a run added or moved in
    // between shifts all later expectations.
    scenario.replies["chat"] = {test::FakeReply::text("hello there"),
                                test::FakeReply::failure(404, "no model"),
                                no_message,
                                not_json,
                                wrong_type,
                                test::FakeReply::failure(599, "odd"),
                                test::FakeReply::text(std::string(5000, 'z'))};
    auto server = test::FakeModelServer::start(scenario);
    ASSERT_TRUE(server);
    env_.model_chat_url = (*server)->base_url() + "/api/chat";

    const std::string prompt = std::string(100, 'p');
    // The label shows 80 of the 100 letters, while the request body checked below carries the
    // prompt whole.
    EXPECT_EQ(as_text(run(AskAiAction{prompt})), "ask_ai: " + std::string(80, 'p') + " | hello there | ok");
    auto requests = (*server)->requests("/api/chat");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(requests[0].body, R"({"model":"gemma4","messages":[{"role":"user","content":")" + prompt +
                                    R"("}],"stream":false,"options":{"num_ctx":4096,"num_predict":512}})");

    EXPECT_EQ(as_text(run(AskAiAction{"q"})), "ask_ai: q | Ollama returned 404 Not Found | failed");
    EXPECT_EQ(as_text(run(AskAiAction{"q"})), "ask_ai: q | (no response) | ok");
    auto parse = run(AskAiAction{"q"});
    EXPECT_EQ(parse.output.rfind("Parse error: ", 0), 0u) << parse.output;
    EXPECT_FALSE(parse.success);
    EXPECT_EQ(as_text(run(AskAiAction{"q"})), "ask_ai: q | (no response) | ok");
    // 599 has no standard reason phrase, so the text says so in place of one.
    EXPECT_EQ(as_text(run(AskAiAction{"q"})),
              "ask_ai: q | Ollama returned 599 <unknown status code> | failed");
    EXPECT_EQ(run(AskAiAction{"q"}).output, std::string(4096, 'z') + "... (truncated)");

    // The label is cut at a character boundary, without a marker.
    EXPECT_EQ(run(AskAiAction{std::string(79, 'p') + "\xC3\xA9" + "x"}).action,
              "ask_ai: " + std::string(79, 'p'));
}

TEST_F(BackgroundExecutor, AskAiWithoutAServerOrPastItsLimit) {
    // Nothing listens on this port, so the connection is refused and no response head arrives.
    env_.model_chat_url = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/api/chat";
    auto refused = run(AskAiAction{"q"});
    EXPECT_EQ(refused.output.rfind("Ollama request error: ", 0), 0u) << refused.output;
    EXPECT_FALSE(refused.success);

    test::FakeModelScenario scenario;
    test::FakeReply hang;
    // The server takes the request and does not answer, so only the time limit can end the call.
    hang.hang = true;
    scenario.replies["chat"] = {hang};
    auto server = test::FakeModelServer::start(scenario);
    ASSERT_TRUE(server);
    env_.model_chat_url = (*server)->base_url() + "/api/chat";
    // Short, so that the test does not sit out the usual limit. No head has arrived by then, so
    // the error is a request error, not a parse error.
    env_.model_limit = 300ms;
    auto late = run(AskAiAction{"q"});
    EXPECT_EQ(late.output.rfind("Ollama request error: ", 0), 0u) << late.output;
}

TEST_F(BackgroundExecutor, CustomIsOnlyReported) {
    // The expected text has the keys sorted, although b is given first.
    EXPECT_EQ(as_text(run(CustomAction{"notify", json_object({{"b", 1}, {"a", "x"}})})),
              R"(custom: notify | Custom tool 'notify' with args: {"a":"x","b":1} | ok)");
    // Arguments may be null; they are then written as the word null, not left out.
    EXPECT_EQ(as_text(run(CustomAction{"t", nullptr})), "custom: t | Custom tool 't' with args: null | ok");
}

}  // namespace
}  // namespace kivo

/*
 * Runs the training commands against a temporary home in which small shell scripts stand in for
 * python3, curl and which. The fixture points the child PATH at the folder of these scripts, so
 * each test decides which programs exist, what they print and how they exit. Data files are filled
 * with a chosen number of lines, and log files get exact modification times. Replies are compared
 * as whole JSON texts or by field, errors by their text.
 */
#include "stores/training_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "stores/store_files.h"
#include "stores/store_test_support.h"

namespace kivo::stores {
namespace {

using namespace std::chrono;

// Adds a program folder and a training data folder to the temporary home. A test that needs real
// programs has to extend PATH itself.
class TrainingCommandsTest : public test::StoreHomeTest {
  protected:
    void SetUp() override {
        StoreHomeTest::SetUp();
        bin_ = home_ / "bin";
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(data() / "training_data");
        // Only the stand-ins are found, so the machine's own programs never answer.
        env_.child_env["PATH"] = bin_.string();
    }
    // The execute permission is needed for the script to be started by name through PATH.
    void program(const std::string& name, const std::string& body) {
        write(bin_ / name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(bin_ / name, std::filesystem::perms::owner_all);
    }
    // The commands only count lines, so an empty object per line is enough. Each call replaces the
    // file, so the count is exact and does not add up over calls.
    void lines(const std::string& file, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "{}\n";
        write(data() / "training_data" / file, text);
    }
    // Sets access and modification time to the same value, split into whole seconds and the
    // nanoseconds left over, so that two logs can differ by less than a second.
    static void set_mtime(const std::filesystem::path& path, SysNanos t) {
        auto since = t.time_since_epoch();
        auto secs = duration_cast<seconds>(since);
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = secs.count();
        times[0].tv_nsec = times[1].tv_nsec = (since - secs).count();
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::filesystem::path bin_;
};

using TrainingLineCount = test::StoreHomeTest;

// Text after the last line feed counts as one more line, and a carriage return before a line feed
// adds none. A file that is not valid UTF-8, a missing file and a folder all count as 0.
TEST_F(TrainingLineCount, EveryLineFeedEndsALine) {
    auto dir = home_;
    struct Case {
        const char* bytes;
        std::size_t lines;
    };
    for (auto c : {Case{"", 0}, Case{"a", 1}, Case{"a\n", 1}, Case{"a\r\n", 1}, Case{"\n\n", 2},
                   Case{"a\nb", 2}, Case{"a\n\r\n", 2}, Case{"\xff\n\n\n", 0}}) {
        write(dir / "f", c.bytes);
        EXPECT_EQ(count_file_lines(dir / "f"), c.lines) << c.bytes;
    }
    EXPECT_EQ(count_file_lines(dir / "missing"), 0u);
    EXPECT_EQ(count_file_lines(dir), 0u);
}

// Compares whole replies, so a renamed, missing or additional key fails too.
TEST_F(TrainingCommandsTest, CheckReportsProbesAndThresholds) {
    struct Case {
        const char* name;
        std::optional<std::string> python;  // body of the python3 stand-in; none: missing
        std::optional<std::string> curl;
        int examples, preferences;
        const char* reply;
    };
    // The counts sit on both sides of the limits: 30 and 10 are enough, 29 and 9 are not. The
    // padded 200 shows that blanks are trimmed, and the last case that curl's exit status is
    // ignored.
    const Case cases[] = {
        {"nothing installed", std::nullopt, std::nullopt, 3, 0,
         R"({"dpoReady":false,"exampleCount":3,"minExamples":30,"mlxAvailable":false,"ollamaRunning":false,"preferenceCount":0,"ready":false,"trainingModes":{"dpo":false,"sft":false}})"},
        {"all ready", "exit 0", "printf ' 200\\n'", 30, 10,
         R"({"dpoReady":true,"exampleCount":30,"minExamples":30,"mlxAvailable":true,"ollamaRunning":true,"preferenceCount":10,"ready":true,"trainingModes":{"dpo":true,"sft":true}})"},
        {"one example short", "exit 0", "printf 200", 29, 9,
         R"({"dpoReady":false,"exampleCount":29,"minExamples":30,"mlxAvailable":true,"ollamaRunning":true,"preferenceCount":9,"ready":false,"trainingModes":{"dpo":false,"sft":false}})"},
        {"import fails, server answers 404", "exit 1", "printf 404", 40, 0,
         R"({"dpoReady":false,"exampleCount":40,"minExamples":30,"mlxAvailable":false,"ollamaRunning":false,"preferenceCount":0,"ready":false,"trainingModes":{"dpo":false,"sft":true}})"},
        {"curl prints 200 but fails", "exit 0", "printf 200; exit 7", 30, 0,
         R"({"dpoReady":false,"exampleCount":30,"minExamples":30,"mlxAvailable":true,"ollamaRunning":true,"preferenceCount":0,"ready":true,"trainingModes":{"dpo":false,"sft":true}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bin_ / "python3");
        std::filesystem::remove(bin_ / "curl");
        if (c.python) program("python3", *c.python);
        if (c.curl) program("curl", *c.curl);
        lines("interactions.jsonl", c.examples);
        lines("preferences.jsonl", c.preferences);
        EXPECT_EQ(training_check(env_).value().dump(), c.reply);
    }
}

TEST_F(TrainingCommandsTest, ProbesGetTheirArgumentsAndAreStoppedAtTheirLimit) {
    program("curl", "printf '%s|' \"$@\" > " + (home_ / "curl.args").string() + "; printf 200");
    program("python3", "printf '%s|' \"$@\" > " + (home_ / "python.args").string() + "; exit 0");
    auto reply = training_check(env_).value();
    EXPECT_EQ(reply["mlxAvailable"], true);
    EXPECT_EQ(reply["ollamaRunning"], true);
    EXPECT_EQ(read(home_ / "python.args"), "-c|import mlx_lm|");
    EXPECT_EQ(read(home_ / "curl.args"), "-s|-o|/dev/null|-w|%{http_code}|http://localhost:11434/api/tags|");

    // A probe that would succeed only after 30 s: stopped at its limit it counts as failed, however
    // far it got. Its own child keeps the output pipe open: only killing the whole group ends it.
    program("python3", "/bin/sleep 30; exit 0");
    env_.python_probe_limit = 200ms;
    EXPECT_EQ(training_check(env_).value()["mlxAvailable"], false);
}

// Removes one obstacle at a time, so each expected error belongs to the next gate. The first call
// finds no which program at all, the second one that reports failure; both give the same answer.
TEST_F(TrainingCommandsTest, StartChecksItsGatesInOrder) {
    EXPECT_EQ(training_start(env_).error(), "MLX not installed. Run: pip3 install mlx-lm");
    program("which", "exit 1");
    EXPECT_EQ(training_start(env_).error(), "MLX not installed. Run: pip3 install mlx-lm");
    program("which", "echo /usr/bin/mlx_lm.lora");
    EXPECT_EQ(training_start(env_).error(),
              "Need at least 30 training examples, have 0. Keep chatting with Kivo to generate more data.");
    lines("interactions.jsonl", 29);
    EXPECT_EQ(training_start(env_).error(),
              "Need at least 30 training examples, have 29. Keep chatting with Kivo to generate more data.");
    lines("interactions.jsonl", 30);
    // Points the search at a folder without a script; left empty, it would use the folder the test
    // runs in.
    env_.working_dir = home_ / "cwd";
    EXPECT_EQ(training_start(env_).error(), "auto_train.sh not found. Copy it to ~/.kivo/auto_train.sh");
    write(data() / "auto_train.sh", "");
    EXPECT_EQ(training_start(env_).error().rfind("Failed to start training: ", 0), 0u)
        << "bash is not on PATH";
}

// Each case leaves scripts in several places and expects one path to run.
TEST_F(TrainingCommandsTest, StartRunsTheFirstScriptFoundDetached) {
    program("which", "exit 0");
    lines("interactions.jsonl", 31);
    env_.child_env["PATH"] = bin_.string() + ":/usr/bin:/bin";
    env_.working_dir = home_ / "cwd";
    auto marker = home_ / "ran";
    // The script appends its own path to the marker, which tells both which copy ran and that it
    // ran once.
    auto script = [&](const std::filesystem::path& path) {
        write(path, "echo \"$0\" >> " + marker.string() + "\n");
    };
    struct Case {
        std::vector<std::filesystem::path> present;
        std::filesystem::path chosen;
    };
    // Together the cases fix the order: the data folder beats the working folder, the first Code
    // folder beats the second and the data folder, and the second Code folder beats the data
    // folder.
    const Case cases[] = {
        {{home_ / "cwd/agent/auto_train.sh"}, home_ / "cwd/agent/auto_train.sh"},
        {{data() / "auto_train.sh", home_ / "cwd/agent/auto_train.sh"}, data() / "auto_train.sh"},
        {{home_ / "Code/kivo/agent/auto_train.sh", home_ / "Code/ormel/agent/auto_train.sh",
          data() / "auto_train.sh"},
         home_ / "Code/kivo/agent/auto_train.sh"},
        {{home_ / "Code/ormel/agent/auto_train.sh", data() / "auto_train.sh"},
         home_ / "Code/ormel/agent/auto_train.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.string());
        // Scripts and marker of the case before must go, or a copy with a higher rank would be
        // chosen again and an old marker would end the wait early.
        for (auto dir : {home_ / "Code", home_ / "cwd"}) std::filesystem::remove_all(dir);
        std::filesystem::remove(data() / "auto_train.sh");
        std::filesystem::remove(marker);
        for (const auto& p : c.present) script(p);
        CapturedLog log;
        auto reply = training_start(env_);
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(reply->at("exampleCount"), 31);
        EXPECT_EQ(reply->at("started"), true);
        EXPECT_EQ(log.out_lines(),
                  std::vector<std::string>{format_text("[Kivo] Training started (pid {}), 31 examples",
                                                       reply->at("pid").get<int>())});
        // The script runs detached: wait for what it writes (the limit only ends a failed test).
        const auto give_up = steady_clock::now() + 60s;
        while (read(marker).empty() && steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(read(marker), c.chosen.string() + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(data() / "training_logs"));
}

// Starts without a log folder, then adds files step by step.
TEST_F(TrainingCommandsTest, StatusFollowsTheNewestLog) {
    auto logs = data() / "training_logs";
    EXPECT_EQ(training_status(env_).value().dump(),
              R"({"adapterCount":0,"lastTrained":"never","logTail":"No training logs found."})");
    // Neither name ends in .log in lower case, so the answer stays as if there were no log.
    write(logs / "notes.txt", "x\n");
    write(logs / "run.LOG", "x\n");
    EXPECT_EQ(training_status(env_).value()["lastTrained"], "never");

    std::string long_log;
    // The carriage returns must not show up in the tail.
    for (int i = 1; i <= 25; ++i) long_log += "line " + std::to_string(i) + "\r\n";
    write(logs / "old.log", "old\n");
    write(logs / "new.log", long_log);
    auto base = SysNanos(sys_days(2026y / 3 / 1)) + 9h + 15min + 2s;
    set_mtime(logs / "old.log", base);
    // Both logs fall within the same second, so the right choice depends on the nanoseconds.
    set_mtime(logs / "new.log", base + 123456789ns);
    std::filesystem::create_directories(data() / "adapters" / "a");
    std::filesystem::create_directories(data() / "adapters" / "b");
    // A plain file counts as an adapter entry just like the two folders, which makes 3.
    write(data() / "adapters" / "c.bin", "");
    auto status = training_status(env_).value();
    EXPECT_EQ(status["adapterCount"], 3);
    EXPECT_EQ(status["lastTrained"], "2026-03-01T09:15:02.123456789+00:00");
    std::string expected_tail;
    for (int i = 6; i <= 25; ++i) expected_tail += (i > 6 ? "\n" : "") + ("line " + std::to_string(i));
    EXPECT_EQ(status["logTail"], expected_tail);

    struct Case {
        const char* bytes;
        const char* tail;
    };
    for (auto c :
         {Case{"a\nb\nc", "a\nb\nc"}, Case{"a\nb\n", "a\nb"}, Case{"", ""}, Case{"bad \xff\n", ""}}) {
        // The bare name .log is accepted, and one second more makes it the newest. Its last
        // content is not valid UTF-8 and gives an empty tail, yet the time is still reported,
        // without a fraction for a whole second.
        write(logs / ".log", c.bytes);
        set_mtime(logs / ".log", base + 1s);
        status = training_status(env_).value();
        EXPECT_EQ(status["logTail"], c.tail);
        EXPECT_EQ(status["lastTrained"], "2026-03-01T09:15:03+00:00");
    }
}

TEST_F(TrainingCommandsTest, EveryCommandNeedsAHome) {
    EXPECT_EQ(training_check(no_home_).error(), "No home dir");
    EXPECT_EQ(training_start(no_home_).error(), "No home dir");
    EXPECT_EQ(training_status(no_home_).error(), "No home dir");
}

}  // namespace
}  // namespace kivo::stores

#include "common/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/run_shell.h"
#include "support/temp_home.h"
#include "support/test_program.h"
#include "support/wait.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ProcessSpec sh(std::string script) {
    return ProcessSpec{"sh", {"-c", std::move(script)}, {}, {}, false};
}

// "R", "S", "Z" ... from /proc/<pid>/stat, or "" when the process is gone.
std::string proc_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    auto close_paren = line.rfind(')');
    return line.substr(close_paren + 2, 1);
}

// True once the process no longer exists (a zombie still exists: nobody reaped it).
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (proc_state(pid).empty()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Dead: gone, or a zombie waiting for its reaper (init for an orphaned grandchild).
bool dead_within(pid_t pid, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        auto state = proc_state(pid);
        if (state.empty() || state == "Z") return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool reaped(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// A deadline that a started shell reaches its first output within, even on a loaded machine; the
// tests that use it wait it out once.
constexpr auto kStartAllowance = 5s;

class ProcessTest : public ::testing::Test {
  protected:
    fs::path write_script(const char* name, const std::string& body, fs::perms perms) {
        auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, perms);
        return path;
    }
    test::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(ProcessTest, DrainsBothStreamsBeyondThePipeSizeAndReaps) {
    // stderr is filled first: reading stdout alone would block both sides.
    auto r = run_and_capture(sh("head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; sleep 0.05"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->err.size(), 300000u);
    EXPECT_EQ(r->out.size(), 200000u);
    EXPECT_EQ(r->status.code, 0);
    EXPECT_FALSE(r->timed_out || r->out_truncated || r->err_truncated);
    EXPECT_TRUE(reaped(r->pid));
}

TEST_F(ProcessTest, OutputToAFileIsAppendedWithBothStreams) {
    ProcessSpec spec = sh("echo out; echo err >&2");
    spec.output_file = dir_ / "out.log";
    std::ofstream(spec.output_file) << "before\n";
    auto child = Child::spawn(spec, Stdio::null, Stdio::file, Stdio::file);
    ASSERT_TRUE(child) << child.error();
    ASSERT_TRUE(child->wait());
    std::ifstream in(spec.output_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "before\nout\nerr\n");
    EXPECT_EQ(Child::spawn(sh("true"), Stdio::null, Stdio::file).error(), "no output file given");
}

TEST_F(ProcessTest, ExitCodesSignalsAndWorkingFolder) {
    auto exit3 = run_and_capture(sh("echo out; echo err >&2; exit 3"));
    ASSERT_TRUE(exit3.ok());
    EXPECT_EQ(exit3->status.code, 3);
    EXPECT_FALSE(exit3->status.signal);
    EXPECT_EQ(exit3->out, "out\n");
    EXPECT_EQ(exit3->err, "err\n");

    auto killed = run_and_capture(sh("kill -KILL $$"));
    ASSERT_TRUE(killed.ok());
    EXPECT_FALSE(killed->status.code);
    EXPECT_EQ(killed->status.signal, SIGKILL);

    ProcessSpec pwd{"pwd", {}, dir_, {}, false};
    auto in_dir = run_and_capture(pwd);
    ASSERT_TRUE(in_dir.ok());
    EXPECT_EQ(in_dir->out, dir_.string() + "\n");
}

TEST_F(ProcessTest, SignalDispositionAndMaskAreDefaultInTheChild) {
    ignore_sigpipe();
    // With SIGPIPE inherited as ignored, yes would complain about a broken pipe instead of dying quietly.
    auto piped = run_and_capture(sh("yes | head -n 1 >/dev/null"));
    ASSERT_TRUE(piped.ok());
    EXPECT_EQ(piped->err, "");

    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);
    auto blocked = run_and_capture(sh("kill -TERM $$; echo survived"));
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(blocked.ok());
    EXPECT_EQ(blocked->status.signal, SIGTERM);
    EXPECT_EQ(blocked->out, "");
}

std::set<std::string> pipe_links(pid_t pid, std::set<int>* fds) {
    std::set<std::string> links;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        auto target = fs::read_symlink(entry.path(), ec).string();
        if (fds) fds->insert(std::stoi(entry.path().filename().string()));
        if (target.starts_with("pipe:")) links.insert(target);
    }
    return links;
}

TEST_F(ProcessTest, ChildrenInheritNoOtherDescriptors) {
    auto first = Child::spawn(ProcessSpec{"cat", {}, {}, {}, false}, Stdio::pipe, Stdio::pipe, Stdio::pipe);
    auto second = Child::spawn(ProcessSpec{"cat", {}, {}, {}, false}, Stdio::pipe, Stdio::pipe, Stdio::pipe);
    ASSERT_TRUE(first.ok() && second.ok());
    // An answer means each has started up (the loader briefly holds descriptors of its own).
    for (auto* child : {&*first, &*second}) {
        ASSERT_TRUE(child->write_stdin("ping\n").ok());
        EXPECT_EQ(child->read_stdout_line(Clock::now() + 2s)->line, "ping\n");
    }
    std::set<int> first_fds, second_fds;
    auto first_pipes = pipe_links(first->pid(), &first_fds);
    auto second_pipes = pipe_links(second->pid(), &second_fds);
    EXPECT_EQ(first_fds, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(second_fds, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(first_pipes.size(), 3u);
    EXPECT_EQ(second_pipes.size(), 3u);
    for (const auto& link : first_pipes) EXPECT_FALSE(second_pipes.count(link)) << link;
    for (auto* child : {&*first, &*second}) {
        child->close_stdin();
        auto status = child->wait();
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status->code, 0);
    }
}

TEST_F(ProcessTest, InteractiveLinesWithDeadline) {
    auto cat = Child::spawn(ProcessSpec{"cat", {}, {}, {}, false}, Stdio::pipe, Stdio::pipe, Stdio::null);
    ASSERT_TRUE(cat.ok()) << cat.error();
    ASSERT_TRUE(cat->write_stdin("{\"id\":1}\n{\"id\":").ok());
    auto line = cat->read_stdout_line(Clock::now() + test::kEventWait);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line->status, Child::ReadStatus::line);
    EXPECT_EQ(line->line, "{\"id\":1}\n");

    // Half a line is not a line: the read waits until its deadline.
    auto pending = cat->read_stdout_line(Clock::now() + 200ms);
    ASSERT_TRUE(pending.ok());
    EXPECT_EQ(pending->status, Child::ReadStatus::timed_out);

    std::string long_line(20000, 'x');
    ASSERT_TRUE(cat->write_stdin("2}\n" + long_line).ok());
    cat->close_stdin();
    std::vector<std::string> lines;
    for (;;) {
        auto next = cat->read_stdout_line(Clock::now() + test::kEventWait);
        ASSERT_TRUE(next.ok());
        ASSERT_NE(next->status, Child::ReadStatus::timed_out);
        if (next->status == Child::ReadStatus::eof) break;
        lines.push_back(next->line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"{\"id\":2}\n", long_line}));
    auto status = cat->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(cat->write_stdin("late").error(), "stdin is not piped");
}

// A child whose standard output the test reads, killed with its group when the test leaves.
class ProcessLineTest : public ProcessTest {
  protected:
    Child& start(std::string script) {
        auto started = test::TestProgram::start({.program = "sh",
                                                 .args = {"-c", std::move(script)},
                                                 .read_stdout = true,
                                                 .log = dir_ / "child.log"});
        if (!started) throw std::runtime_error("sh did not start: " + started.error());
        program_.emplace(std::move(*started));
        return program_->child();
    }
    std::optional<test::TestProgram> program_;
};

std::string outcome(const Result<Child::LineRead>& r) {
    if (!r) return "error: " + r.error();
    switch (r->status) {
        case Child::ReadStatus::line:
            return "line";
        case Child::ReadStatus::eof:
            return "eof";
        case Child::ReadStatus::timed_out:
            return "timed out";
    }
    return "";
}

TEST_F(ProcessLineTest, ReadyOutputDoesNotHoldOffTheDeadline) {
    // A child that never stops writing: poll never times out, yet the read ends, at the deadline
    // or at the default cap, whichever comes first.
    auto zeros = start("exec cat /dev/zero").read_stdout_line(Clock::now() + 100ms);
    EXPECT_TRUE(outcome(zeros) == "timed out" || outcome(zeros) == "error: line longer than 16777216 bytes")
        << outcome(zeros);

    // 1 MiB, the last byte a '\n', all of it waiting in a pipe made large enough, the child ended:
    // a read whose deadline has passed reads nothing, though all of it is ready.
    program_.reset();
    Child& child = start(
        "exec perl -e 'fcntl(STDOUT, 1031, 1048576) or die \"F_SETPIPE_SZ: $!\"; print \"a\" x 1048575, "
        "\"\\n\"'");
    auto ended = child.wait();
    ASSERT_TRUE(ended.ok() && ended->success()) << program_->log_text();
    auto late = child.read_stdout_line(Clock::now() - 1s, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(outcome(late), "timed out");
    auto whole = child.read_stdout_line();
    ASSERT_EQ(outcome(whole), "line");
    EXPECT_EQ(whole->line, std::string(1048575, 'a') + "\n");
    EXPECT_EQ(outcome(child.read_stdout_line()), "eof");
}

TEST_F(ProcessLineTest, PastTheDeadlineOnlyLinesAlreadyReadAreHandedOut) {
    // A caller looping on one deadline over a child that floods its output: once the deadline
    // has passed it gets the lines already read and then the time-out, never another read. All of
    // the flood (512 KiB of lines) waits in a pipe made large enough, so more is always ready.
    Child& child = start(
        "exec perl -e 'fcntl(STDOUT, 1031, 1048576) or die \"F_SETPIPE_SZ: $!\"; print \"y\\n\" x 262144'");
    auto ended = child.wait();
    ASSERT_TRUE(ended.ok() && ended->success()) << program_->log_text();
    auto first = child.read_stdout_line();
    ASSERT_EQ(outcome(first), "line");
    EXPECT_EQ(first->line, "y\n");
    const auto passed = Clock::now() - 1s;
    std::size_t buffered = 0;
    Result<Child::LineRead> read = err("not read");
    for (int i = 0; i < 262144 && outcome(read = child.read_stdout_line(passed)) == "line"; ++i) {
        EXPECT_EQ(read->line, "y\n");
        ++buffered;
    }
    EXPECT_EQ(outcome(read), "timed out");
    EXPECT_LT(buffered, 65536u / 2) << "lines beyond the first read's bytes were read";
    // Nothing was lost: a read without a deadline goes on where the buffer ended.
    auto next = child.read_stdout_line();
    ASSERT_EQ(outcome(next), "line");
    EXPECT_EQ(next->line, "y\n");
}

TEST_F(ProcessLineTest, LongLinesAndTheLineCap) {
    // A 5 MiB line reaches the reader in pieces of at most a pipe's size.
    Child& child = start("head -c 5242880 /dev/zero | tr '\\0' x; echo; echo end");
    auto long_line = child.read_stdout_line(Clock::now() + 10s);
    ASSERT_EQ(outcome(long_line), "line");
    EXPECT_EQ(long_line->line.size(), 5242881u);
    EXPECT_EQ(long_line->line.find_first_not_of('x'), 5242880u);
    EXPECT_EQ(child.read_stdout_line(Clock::now() + 10s)->line, "end\n");
    EXPECT_EQ(outcome(child.read_stdout_line(Clock::now() + 10s)), "eof");

    // With a cap of 1 MiB: a line of exactly the cap is read, one byte more is refused, with or
    // without its '\n', and the refusal stays.
    const std::size_t cap = 1 << 20;
    program_.reset();
    Child& capped = start("head -c 1048576 /dev/zero | tr '\\0' a; echo; head -c 1048577 /dev/zero; echo");
    auto at_cap = capped.read_stdout_line(Clock::now() + 10s, cap);
    ASSERT_EQ(outcome(at_cap), "line");
    EXPECT_EQ(at_cap->line, std::string(cap, 'a') + "\n");
    EXPECT_EQ(outcome(capped.read_stdout_line(Clock::now() + 10s, cap)),
              "error: line longer than 1048576 bytes");
    EXPECT_EQ(outcome(capped.read_stdout_line(Clock::now() + 10s, cap)),
              "error: line longer than 1048576 bytes");

    program_.reset();
    Child& unended = start("head -c 1048577 /dev/zero");
    EXPECT_EQ(outcome(unended.read_stdout_line(Clock::now() + 10s, cap)),
              "error: line longer than 1048576 bytes");
}

TEST_F(ProcessTest, KillFromAnotherThreadEndsABlockedRead) {
    auto child = Child::spawn(sh("exec sleep 5"), Stdio::pipe, Stdio::pipe, Stdio::null);
    ASSERT_TRUE(child.ok());
    Result<Child::LineRead> read = err("not read");
    std::thread reader([&] { read = child->read_stdout_line(); });
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(child->kill().ok());
    auto status = child->wait();
    reader.join();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal, SIGKILL);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->status, Child::ReadStatus::eof);
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ProcessTest, WriteToAChildThatStoppedReadingFails) {
    // The child says when its input is closed, so the write comes after that, however slow the start.
    auto child =
        Child::spawn(sh("exec 0<&-; echo closed; exec sleep 5"), Stdio::pipe, Stdio::pipe, Stdio::null);
    ASSERT_TRUE(child.ok());
    auto said = child->read_stdout_line(Clock::now() + test::kEventWait);
    ASSERT_TRUE(said.ok());
    ASSERT_EQ(said->line, "closed\n");
    EXPECT_EQ(child->write_stdin("data").error(), "Broken pipe");
    ASSERT_TRUE(child->kill().ok());
    EXPECT_EQ(child->wait()->signal, SIGKILL);
}

TEST_F(ProcessTest, PipedStdinReachesTheChild) {
    // Larger than a pipe: the child's output has to be read while its input is written.
    std::string data;
    for (int i = 0; data.size() < 300000; ++i) data += std::to_string(i) + "\n";
    CaptureOptions options;
    options.stdin_data = data;
    auto r = run_and_capture(ProcessSpec{"cat", {}, {}, {}, false}, options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, data);

    options.stdin_data = "";
    auto empty = run_and_capture(ProcessSpec{"cat", {}, {}, {}, false}, options);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->out, "");

    // Without piped data stdin is /dev/null: a read ends at once.
    auto null_stdin = run_and_capture(sh("cat; echo end"));
    ASSERT_TRUE(null_stdin.ok());
    EXPECT_EQ(null_stdin->out, "end\n");

    // A child that ignores its input does not make the run fail.
    options.stdin_data = std::string(300000, 'x');
    auto ignored = run_and_capture(sh("exec 0<&-; echo done"), options);
    ASSERT_TRUE(ignored.ok()) << ignored.error();
    EXPECT_EQ(ignored->out, "done\n");
}

TEST_F(ProcessTest, EnvironmentOverlayAndPathLookup) {
    write_script("kivo-tool", "echo \"found $KIVO_X ${HOME-unset}\"", fs::perms::owner_all);
    write_script("kivo-noexec", "echo no", fs::perms::owner_read | fs::perms::owner_write);

    ProcessSpec tool{
        "kivo-tool", {}, {}, {{"PATH", dir_.string()}, {"KIVO_X", "x y"}, {"HOME", std::nullopt}}, false};
    auto found = run_and_capture(tool);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->out, "found x y unset\n");

    // The parent's PATH does not hold the folder.
    tool.env.erase("PATH");
    EXPECT_EQ(run_and_capture(tool).error(), "No such file or directory");

    ProcessSpec noexec{"kivo-noexec", {}, {}, {{"PATH", dir_.string()}}, false};
    EXPECT_EQ(run_and_capture(noexec).error(), "Permission denied");

    // An empty PATH entry is the child's working folder.
    ProcessSpec relative{"kivo-tool", {}, dir_, {{"PATH", "/nonexistent:"}}, false};
    auto in_cwd = run_and_capture(relative);
    ASSERT_TRUE(in_cwd.ok()) << in_cwd.error();
    EXPECT_EQ(in_cwd->out.substr(0, 5), "found");
}

TEST_F(ProcessTest, StartFailuresCarryTheSystemText) {
    struct Case {
        ProcessSpec spec;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"kivo-no-such-program", {}, {}, {}, false}, "No such file or directory"},
        {{"/nonexistent/program", {}, {}, {}, false}, "No such file or directory"},
        {{"/tmp", {}, {}, {}, false}, "Permission denied"},
        {{"sh", {}, "/nonexistent-folder", {}, false}, "No such file or directory"},
        {{"", {}, {}, {}, false}, "program name is empty"},
        {{"echo", {"ok", std::string("a\0b", 3)}, {}, {}, false}, "argument 2 contains a NUL byte"},
        {{std::string("ec\0ho", 5), {}, {}, {}, false}, "program name contains a NUL byte"},
        {{"echo", {}, {}, {{"KIVO_V", std::string("a\0b", 3)}}, false},
         "environment variable KIVO_V contains a NUL byte"},
        {{"echo", {}, {}, {{"A=B", "c"}}, false}, "invalid environment variable name: A=B"},
        {{"echo", {}, std::string("/tmp\0x", 6), {}, false}, "working folder contains a NUL byte"},
    };
    for (const auto& c : cases) {
        auto r = run_and_capture(c.spec);
        ASSERT_FALSE(r.ok()) << c.spec.program;
        EXPECT_EQ(r.error(), c.error) << c.spec.program;
    }
}

TEST_F(ProcessTest, OutputCapKeepsTheStartAndDrainsTheRest) {
    CaptureOptions options;
    options.max_bytes = 1000;
    auto r = run_and_capture(sh("head -c 200000 /dev/zero | tr '\\0' a; echo short >&2"), options);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, std::string(1000, 'a'));
    EXPECT_TRUE(r->out_truncated);
    EXPECT_EQ(r->err, "short\n");
    EXPECT_FALSE(r->err_truncated);
    EXPECT_EQ(r->status.code, 0);
}

TEST_F(ProcessTest, KillAtDeadlineReachesTheWholeGroup) {
    ProcessSpec spec = sh("sleep 100 & echo $!; wait");
    spec.own_process_group = true;
    CaptureOptions options;
    options.timeout = kStartAllowance;
    auto r = run_and_capture(spec, options);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_EQ(r->status.signal, SIGKILL);
    EXPECT_TRUE(reaped(r->pid));
    ASSERT_FALSE(r->out.empty());
    pid_t grandchild = std::stoi(r->out);
    EXPECT_TRUE(dead_within(grandchild, test::kEventWait));
}

// The program's end closes the registry for good; each of these tests stands for one program, so
// the next test finds it open again.
class ProcessEndTest : public ProcessTest {
  protected:
    void TearDown() override { reopen_process_groups(); }
};

// Runs `script` as a command whose group the program's end stops, to its end.
CaptureResult run_command(const std::string& script) {
    ProcessSpec spec = sh(script);
    spec.at_exit = AtExit::stop;
    auto r = run_and_capture(spec);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : CaptureResult{};
}

// At the program's end the recorded groups are stopped, whatever their commands started; a group
// that ignores SIGTERM is killed after the grace time.
TEST_F(ProcessEndTest, CommandGroupsAreStoppedAtExit) {
    std::vector<Child> children;
    std::vector<pid_t> processes;
    for (std::string script : {"sleep 100 & echo $!; wait", "trap '' TERM; sleep 100 & echo $!; wait"}) {
        ProcessSpec spec = sh(script);
        spec.at_exit = AtExit::stop;
        auto child = Child::spawn(spec);
        ASSERT_TRUE(child.ok()) << child.error();
        auto line = child->read_stdout_line(Clock::now() + 30s);
        ASSERT_TRUE(line.ok() && line->status == Child::ReadStatus::line);
        processes.push_back(child->pid());
        processes.push_back(std::stoi(line->line));
        children.push_back(std::move(*child));
    }
    EXPECT_EQ(stop_process_groups(200ms), 2u);
    for (auto& child : children) {
        auto status = child.wait();
        ASSERT_TRUE(status.ok());
        EXPECT_TRUE(status->signal == SIGTERM || status->signal == SIGKILL);
    }
    for (pid_t pid : processes) EXPECT_TRUE(dead_within(pid, 10s)) << pid;
    // Nothing is left to stop.
    EXPECT_EQ(stop_process_groups(200ms), 0u);
}

// A command's shell that ends before a process it started answers at once, but its zombie keeps
// the group's id until the group is empty: the group is recorded till then, and forgotten (its
// leader reaped) once that process ends, with nothing else started. The process is found however
// many others were started between the leader and it.
TEST_F(ProcessEndTest, ALeaderIsReapedOnlyOnceItsGroupIsEmpty) {
    const struct {
        const char* what;
        std::string script;
    } cases[] = {
        {"started next", "sleep 300 >/dev/null 2>&1 & echo $!"},
        {"started after a hundred others",
         "i=0; while [ $i -lt 100 ]; do (:) & i=$((i + 1)); done; wait; sleep 300 >/dev/null 2>&1 & echo $!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureResult command = run_command(c.script);
        ASSERT_EQ(command.status.code, 0);
        const pid_t member = std::stoi(command.out);
        struct KillMember {
            pid_t pid;
            ~KillMember() { ::kill(pid, SIGKILL); }
        } kill_member{member};
        EXPECT_EQ(proc_state(command.pid), "Z") << "the leader was reaped while its group runs";
        // Another group starting and ending leaves it so.
        EXPECT_EQ(run_command("true").status.code, 0);
        EXPECT_EQ(proc_state(command.pid), "Z");

        ASSERT_EQ(::kill(member, SIGKILL), 0);
        EXPECT_TRUE(gone_within(command.pid, test::kEventWait))
            << "the leader of an empty group was not reaped";
    }
    EXPECT_EQ(stop_process_groups(0ms), 0u) << "an empty group is still recorded";
}

// The end reaches every recorded group, also one whose leader ended or was reaped while it
// stopped: a process that ignores SIGTERM gets SIGKILL after the grace time. A group the program
// did not record for its end is left alone.
TEST_F(ProcessEndTest, EndingKillsWhatOutlivesSigtermInEveryGroupAndNoOther) {
    const CaptureResult finished = run_command("(trap '' TERM; exec sleep 300) >/dev/null 2>&1 & echo $!");
    const pid_t left_behind = std::stoi(finished.out);
    // A command still running: its shell dies of SIGTERM, and the thread waiting for it takes its
    // status at once; its child ignores SIGTERM.
    const fs::path started = dir_ / "started";
    std::thread running([&] {
        (void)run_command("(trap '' TERM; exec sleep 300) >/dev/null 2>&1 & echo $! > " + started.string() +
                          ".tmp && mv " + started.string() + ".tmp " + started.string() + "; exec sleep 301");
    });
    ProcessSpec unrecorded = sh("exec sleep 300");
    unrecorded.own_process_group = true;
    auto other = Child::spawn(unrecorded);
    ASSERT_TRUE(other.ok()) << other.error();
    pid_t ignoring = 0;
    for (const auto until = Clock::now() + test::kEventWait; !(std::ifstream(started) >> ignoring);) {
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(10ms);
    }
    struct Cleanup {
        std::vector<pid_t> pids;
        std::thread& thread;
        ~Cleanup() {
            for (pid_t pid : pids) ::kill(pid, SIGKILL);
            if (thread.joinable()) thread.join();
        }
    } cleanup{{left_behind, ignoring, other->pid()}, running};
    ASSERT_GT(ignoring, 0) << "the running command never started its child";

    EXPECT_EQ(stop_process_groups(200ms), 2u);
    // Once the end has returned nothing would reap it: the program a restart starts keeps what
    // this one left.
    EXPECT_EQ(proc_state(finished.pid), "") << "the leader of a stopped group was left unreaped";
    running.join();
    EXPECT_TRUE(dead_within(left_behind, test::kEventWait));
    EXPECT_TRUE(dead_within(ignoring, test::kEventWait));
    const std::string state = proc_state(other->pid());
    EXPECT_TRUE(state != "" && state != "Z") << "a group not recorded for the end was signalled: " << state;
}

TEST_F(ProcessEndTest, NothingToStopStartsOnceTheEndHasBegun) {
    EXPECT_EQ(stop_process_groups(0ms), 0u);
    for (AtExit at_exit : {AtExit::stop, AtExit::kill}) {
        ProcessSpec spec = sh("exit 0");
        spec.at_exit = at_exit;
        auto refused = Child::spawn(spec);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), kProgramEnding);
        EXPECT_EQ(run_and_capture(spec).error(), kProgramEnding);
    }
    // What the end leaves alone still starts.
    auto plain = run_and_capture(sh("echo plain"));
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain->out, "plain\n");
    // An end that did not come (a restart that failed) lets them start again.
    reopen_process_groups();
    EXPECT_EQ(run_command("echo again").out, "again\n");
}

// Stopping waits for the processes of a group to end, not for their parent to reap them: a group
// of zombies is gone. Groups to kill get SIGKILL at once, the others SIGTERM first.
TEST_F(ProcessEndTest, StoppingGroupsFollowsEachGroupsPolicy) {
    // Each says so once its trap is set. The sleep starts before the trap: a child forked after it
    // would run the shell's handler until it becomes the sleep, and a SIGTERM landing then would be
    // lost, leaving the sleep to run its 100 s.
    ProcessSpec stop = sh("sleep 100 & trap 'exit 3' TERM; echo ready; wait");
    stop.at_exit = AtExit::stop;
    ProcessSpec kill = sh("sleep 100 & trap 'exit 4' TERM; echo ready; wait");
    kill.at_exit = AtExit::kill;
    auto stopped = Child::spawn(stop);
    auto killed = Child::spawn(kill);
    ASSERT_TRUE(stopped.ok() && killed.ok());
    for (Child* child : {&*stopped, &*killed}) {
        auto line = child->read_stdout_line(Clock::now() + test::kEventWait);
        ASSERT_TRUE(line.ok() && line->status == Child::ReadStatus::line);
    }

    // Nobody reaps the leaders while they stop: they end as zombies, which count as gone long
    // before the grace time (the shared wait here) runs out.
    const auto before = Clock::now();
    EXPECT_EQ(stop_process_groups(test::kEventWait), 2u);
    EXPECT_LT(Clock::now() - before, test::kEventWait);
    auto status = killed->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal, SIGKILL) << "exit " << status->code.value_or(-1);
    status = stopped->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status->code == 3 || status->signal == SIGTERM) << status->code.value_or(-1);
}

// Processes of the tests below, killed (through a pidfd, so never another that took the id) when
// the test leaves, whatever the path.
class Killed {
  public:
    Killed() = default;
    Killed(const Killed&) = delete;
    Killed& operator=(const Killed&) = delete;
    ~Killed() {
        for (int pidfd : pidfds_) {
            (void)::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
            ::close(pidfd);
        }
    }
    void add(pid_t pid) {
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) pidfds_.push_back(pidfd);
    }

  private:
    std::vector<int> pidfds_;
};

// The state letters of the process's threads, the main one first ("" when it is gone), read here
// rather than through the code under test.
std::string thread_states(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::string states = proc_state(pid);
    std::error_code ec;
    for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == std::to_string(pid)) continue;
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (std::getline(stat, line)) states += line.substr(line.rfind(')') + 2, 1);
    }
    return states;
}

// Whether some thread of the process runs.
bool runs(pid_t pid) {
    return thread_states(pid).find_first_not_of("ZX") != std::string::npos;
}

// The end, with processes that wait for a line of the test's FIFO, which the test holds open: they
// end with the test whatever the path.
class EndInputTest : public ProcessEndTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(input_.c_str(), 0600), 0);
        input_fd_ = ::open(input_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(input_fd_, 0);
    }
    void TearDown() override {
        if (input_fd_ >= 0) ::close(input_fd_);
        ProcessEndTest::TearDown();
    }

    // A shell command that starts a process whose main thread ends at once while another thread of
    // it waits for the line; it ignores SIGTERM, so only SIGKILL ends it before.
    std::string main_thread_ends() const {
        return "perl -e 'use threads; use POSIX (); require \"syscall.ph\"; $SIG{TERM} = \"IGNORE\"; "
               "threads->create(sub { my $line = <STDIN>; POSIX::_exit(0) })->detach; "
               "syscall(SYS_exit(), 0)' < " +
               test::sh_quote(input_.string());
    }

    // Whether the process's main thread has ended while another thread of it runs, by the shared
    // wait.
    static bool main_thread_ended(pid_t pid) {
        for (const auto until = Clock::now() + test::kEventWait; Clock::now() < until;) {
            const std::string states = thread_states(pid);
            if (states.empty()) return false;
            if (states[0] == 'Z' && runs(pid)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    const fs::path input_ = dir_ / "input";
    int input_fd_ = -1;
    Killed killed_;
};

// A process whose main thread has ended runs while another thread of it does: a command that left
// one behind keeps its group, and the end kills it, however many ids were handed out since the
// command's shell (more than are tried one by one, and only the main threads' ids are listed in
// /proc).
TEST_F(EndInputTest, WhatACommandLeftIsKilledAtTheEnd) {
    const struct {
        const char* what;
        std::string before;
    } cases[] = {
        {"started next", ""},
        {"started after a hundred others", "i=0; while [ $i -lt 100 ]; do (:) & i=$((i + 1)); done; wait; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureResult command =
            run_command(c.before + main_thread_ends() + " >/dev/null 2>&1 & echo $!");
        ASSERT_EQ(command.status.code, 0);
        const pid_t left = std::stoi(command.out);
        killed_.add(left);
        ASSERT_TRUE(main_thread_ended(left)) << "its main thread never ended";
        EXPECT_EQ(proc_state(command.pid), "Z") << "the group was let go while a thread of it runs";

        EXPECT_EQ(stop_process_groups(200ms), 1u);
        EXPECT_FALSE(runs(left)) << "a thread of it outlived the end";
        EXPECT_EQ(proc_state(command.pid), "") << "the leader was left unreaped";
        reopen_process_groups();
    }
}

// So is a command that is such a process itself.
TEST_F(EndInputTest, ACommandWhoseMainThreadEndedIsKilledAtTheEnd) {
    ProcessSpec spec = sh("exec " + main_thread_ends());
    spec.at_exit = AtExit::stop;
    auto command = Child::spawn(spec, Stdio::null, Stdio::null, Stdio::null);
    ASSERT_TRUE(command.ok()) << command.error();
    killed_.add(command->pid());
    ASSERT_TRUE(main_thread_ended(command->pid())) << "its main thread never ended";
    // More ids are handed out since it started than are tried one by one.
    ASSERT_EQ(
        run_and_capture(sh("i=0; while [ $i -lt 100 ]; do (:) & i=$((i + 1)); done; wait"))->status.code, 0);

    EXPECT_EQ(stop_process_groups(200ms), 1u);
    ASSERT_FALSE(runs(command->pid())) << "a thread of it outlived the end";
    auto status = command->wait();
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->signal, SIGKILL);
}

// The end reaps the leaders of the groups it stopped before it returns, also where nothing else
// would: the process of the group that was found running when the command's shell ended, whose end
// the background reaper waits for, has left the group since, and the group's last process, which
// ignores SIGTERM, is killed at the end and has ended when it returns.
TEST_F(EndInputTest, TheEndReapsWhatNothingElseWould) {
    const CaptureResult command =
        run_command("sh -c 'read line && exec setsid sleep 300' <" + test::sh_quote(input_.string()) +
                    " >/dev/null 2>&1 & echo $!; (trap '' TERM; exec sleep 300) >/dev/null 2>&1 & echo $!");
    ASSERT_EQ(command.status.code, 0);
    std::istringstream out(command.out);
    pid_t leaving = 0, staying = 0;
    ASSERT_TRUE(out >> leaving >> staying) << command.out;
    killed_.add(leaving);
    killed_.add(staying);
    ASSERT_EQ(::write(input_fd_, "\n", 1), 1);
    for (const auto until = Clock::now() + test::kEventWait; Clock::now() < until;) {
        auto stat = read_process_stat(leaving);
        if (stat && stat->group == leaving) break;
        std::this_thread::sleep_for(10ms);
    }
    auto left_group = read_process_stat(leaving);
    ASSERT_TRUE(left_group && left_group->group == leaving) << "it never left the group";
    ASSERT_EQ(proc_state(command.pid), "Z");

    EXPECT_EQ(stop_process_groups(200ms), 1u);
    EXPECT_FALSE(runs(staying)) << "what ignored SIGTERM outlived the end";
    EXPECT_EQ(proc_state(command.pid), "") << "the leader was left unreaped";
}

// A variable kept to this process stays out of its children, or reaches them as the user had it
// before, unless a child's own spec sets it.
TEST_F(ProcessTest, VariablesKeptToThisProcessStayOutOfChildren) {
    ::unsetenv("KIVO_TEST_OWN_ONLY");
    ::setenv("KIVO_TEST_USER_SET", "users", 1);
    set_env_for_this_process("KIVO_TEST_OWN_ONLY", "1");
    set_env_for_this_process("KIVO_TEST_USER_SET", "own");
    set_env_for_this_process("KIVO_TEST_USER_SET", "own again");
    EXPECT_STREQ(std::getenv("KIVO_TEST_OWN_ONLY"), "1");
    EXPECT_STREQ(std::getenv("KIVO_TEST_USER_SET"), "own again");
    const std::string script = "echo ${KIVO_TEST_OWN_ONLY-unset} ${KIVO_TEST_USER_SET-unset}";
    auto inherited = run_and_capture(sh(script));
    ASSERT_TRUE(inherited.ok()) << inherited.error();
    EXPECT_EQ(inherited->out, "unset users\n");
    const auto environment = inherited_environment();
    EXPECT_EQ(std::ranges::count(environment, "KIVO_TEST_USER_SET=users"), 1);
    EXPECT_EQ(
        std::ranges::count_if(
            environment, [](const std::string& item) { return item.starts_with("KIVO_TEST_OWN_ONLY="); }),
        0);
    ProcessSpec spec = sh(script);
    spec.env["KIVO_TEST_OWN_ONLY"] = "given";
    spec.env["KIVO_TEST_USER_SET"] = "given too";
    auto given = run_and_capture(spec);
    ASSERT_TRUE(given.ok()) << given.error();
    EXPECT_EQ(given->out, "given given too\n");
}

TEST_F(ProcessTest, DeadlineHoldsWhenTheChildClosedItsOutputs) {
    CaptureOptions options;
    options.timeout = kStartAllowance;
    auto r = run_and_capture(sh("echo before; exec >&- 2>&-; exec sleep 60"), options);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_EQ(r->out, "before\n");
    EXPECT_TRUE(reaped(r->pid));
}

TEST_F(ProcessTest, DetachAtDeadlineDrainsAndReapsInTheBackground) {
    CaptureOptions options;
    options.timeout = kStartAllowance;
    options.on_deadline = OnDeadline::detach;
    // Output beyond the pipe size after the deadline (the test says when): undrained, the child
    // would never end.
    const auto go = dir_ / "go";
    auto r =
        run_and_capture(sh("echo early; while [ ! -e " + go.string() +
                           " ]; do sleep 0.05; done; head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"),
                        options);
    std::ofstream{go};
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_EQ(r->out, "early\n");
    EXPECT_FALSE(r->status.code || r->status.signal);
    EXPECT_NE(proc_state(r->pid), "") << "still running at the deadline";
    EXPECT_TRUE(gone_within(r->pid, test::kEventWait));
}

TEST_F(ProcessTest, DroppedAndDetachedChildrenAreReaped) {
    pid_t dropped_pid;
    {
        auto child = Child::spawn(sh("exit 0"));
        ASSERT_TRUE(child.ok());
        dropped_pid = child->pid();
    }
    EXPECT_TRUE(gone_within(dropped_pid, test::kEventWait));

    auto detached = spawn_detached(sh("exit 0"));
    ASSERT_TRUE(detached.ok());
    EXPECT_TRUE(gone_within(*detached, test::kEventWait));
    EXPECT_EQ(spawn_detached(ProcessSpec{"kivo-no-such-program", {}, {}, {}, false}).error(),
              "No such file or directory");
}

}  // namespace
}  // namespace kivo

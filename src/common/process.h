#pragma once
// Child processes on posix_spawn, pidfd and poll: argv items stay separate (no shell unless the
// caller starts one), every pipe is close-on-exec, stdin is /dev/null unless piped, and every
// child is reaped, by its owner or by the background reaper.
//
// Errors are the operating system's text ("No such file or directory") or a short sentence for
// input refused before spawning; callers put them into their own templates.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kivo {

using Clock = std::chrono::steady_clock;

// The longest line Child::read_stdout_line takes by default, its '\n' not counted.
inline constexpr std::size_t kMaxStdoutLine = 16 * 1024 * 1024;

// Sets an environment variable for this process and what its libraries start on their own (the
// web engine's processes), but not for the children started here, nor for the program a restart
// starts in its place: they get the variable as it was before the first such call (unset when it
// was), unless a child's ProcessSpec::env sets it. Call before other threads read the environment.
void set_env_for_this_process(const char* name, const char* value);

// This process's environment as NAME=value items, as its children inherit it: the variables
// set_env_for_this_process set carry the values they had before.
std::vector<std::string> inherited_environment();

// Makes a write to a pipe whose reader is gone fail with EPIPE instead of ending the process.
// Programs call it once at start; piping a child's stdin calls it too.
void ignore_sigpipe();

// Where a child's standard stream goes.
enum class Stdio {
    null,     // /dev/null
    inherit,  // the parent's own stream
    pipe,     // a pipe to this process
    file,     // appended to ProcessSpec::output_file (made 0600 when new)
};

// What the program's end does to the process group of a child that is still running.
enum class AtExit {
    leave,  // nothing
    stop,   // SIGTERM, the grace time, then SIGKILL (commands)
    kill,   // SIGKILL at once (background actions and MCP servers, which nothing waits for)
};

struct ProcessSpec {
    // Looked up on the PATH of the child's environment when it holds no '/'.
    std::string program;
    std::vector<std::string> args;
    // Empty: the parent's working folder.
    std::filesystem::path working_dir;
    // Set (a value) or unset (nullopt) on top of the parent's environment.
    std::map<std::string, std::optional<std::string>> env;
    // Starts the child as the leader of a new process group, so kill() reaches its descendants.
    bool own_process_group = false;
    // Anything but leave also records that group for the program's end (and implies
    // own_process_group): see stop_process_groups. Such a child is not started once the end has
    // begun: spawning it fails with kProgramEnding.
    AtExit at_exit = AtExit::leave;
    // Where Stdio::file output goes.
    std::filesystem::path output_file{};
};

struct ExitStatus {
    std::optional<int> code;    // the process exited with this code
    std::optional<int> signal;  // a signal ended it
    bool success() const { return code == 0; }
};

// A running child owned by this object. Destroying it closes its pipes and leaves the process
// running; the background reaper collects it when it ends. The leader of a recorded group is
// reaped only once no other process of its group runs (see stop_process_groups); wait() answers
// its status as soon as it ends all the same.
// One thread may use the pipes (write_stdin, read_stdout_line) while another calls kill() and
// wait(), so a blocked exchange can be ended from outside; nothing else is shared.
class Child {
  public:
    static Result<Child> spawn(const ProcessSpec& spec, Stdio in = Stdio::null, Stdio out = Stdio::pipe,
                               Stdio err = Stdio::pipe);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // Writes all bytes to the child's stdin (blocking); fails with the system's text, e.g. "Broken pipe".
    Result<void> write_stdin(std::string_view bytes);
    void close_stdin();

    enum class ReadStatus { line, eof, timed_out };
    struct LineRead {
        ReadStatus status;
        std::string line;  // with its '\n'; a last line without one comes before eof
    };
    // Reads one line of stdout, waiting at most until the deadline (none: without limit); the
    // deadline holds however fast the child writes: once it has passed, only lines already read
    // are handed out and nothing more is read. Each byte is looked at once. A line longer
    // than max_line bytes (its '\n' not counted) fails with "line longer than {max_line} bytes",
    // without reading past it, so a later read fails the same way.
    Result<LineRead> read_stdout_line(std::optional<Clock::time_point> deadline = std::nullopt,
                                      std::size_t max_line = kMaxStdoutLine);

    // Sends a signal to the child, or to its whole group when it leads one. Does nothing once the
    // child has ended.
    Result<void> kill(int signal_number = SIGKILL);

    // Waits for the end and reaps the child; later calls answer the same status.
    Result<ExitStatus> wait();
    // Waits at most until the deadline; nullopt while the child still runs.
    Result<std::optional<ExitStatus>> wait_until(Clock::time_point deadline);

  private:
    Child() = default;
    void close_all();
    friend struct CaptureAccess;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    bool own_group_ = false;
    std::optional<ExitStatus> status_;
    std::string stdout_buffer_;
    std::size_t stdout_start_ = 0;    // where the next line begins in the buffer
    std::size_t stdout_scanned_ = 0;  // no '\n' between the start and here
    bool stdout_eof_ = false;
};

// What happens to a child that is still running at the deadline of run_and_capture.
enum class OnDeadline {
    kill,    // SIGKILL to the child (its group when it leads one), then reap it
    detach,  // leave it running; its output is drained and discarded, the background reaper reaps it
};

struct CaptureOptions {
    // nullopt: stdin is /dev/null; otherwise these bytes are piped in and stdin is closed.
    std::optional<std::string> stdin_data;
    std::optional<std::chrono::milliseconds> timeout;
    OnDeadline on_deadline = OnDeadline::kill;
    // Bytes kept of each stream; the rest is read and dropped.
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
    // Called with the child's pid as soon as it runs, so that it can be stopped from elsewhere.
    std::function<void(pid_t)> on_start;
};

struct CaptureResult {
    pid_t pid = -1;
    // Empty when the child was detached at the deadline.
    ExitStatus status;
    std::string out;
    std::string err;
    bool out_truncated = false;
    bool err_truncated = false;
    bool timed_out = false;
};

// Runs a child with stdout and stderr piped, reading both together until they close and the
// child ends (or the deadline passes).
Result<CaptureResult> run_and_capture(const ProcessSpec& spec, const CaptureOptions& options = {});

// Starts a child with stdin /dev/null and the parent's stdout and stderr, and leaves it to the
// background reaper.
Result<pid_t> spawn_detached(const ProcessSpec& spec);

// How long the groups of running commands have to end after SIGTERM before they are killed.
inline constexpr std::chrono::milliseconds kCommandStopGrace{1000};

// Why a child whose group the program's end would stop is not started once that end has begun.
inline constexpr std::string_view kProgramEnding = "Kivo is quitting";

// The program's end (a quit or a restart) for the groups of children started with `at_exit` set,
// and whatever they started. From the first call on, no such child is started (until
// reopen_process_groups). Every recorded group is signalled: SIGTERM for AtExit::stop, SIGKILL for
// AtExit::kill; after the grace time, SIGKILL goes to every one that still has a process running
// (a thread of it: see ProcessStat), and those are waited for, at most a second. Then it waits, at
// most a second more, for every leader to be reaped (here, once its status has been taken and its
// group is empty; by its owner before that), so that no zombie is left for the program a restart
// starts in this one's place. Answers how many groups it signalled.
//
// A group is recorded, under the lock this takes, as its leader starts, and stays recorded, with
// what its leader left behind, until no process of it runs (see look_at_group). The leader is not
// reaped before: its zombie keeps the group's id taken, so a recorded id never names another
// group. Whether a group whose leader has ended is empty yet is looked at as the leader ends, as
// the process of it that was found running ends, and here.
std::size_t stop_process_groups(std::chrono::milliseconds grace = kCommandStopGrace);

// After an end that did not come (a restart that failed): children whose groups the end stops may
// be started again.
void reopen_process_groups();

// A process as /proc shows it: its state letter ('Z' a zombie, 'X' dead), parent and group.
struct ProcessStat {
    char state = 0;  // its main thread's
    pid_t parent = 0;
    pid_t group = 0;
    // Whether a thread other than the main one runs. A process whose main thread has ended reads
    // 'Z' while its other threads go on, and cannot be reaped before they end; so they are looked
    // at (in /proc/PID/task) whenever the main thread reads 'Z'.
    bool other_threads_run = false;
    // Still running: some thread of it is neither a zombie waiting for its parent nor dead.
    bool running() const { return (state != 'Z' && state != 'X') || other_threads_run; }
};

// Reads /proc/PID/stat, and /proc/PID/task when it reads 'Z'; none when the process is gone, also
// when it goes while it is read.
std::optional<ProcessStat> read_process_stat(pid_t pid);

// Every process id in /proc, in the order the system lists them.
std::vector<pid_t> process_ids();

// The processes of a group that still run (those whose every thread has ended count as ended),
// from /proc.
std::vector<pid_t> running_group_members(pid_t group);

}  // namespace kivo

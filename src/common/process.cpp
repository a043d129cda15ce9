#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/file.h"
#include "common/process_group_look.h"
#include "common/text.h"

extern char** environ;

namespace kivo {
namespace {

constexpr std::size_t kReadChunk = 65536;

int pidfd_open(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfd_send_signal(int pidfd, int signal_number) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0));
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Milliseconds for poll until the deadline, rounded up so poll never wakes just before it.
int poll_timeout(std::optional<Clock::time_point> deadline) {
    if (!deadline) return -1;
    auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool passed(std::optional<Clock::time_point> deadline) {
    return deadline && Clock::now() >= *deadline;
}

ExitStatus decode_child_info(const siginfo_t& info) {
    ExitStatus result;
    if (info.si_code == CLD_EXITED) {
        result.code = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        result.signal = info.si_status;
    }
    return result;
}

// A mark taken before a group's leader starts. The last one taken serves while it is recent: an
// older one would only make the look at the group read every process more often.
std::optional<PidMark> mark_before_start() {
    static std::mutex mutex;
    static std::optional<PidMark> last;
    static Clock::time_point taken;
    std::lock_guard lock(mutex);
    if (last && Clock::now() - taken < std::chrono::seconds(1)) return last;
    auto mark = read_pid_mark(system_proc_readers());
    if (!mark) return std::nullopt;
    last = mark;
    taken = Clock::now();
    return last;
}

// The process groups stop_process_groups() ends, with what it does to each. A group is recorded
// as its leader starts; once the leader has ended, the group is forgotten and the leader reaped in
// the same step, as soon as no process of the group runs. Until then the leader, running or a
// zombie, keeps the id taken, so a recorded id never names another group.
struct StopGroup {
    AtExit at_exit;
    std::optional<PidMark> born;  // taken before the leader started; none when /proc could not tell
    bool leader_ended = false;
};
struct StopGroups {
    std::mutex mutex;
    std::map<pid_t, StopGroup> groups;
    bool closed = false;  // the program's end has begun: no group is recorded
};
StopGroups& stop_groups() {
    static auto* groups = new StopGroups();  // never destroyed: children may outlive main
    return *groups;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
}

// Lets go of a recorded group whose leader has ended once no process of it runs: reaps the leader
// and forgets the group in one step, under the registry's lock; /proc is read outside it. While a
// process of it runs and `watch`, the background reaper looks again when that one ends.
void settle(pid_t group, bool watch);

// The child `pid` has ended (its status can be read). Reaps it, unless it leads a recorded group
// that another process still runs in: that group is kept, with its leader's zombie, until it is
// empty.
void release_ended(pid_t pid) {
    StopGroups& registry = stop_groups();
    {
        std::lock_guard lock(registry.mutex);
        auto it = registry.groups.find(pid);
        if (it == registry.groups.end()) {
            reap(pid);
            return;
        }
        it->second.leader_ended = true;
    }
    settle(pid, true);
}

// Children collected by nobody else: one thread polls their pidfds, reaps each as it ends and
// reads and drops whatever output of theirs it was handed, so no pipe fills up. It also looks
// again at the recorded groups kept for a process of theirs when that process ends.
class BackgroundReaper {
  public:
    static BackgroundReaper& instance() {
        // Never destroyed: children may still be running when the program ends.
        static BackgroundReaper* reaper = new BackgroundReaper;
        return *reaper;
    }

    void adopt(pid_t pid, int pidfd, std::vector<int> drain_fds) {
        add(Entry{pid, pidfd, std::move(drain_fds)});
    }

    // Settles `group` when the process of it that `member_pidfd` refers to ends; with none (-1),
    // a second from now.
    void watch_group(pid_t group, int member_pidfd) {
        Entry entry{group, member_pidfd, {}, true};
        if (member_pidfd < 0) entry.look_again = Clock::now() + std::chrono::seconds(1);
        add(std::move(entry));
    }

  private:
    struct Entry {
        pid_t pid;  // the child, or the leader of the group watched
        int pidfd;
        std::vector<int> fds;
        bool group = false;
        std::optional<Clock::time_point> look_again{};
        bool done = false;
    };

    BackgroundReaper() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        std::thread([this] { loop(); }).detach();
    }

    void add(Entry entry) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(entry));
        }
        std::uint64_t one = 1;
        (void)!::write(wake_fd_, &one, sizeof one);
    }

    void loop() {
        std::vector<Entry> entries;
        std::vector<pollfd> pfds;
        static char discard[kReadChunk];
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                for (auto& e : incoming_) entries.push_back(std::move(e));
                incoming_.clear();
            }
            pfds.clear();
            pfds.push_back({wake_fd_, POLLIN, 0});
            std::optional<Clock::time_point> next_look;
            for (auto& e : entries) {
                // A negative descriptor (a group to look at again in time) is skipped by poll.
                pfds.push_back({e.pidfd, POLLIN, 0});
                for (int fd : e.fds) pfds.push_back({fd, POLLIN, 0});
                if (e.look_again && (!next_look || *e.look_again < *next_look)) next_look = e.look_again;
            }
            if (::poll(pfds.data(), pfds.size(), poll_timeout(next_look)) < 0) continue;
            if (pfds[0].revents) {
                std::uint64_t count;
                (void)!::read(wake_fd_, &count, sizeof count);
            }
            std::size_t at = 1;
            for (auto& e : entries) {
                bool ended = pfds[at++].revents != 0;
                for (int& fd : e.fds) {
                    if (pfds[at++].revents == 0) continue;
                    ssize_t n = ::read(fd, discard, sizeof discard);
                    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) close_fd(fd);
                }
                std::erase(e.fds, -1);
                if (e.group) {
                    if (!ended && !passed(e.look_again)) continue;
                    close_fd(e.pidfd);
                    e.done = true;
                    settle(e.pid, true);
                } else if (ended) {
                    release_ended(e.pid);
                    // Its output is of no use once it is gone; descendants holding the pipe get EPIPE.
                    for (int& fd : e.fds) close_fd(fd);
                    e.fds.clear();
                    close_fd(e.pidfd);
                    e.done = true;
                }
            }
            std::erase_if(entries, [](const Entry& e) { return e.done; });
        }
    }

    std::mutex mutex_;
    std::vector<Entry> incoming_;
    int wake_fd_;
};

// Reaps the leader and forgets the group, unless it has been already.
void forget(pid_t group) {
    StopGroups& registry = stop_groups();
    std::lock_guard lock(registry.mutex);
    auto it = registry.groups.find(group);
    if (it == registry.groups.end() || !it->second.leader_ended) return;
    reap(group);
    registry.groups.erase(it);
}

void settle(pid_t group, bool watch) {
    StopGroups& registry = stop_groups();
    for (;;) {
        std::optional<PidMark> born;
        {
            std::lock_guard lock(registry.mutex);
            auto it = registry.groups.find(group);
            if (it == registry.groups.end() || !it->second.leader_ended) return;
            born = it->second.born;
        }
        const GroupLook look = look_at_group(group, born);
        if (!look.runs) {
            forget(group);
            return;
        }
        if (!watch) return;
        if (look.member > 0) {
            int pidfd = pidfd_open(look.member);
            // It ended meanwhile: the group is looked at again at once.
            if (pidfd < 0 && errno == ESRCH) continue;
            if (pidfd >= 0) {
                // By now the id may name another process; the pidfd holds whichever it names.
                if (runs_in(look.member, group)) {
                    BackgroundReaper::instance().watch_group(group, pidfd);
                    return;
                }
                ::close(pidfd);
                continue;
            }
        }
        // Nothing to wait on (a thread was found, or no descriptor is left): it is looked at in a
        // second.
        BackgroundReaper::instance().watch_group(group, -1);
        return;
    }
}

// How long the end waits, once it has killed what outlived the grace time, for that to be gone,
// and then for the threads that wait for the stopped groups' leaders to reap them.
constexpr std::chrono::milliseconds kReapWait{1000};

// The recorded groups whose leader has ended.
std::vector<pid_t> groups_with_ended_leaders() {
    StopGroups& registry = stop_groups();
    std::lock_guard lock(registry.mutex);
    std::vector<pid_t> ended;
    for (const auto& [group, recorded] : registry.groups) {
        if (recorded.leader_ended) ended.push_back(group);
    }
    return ended;
}

// The recorded groups that have a process that runs, the leader included.
std::vector<pid_t> running_recorded_groups() {
    std::vector<std::pair<pid_t, StopGroup>> recorded;
    {
        StopGroups& registry = stop_groups();
        std::lock_guard lock(registry.mutex);
        recorded.assign(registry.groups.begin(), registry.groups.end());
    }
    std::vector<pid_t> running;
    for (const auto& [group, stop] : recorded) {
        if (group_runs(group, stop.leader_ended, stop.born)) running.push_back(group);
    }
    return running;
}

// A close-on-exec pipe whose ends are above the standard descriptors, so dup2 onto 0-2 always
// makes a fresh descriptor without close-on-exec.
Result<void> make_pipe(int (&fds)[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return err(os_error_text(errno));
    for (int& fd : fds) {
        if (fd > 2) continue;
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        int e = errno;
        ::close(fd);
        fd = moved;
        if (moved < 0) {
            close_fd(fds[0]);
            close_fd(fds[1]);
            return err(os_error_text(e));
        }
    }
    return {};
}

bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

Result<void> check_spec(const ProcessSpec& spec) {
    if (spec.program.empty()) return err("program name is empty");
    if (has_nul(spec.program)) return err("program name contains a NUL byte");
    for (std::size_t i = 0; i < spec.args.size(); ++i) {
        if (has_nul(spec.args[i])) return err(format_text("argument {} contains a NUL byte", i + 1));
    }
    if (has_nul(spec.working_dir.native())) return err("working folder contains a NUL byte");
    for (const auto& [name, value] : spec.env) {
        if (name.empty() || has_nul(name) || name.find('=') != std::string::npos) {
            return err(format_text("invalid environment variable name: {}", lossy_utf8(name)));
        }
        if (value && has_nul(*value)) {
            return err(format_text("environment variable {} contains a NUL byte", name));
        }
    }
    return {};
}

// The variables set_env_for_this_process set, with the values they had before (none: unset),
// which children inherit in their place.
struct ProcessOnlyVariables {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>, std::less<>> before;
};
ProcessOnlyVariables& process_only_variables() {
    static auto* variables = new ProcessOnlyVariables();  // never destroyed: spawning may outlive main
    return *variables;
}

std::string_view variable_name(std::string_view item) {
    return item.substr(0, item.find('='));
}

// The inherited environment with the overlay applied, as NAME=value items.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
    std::vector<std::string> items = inherited_environment();
    std::erase_if(
        items, [&](const std::string& item) { return spec.env.contains(std::string(variable_name(item))); });
    for (const auto& [name, value] : spec.env) {
        if (value) items.push_back(name + "=" + *value);
    }
    return items;
}

std::string child_path_variable(const std::vector<std::string>& environment) {
    for (const auto& item : environment) {
        if (item.starts_with("PATH=")) return item.substr(5);
    }
    return "/bin:/usr/bin";
}

// The file to execute: a name with a '/' as given, otherwise the first executable regular file
// named so in a folder of the child's PATH (an empty entry is the working folder, as execvp has it).
Result<std::string> find_program(const ProcessSpec& spec, const std::string& path_variable) {
    if (spec.program.find('/') != std::string::npos) return spec.program;
    bool denied = false;
    std::string_view rest = path_variable;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (dir.empty()) dir = ".";
        std::string candidate(dir);
        candidate.append(1, '/').append(spec.program);
        // The child resolves a relative candidate after changing into its working folder.
        std::string checked = (candidate.front() != '/' && !spec.working_dir.empty())
                                  ? (spec.working_dir / candidate).string()
                                  : candidate;
        struct stat st;
        if (::stat(checked.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(checked.c_str(), X_OK) == 0) return candidate;
            denied = true;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return err(os_error_text(denied ? EACCES : ENOENT));
}

class SpawnActions {
  public:
    SpawnActions() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnActions() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

}  // namespace

void ignore_sigpipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

Result<Child> Child::spawn(const ProcessSpec& spec, Stdio in, Stdio out, Stdio err_stream) {
    if (auto ok = check_spec(spec); !ok) return err(ok.error());
    std::vector<std::string> environment = child_environment(spec);
    auto program = find_program(spec, child_path_variable(environment));
    if (!program) return err(program.error());
    if (in == Stdio::pipe) ignore_sigpipe();

    // parent_end/child_end per stream 0..2; -1 where the stream is not piped.
    int parent_end[3] = {-1, -1, -1};
    int child_end[3] = {-1, -1, -1};
    auto close_pipes = [&] {
        for (int i = 0; i < 3; ++i) {
            close_fd(parent_end[i]);
            close_fd(child_end[i]);
        }
    };
    const Stdio modes[3] = {in, out, err_stream};
    if (in == Stdio::file) return err("standard input cannot be a file");
    if ((out == Stdio::file || err_stream == Stdio::file) && spec.output_file.empty()) {
        return err("no output file given");
    }
    SpawnActions sa;
    if (!spec.working_dir.empty()) {
        ::posix_spawn_file_actions_addchdir_np(&sa.actions, spec.working_dir.c_str());
    }
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::null) {
            ::posix_spawn_file_actions_addopen(&sa.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (modes[i] == Stdio::file) {
            ::posix_spawn_file_actions_addopen(&sa.actions, i, spec.output_file.c_str(),
                                               O_WRONLY | O_CREAT | O_APPEND, 0600);
        } else if (modes[i] == Stdio::pipe) {
            int fds[2];
            if (auto made = make_pipe(fds); !made) {
                close_pipes();
                return err(made.error());
            }
            // fds[0] reads, fds[1] writes: the child reads its stdin and writes its outputs.
            parent_end[i] = i == 0 ? fds[1] : fds[0];
            child_end[i] = i == 0 ? fds[0] : fds[1];
            ::posix_spawn_file_actions_adddup2(&sa.actions, child_end[i], i);
        }
    }
    // Whatever else this process holds open without close-on-exec stays out of the child too.
    ::posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);

    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    const bool own_group = spec.own_process_group || spec.at_exit != AtExit::leave;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&sa.attr, 0);
    }
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&sa.attr, &all);
    ::posix_spawnattr_setsigmask(&sa.attr, &none);
    ::posix_spawnattr_setflags(&sa.attr, flags);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);

    // A group the program's end stops is started and recorded under the lock that end takes, so it
    // either starts before the end signals the groups, and is signalled, or not at all.
    std::optional<PidMark> born;
    if (spec.at_exit != AtExit::leave) born = mark_before_start();
    std::unique_lock<std::mutex> recording;
    if (spec.at_exit != AtExit::leave) {
        StopGroups& registry = stop_groups();
        recording = std::unique_lock(registry.mutex);
        if (registry.closed) {
            close_pipes();
            return err(std::string(kProgramEnding));
        }
    }
    pid_t pid;
    // glibc's posix_spawn waits for the exec and answers its failure (ENOENT, EACCES, a bad chdir).
    int rc = ::posix_spawn(&pid, program->c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
    for (int& fd : child_end) close_fd(fd);
    if (rc != 0) {
        close_pipes();
        return err(os_error_text(rc));
    }
    int pidfd = pidfd_open(pid);
    if (pidfd < 0) {
        int e = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close_pipes();
        return err(os_error_text(e));
    }
    Child child;
    child.pid_ = pid;
    child.pidfd_ = pidfd;
    child.stdin_fd_ = parent_end[0];
    child.stdout_fd_ = parent_end[1];
    child.stderr_fd_ = parent_end[2];
    child.own_group_ = own_group;
    if (recording) stop_groups().groups[pid] = StopGroup{spec.at_exit, born};
    return child;
}

Child::Child(Child&& other) noexcept {
    *this = std::move(other);
}

Child& Child::operator=(Child&& other) noexcept {
    if (this == &other) return *this;
    close_all();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
    own_group_ = other.own_group_;
    status_ = std::move(other.status_);
    stdout_buffer_ = std::move(other.stdout_buffer_);
    stdout_start_ = std::exchange(other.stdout_start_, 0);
    stdout_scanned_ = std::exchange(other.stdout_scanned_, 0);
    stdout_eof_ = other.stdout_eof_;
    return *this;
}

Child::~Child() {
    close_all();
}

void Child::close_all() {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
    if (pidfd_ >= 0 && !status_) {
        BackgroundReaper::instance().adopt(pid_, pidfd_, {});
        pidfd_ = -1;
    }
    close_fd(pidfd_);
    pid_ = -1;
}

Result<void> Child::write_stdin(std::string_view bytes) {
    if (stdin_fd_ < 0) return err("stdin is not piped");
    while (!bytes.empty()) {
        ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(os_error_text(errno));
        if (n == 0) return err(os_error_text(EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void Child::close_stdin() {
    close_fd(stdin_fd_);
}

Result<Child::LineRead> Child::read_stdout_line(std::optional<Clock::time_point> deadline,
                                                std::size_t max_line) {
    auto too_long = [&] { return err(format_text("line longer than {} bytes", max_line)); };
    for (;;) {
        // Only bytes not yet scanned are searched, so a long line costs its length once.
        auto newline = stdout_buffer_.find('\n', stdout_scanned_);
        if (newline != std::string::npos) {
            stdout_scanned_ = newline;
            if (newline - stdout_start_ > max_line) return too_long();
            LineRead read{ReadStatus::line,
                          stdout_buffer_.substr(stdout_start_, newline + 1 - stdout_start_)};
            stdout_start_ = stdout_scanned_ = newline + 1;
            return read;
        }
        stdout_scanned_ = stdout_buffer_.size();
        const std::size_t pending = stdout_buffer_.size() - stdout_start_;
        if (pending > max_line) return too_long();
        if (stdout_eof_) {
            if (pending == 0) return LineRead{ReadStatus::eof, {}};
            LineRead read{ReadStatus::line, stdout_buffer_.substr(stdout_start_)};
            stdout_buffer_.clear();
            stdout_start_ = stdout_scanned_ = 0;
            return read;
        }
        if (stdout_fd_ < 0) return err("stdout is not piped");
        // A child that keeps writing never lets poll time out, so the deadline is checked before
        // every read: once it has passed, only lines already read are handed out, so a caller
        // looping on one deadline over a child that floods its output still ends at it.
        if (passed(deadline)) return LineRead{ReadStatus::timed_out, {}};
        pollfd pfd{stdout_fd_, POLLIN, 0};
        int rc = ::poll(&pfd, 1, poll_timeout(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return err(os_error_text(errno));
        if (rc == 0) {
            if (passed(deadline)) return LineRead{ReadStatus::timed_out, {}};
            continue;
        }
        // The consumed lines leave the buffer before it grows; what moves is the one unfinished
        // line, once.
        if (stdout_start_ > 0) {
            stdout_buffer_.erase(0, stdout_start_);
            stdout_scanned_ -= stdout_start_;
            stdout_start_ = 0;
        }
        // One buffer per read, not per thread: a thread_local array is laid out (and zeroed)
        // in every thread of the process, GTK's and WebKit's included.
        auto buf = std::make_unique_for_overwrite<char[]>(kReadChunk);
        ssize_t n = ::read(stdout_fd_, buf.get(), kReadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(os_error_text(errno));
        if (n == 0) stdout_eof_ = true;
        stdout_buffer_.append(buf.get(), static_cast<std::size_t>(n));
    }
}

Result<void> Child::kill(int signal_number) {
    if (status_ || pidfd_ < 0) return {};
    // The group's leader is not reaped, so its id still names this group and no other.
    int rc = own_group_ ? ::kill(-pid_, signal_number) : pidfd_send_signal(pidfd_, signal_number);
    // ESRCH: it has already ended and only waits to be reaped.
    if (rc != 0 && errno != ESRCH) return err(os_error_text(errno));
    return {};
}

Result<ExitStatus> Child::wait() {
    if (status_) return *status_;
    if (pid_ < 0) return err("no child process");
    // Reads the status without reaping: release_ended reaps, or keeps the zombie of a group's
    // leader while a process of the group runs.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) return err(os_error_text(errno));
    }
    status_ = decode_child_info(info);
    release_ended(pid_);
    close_fd(pidfd_);
    return *status_;
}

Result<std::optional<ExitStatus>> Child::wait_until(Clock::time_point deadline) {
    if (status_) return std::optional<ExitStatus>(*status_);
    if (pidfd_ < 0) return err("no child process");
    for (;;) {
        pollfd pfd{pidfd_, POLLIN, 0};
        int rc = ::poll(&pfd, 1, poll_timeout(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return err(os_error_text(errno));
        if (rc > 0) break;
        if (passed(deadline)) return std::optional<ExitStatus>();
    }
    auto status = wait();
    if (!status) return err(status.error());
    return std::optional<ExitStatus>(*status);
}

// run_and_capture works on the descriptors of its Child directly.
struct CaptureAccess {
    struct Stream {
        int& fd;
        std::string& kept;
        bool& truncated;
    };

    static Result<CaptureResult> run(const ProcessSpec& spec, const CaptureOptions& options) {
        auto spawned = Child::spawn(spec, options.stdin_data ? Stdio::pipe : Stdio::null);
        if (!spawned) return err(spawned.error());
        Child child = std::move(*spawned);
        CaptureResult result;
        result.pid = child.pid_;
        if (options.on_start) options.on_start(child.pid_);
        std::optional<Clock::time_point> deadline;
        if (options.timeout) deadline = Clock::now() + *options.timeout;

        std::string_view to_write = options.stdin_data ? *options.stdin_data : std::string_view();
        if (child.stdin_fd_ >= 0) {
            if (to_write.empty())
                child.close_stdin();
            else
                ::fcntl(child.stdin_fd_, F_SETFL, ::fcntl(child.stdin_fd_, F_GETFL) | O_NONBLOCK);
        }
        Stream streams[2] = {{child.stdout_fd_, result.out, result.out_truncated},
                             {child.stderr_fd_, result.err, result.err_truncated}};
        // Per run, not thread_local: see read_stdout_line.
        auto buf = std::make_unique_for_overwrite<char[]>(kReadChunk);
        while (child.stdin_fd_ >= 0 || child.stdout_fd_ >= 0 || child.stderr_fd_ >= 0) {
            pollfd pfds[3] = {
                {child.stdin_fd_, POLLOUT, 0}, {child.stdout_fd_, POLLIN, 0}, {child.stderr_fd_, POLLIN, 0}};
            int rc = ::poll(pfds, 3, poll_timeout(deadline));
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) {
                int e = errno;
                (void)child.kill();
                (void)child.wait();
                return err(os_error_text(e));
            }
            if (rc == 0) {
                if (passed(deadline)) return at_deadline(std::move(child), std::move(result), options);
                continue;
            }
            if (pfds[0].revents) {
                ssize_t n = ::write(child.stdin_fd_, to_write.data(), to_write.size());
                if (n > 0) to_write.remove_prefix(static_cast<std::size_t>(n));
                // A child that stops reading (EPIPE) simply gets no more input.
                bool failed = n < 0 && errno != EINTR && errno != EAGAIN;
                if (to_write.empty() || failed) child.close_stdin();
            }
            for (int i = 0; i < 2; ++i) {
                if (pfds[i + 1].revents == 0) continue;
                Stream& s = streams[i];
                ssize_t n = ::read(s.fd, buf.get(), kReadChunk);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n <= 0) {
                    close_fd(s.fd);
                    continue;
                }
                std::size_t room = options.max_bytes - std::min(options.max_bytes, s.kept.size());
                std::size_t got = static_cast<std::size_t>(n);
                s.kept.append(buf.get(), std::min(room, got));
                if (got > room) s.truncated = true;
            }
        }
        // The outputs closed; the child may still run (it closed them itself), so the deadline holds on.
        Result<std::optional<ExitStatus>> status = std::optional<ExitStatus>();
        if (deadline) {
            status = child.wait_until(*deadline);
        } else if (auto ended = child.wait(); ended) {
            status = std::optional<ExitStatus>(*ended);
        } else {
            return err(ended.error());
        }
        if (!status) return err(status.error());
        if (!*status) return at_deadline(std::move(child), std::move(result), options);
        result.status = **status;
        return result;
    }

    static Result<CaptureResult> at_deadline(Child child, CaptureResult result,
                                             const CaptureOptions& options) {
        result.timed_out = true;
        if (options.on_deadline == OnDeadline::kill) {
            if (auto killed = child.kill(SIGKILL); !killed) return err(killed.error());
            auto status = child.wait();
            if (!status) return err(status.error());
            result.status = *status;
            return result;
        }
        std::vector<int> drain;
        for (int* fd : {&child.stdout_fd_, &child.stderr_fd_}) {
            if (*fd >= 0) drain.push_back(std::exchange(*fd, -1));
        }
        child.close_stdin();
        BackgroundReaper::instance().adopt(child.pid_, std::exchange(child.pidfd_, -1), std::move(drain));
        return result;
    }
};

Result<CaptureResult> run_and_capture(const ProcessSpec& spec, const CaptureOptions& options) {
    return CaptureAccess::run(spec, options);
}

void set_env_for_this_process(const char* name, const char* value) {
    ProcessOnlyVariables& own = process_only_variables();
    std::lock_guard lock(own.mutex);
    if (!own.before.contains(std::string_view(name))) {
        const char* earlier = std::getenv(name);
        own.before.emplace(name, earlier ? std::optional<std::string>(earlier) : std::nullopt);
    }
    ::setenv(name, value, 1);
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> items;
    ProcessOnlyVariables& own = process_only_variables();
    std::lock_guard lock(own.mutex);
    for (char** e = environ; e && *e; ++e) {
        std::string_view item(*e);
        if (!own.before.contains(variable_name(item))) items.emplace_back(item);
    }
    for (const auto& [name, value] : own.before) {
        if (value) items.push_back(name + "=" + *value);
    }
    return items;
}

std::optional<ProcessStat> read_process_stat(pid_t pid) {
    const ProcReaders& proc = system_proc_readers();
    auto stat = proc.stat(pid);
    if (stat && stat->state == 'Z') stat->other_threads_run = proc.other_thread_runs(pid);
    return stat;
}

std::vector<pid_t> process_ids() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        ids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return ids;
}

std::vector<pid_t> running_group_members(pid_t group) {
    std::vector<pid_t> members;
    for (pid_t pid : process_ids()) {
        if (runs_in(pid, group)) members.push_back(pid);
    }
    return members;
}

std::size_t stop_process_groups(std::chrono::milliseconds grace) {
    StopGroups& registry = stop_groups();
    // Groups that emptied since their leaders ended are let go first, not counted as signalled.
    for (pid_t group : groups_with_ended_leaders()) settle(group, false);
    std::size_t signalled = 0;
    {
        std::lock_guard lock(registry.mutex);
        registry.closed = true;
        for (const auto& [group, recorded] : registry.groups) {
            if (::kill(-group, recorded.at_exit == AtExit::kill ? SIGKILL : SIGTERM) == 0) ++signalled;
        }
    }
    const auto deadline = Clock::now() + grace;
    for (;;) {
        const std::vector<pid_t> running = running_recorded_groups();
        if (running.empty()) break;
        if (Clock::now() >= deadline) {
            // Leader or not, whatever of a group still runs is ended now; a group still recorded
            // keeps its leader unreaped, so its id names no other.
            std::lock_guard lock(registry.mutex);
            for (pid_t group : running) {
                if (registry.groups.contains(group)) (void)::kill(-group, SIGKILL);
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One wait for both: what was killed is gone, and no leader is left a zombie for the program a
    // restart starts in this one's place, which would never reap it. A group is let go once it is
    // empty and its leader reaped: here for those whose status was taken, by the threads waiting
    // for them for the others.
    const auto reaped_by = Clock::now() + kReapWait;
    for (;;) {
        for (pid_t group : groups_with_ended_leaders()) settle(group, false);
        {
            std::lock_guard lock(registry.mutex);
            if (registry.groups.empty()) break;
        }
        if (Clock::now() >= reaped_by) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return signalled;
}

void reopen_process_groups() {
    StopGroups& registry = stop_groups();
    std::lock_guard lock(registry.mutex);
    registry.closed = false;
}

Result<pid_t> spawn_detached(const ProcessSpec& spec) {
    auto child = Child::spawn(spec, Stdio::null, Stdio::inherit, Stdio::inherit);
    if (!child) return err(child.error());
    // Dropping the handle passes the running child to the background reaper.
    return child->pid();
}

}  // namespace kivo

#pragma once
// The look at a recorded process group whose leader may have ended: whether a process of it other
// than the leader still runs. It costs what was started since the leader, not what the machine
// runs: a process of the group was started after the leader (by the leader or another of them),
// so its id comes after the leader's, in the order the kernel hands them out, up to the last one
// handed out. Only when the ids may have gone a whole round since the leader started is every
// process looked at. (kill(-group, 0) cannot tell: the leader's zombie still counts as a process
// of the group.)
//
// What it reads of /proc comes through ProcReaders, so that tests can hand it a machine of their
// own: ids that have started their round again, or gone a whole round, and count what is read.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/process.h"

namespace kivo {

// Where the kernel stood in handing out process ids when a mark was taken.
struct PidMark {
    std::uint64_t forks = 0;  // tasks started since boot, threads included ("processes" in /proc/stat)
    std::uint64_t tasks = 0;  // tasks that existed, zombies included (/proc/loadavg)
};

// The last id handed out in this process's namespace and the number of tasks, from /proc/loadavg
// ("0.10 0.20 0.30 2/250 12345").
struct LoadLine {
    pid_t last_pid = 0;
    std::uint64_t tasks = 0;
};

class ProcReaders {
  public:
    virtual ~ProcReaders() = default;
    // /proc/loadavg; none when it cannot be read.
    virtual std::optional<LoadLine> load_line() const = 0;
    // The "processes" line of /proc/stat; none when it cannot be read.
    virtual std::optional<std::uint64_t> forks() const = 0;
    // How many ids the kernel hands out in one round: after the first, it starts again at 300
    // once it reaches pid_max. 0 when unknown.
    virtual std::uint64_t pid_round() const = 0;
    // Every process id of the /proc listing (thread ids other than the main ones are not listed).
    virtual std::vector<pid_t> process_ids() const = 0;
    // /proc/PID/stat alone: its main thread's state, its parent and group (other_threads_run not
    // read); none when it is gone.
    virtual std::optional<ProcessStat> stat(pid_t pid) const = 0;
    // /proc/PID/task: whether a thread of the process other than its main one runs.
    virtual bool other_thread_runs(pid_t pid) const = 0;
};

// The readers of this machine's /proc. They live as long as the program: the background reaper's
// thread, never ended, may read through them after main has returned.
const ProcReaders& system_proc_readers();

// Whether `pid` is in `group` and still runs (see ProcessStat::running). Its other threads are read
// only when it is of the group and its main thread reads 'Z'.
bool runs_in(pid_t pid, pid_t group, const ProcReaders& proc = system_proc_readers());

// A mark of where the kernel stands now; none when /proc cannot tell.
std::optional<PidMark> read_pid_mark(const ProcReaders& proc);

// What a look at a group found: whether a process of it other than zombies runs, and which one
// (0: none named, when the look could not finish).
struct GroupLook {
    bool runs = false;
    pid_t member = 0;
};

// Looks for a running process of `group` other than its leader, among the ids handed out since
// `born` (a mark taken before the leader started; none: every process is looked at). A process
// started before the leader that joins the group later (setpgid, from the same session) is not
// looked for: nothing this program starts does so. The leader is never read, so a look at a group
// whose leader is known to have ended reads none of its threads.
GroupLook look_at_group(pid_t group, const std::optional<PidMark>& born,
                        const ProcReaders& proc = system_proc_readers());

// Whether a process of `group` runs, its leader included unless it is known to have ended: its
// status was taken, which the kernel gives only once every thread of it has ended, so its threads
// are not read.
bool group_runs(pid_t group, bool leader_ended, const std::optional<PidMark>& born,
                const ProcReaders& proc = system_proc_readers());

}  // namespace kivo

#include "common/process_group_look.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/file.h"
#include "common/process.h"

namespace kivo {
namespace {

class SystemProcReaders final : public ProcReaders {
  public:
    std::optional<LoadLine> load_line() const override {
        auto text = read_file_bytes("/proc/loadavg");
        if (!text) return std::nullopt;
        unsigned long long tasks = 0;
        int last_pid = 0;
        if (std::sscanf(text->c_str(), "%*s %*s %*s %*u/%llu %d", &tasks, &last_pid) != 2)
            return std::nullopt;
        return LoadLine{last_pid, tasks};
    }

    std::optional<std::uint64_t> forks() const override {
        auto text = read_file_bytes("/proc/stat");
        if (!text) return std::nullopt;
        auto at = text->find("\nprocesses ");
        unsigned long long forks = 0;
        if (at == std::string::npos || std::sscanf(text->c_str() + at, "\nprocesses %llu", &forks) != 1)
            return std::nullopt;
        return forks;
    }

    std::uint64_t pid_round() const override {
        static const std::uint64_t round = [] {
            auto text = read_file_bytes("/proc/sys/kernel/pid_max");
            long long max = text ? std::atoll(text->c_str()) : 0;
            return max > 300 ? static_cast<std::uint64_t>(max - 300) : std::uint64_t{0};
        }();
        return round;
    }

    std::vector<pid_t> process_ids() const override { return kivo::process_ids(); }

    bool runs_in(pid_t pid, pid_t group) const override {
        auto stat = read_process_stat(pid);
        return stat && stat->group == group && stat->running();
    }
};

// Whether the ids handed out since `born` can have gone a whole round: the kernel hands them out in
// turn, skipping those taken, so it passes one id per task started and one per id taken when the
// mark was taken, at most three per task then (its own, and the ids of its group and session,
// which outlive their leaders while a member lives).
bool may_have_gone_round(const PidMark& born, std::uint64_t forks_now, std::uint64_t round) {
    return forks_now - born.forks + 3 * born.tasks >= round;
}

// More ids than this between two looks are found in the /proc listing rather than tried one by one.
constexpr pid_t kIdsTriedOneByOne = 64;

// A process of the group that runs among the ids handed out after `from` up to `to`, which is
// below `from` once the ids have started their round again.
std::optional<pid_t> member_started_between(pid_t group, pid_t from, pid_t to, const ProcReaders& proc) {
    if (from < to && to - from <= kIdsTriedOneByOne) {
        for (pid_t pid = from + 1; pid <= to; ++pid) {
            if (proc.runs_in(pid, group)) return pid;
        }
        return std::nullopt;
    }
    for (pid_t pid : proc.process_ids()) {
        const bool between = from < to ? pid > from && pid <= to : pid > from || pid <= to;
        if (between && proc.runs_in(pid, group)) return pid;
    }
    return std::nullopt;
}

// Looks at the ids handed out after `from`, then at those handed out while it looked, until none
// was: a process of the group started meanwhile was started by one that ran while it was looked at.
GroupLook look_after(pid_t group, pid_t from, const ProcReaders& proc) {
    for (int round = 0; round < 64; ++round) {
        auto load = proc.load_line();
        if (!load) break;
        if (load->last_pid == from) return {};
        if (auto member = member_started_between(group, from, load->last_pid, proc)) return {true, *member};
        from = load->last_pid;
    }
    return {true, 0};
}

}  // namespace

const ProcReaders& system_proc_readers() {
    static const auto* readers = new SystemProcReaders();  // never destroyed: the reaper outlives main
    return *readers;
}

std::optional<PidMark> read_pid_mark(const ProcReaders& proc) {
    // The tasks are counted after the forks: a task started between the two reads is counted
    // twice, never missed.
    auto forks = proc.forks();
    auto load = proc.load_line();
    if (!forks || !load) return std::nullopt;
    return PidMark{*forks, load->tasks};
}

GroupLook look_at_group(pid_t group, const std::optional<PidMark>& born, const ProcReaders& proc) {
    GroupLook look = look_after(group, group, proc);
    if (look.runs) return look;
    auto forks = proc.forks();
    if (born && forks && !may_have_gone_round(*born, *forks, proc.pid_round())) return look;
    auto load = proc.load_line();
    if (!load) return {true, 0};
    for (pid_t pid : proc.process_ids()) {
        if (proc.runs_in(pid, group)) return {true, pid};
    }
    return look_after(group, load->last_pid, proc);
}

}  // namespace kivo

#include "common/process_group_look.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file.h"

namespace kivo {
namespace {

// Reads a stat file of /proc ("pid (comm) state ppid pgrp ..."); none when it is gone.
std::optional<ProcessStat> read_stat_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    // The name may hold anything, so fields count from its last ')'.
    std::string_view text(buf, static_cast<std::size_t>(n));
    auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    ProcessStat stat;
    int parent = 0, group = 0;
    if (std::sscanf(std::string(text.substr(close + 1)).c_str(), " %c %d %d", &stat.state, &parent, &group) !=
        3)
        return std::nullopt;
    stat.parent = parent;
    stat.group = group;
    return stat;
}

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

    std::optional<ProcessStat> stat(pid_t pid) const override {
        return read_stat_file("/proc/" + std::to_string(pid) + "/stat");
    }

    bool other_thread_runs(pid_t pid) const override {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
        std::error_code ec;
        for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == std::to_string(pid)) continue;
            auto thread = read_stat_file(tasks + name + "/stat");
            if (thread && thread->state != 'Z' && thread->state != 'X') return true;
        }
        return false;
    }
};

// Whether a process of the group other than its leader runs.
bool member_runs(pid_t pid, pid_t group, const ProcReaders& proc) {
    return pid != group && runs_in(pid, group, proc);
}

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
            if (member_runs(pid, group, proc)) return pid;
        }
        return std::nullopt;
    }
    for (pid_t pid : proc.process_ids()) {
        const bool between = from < to ? pid > from && pid <= to : pid > from || pid <= to;
        if (between && member_runs(pid, group, proc)) return pid;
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

bool runs_in(pid_t pid, pid_t group, const ProcReaders& proc) {
    auto stat = proc.stat(pid);
    if (!stat || stat->group != group) return false;
    if (stat->state == 'Z') stat->other_threads_run = proc.other_thread_runs(pid);
    return stat->running();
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
        if (member_runs(pid, group, proc)) return {true, pid};
    }
    return look_after(group, load->last_pid, proc);
}

bool group_runs(pid_t group, bool leader_ended, const std::optional<PidMark>& born, const ProcReaders& proc) {
    return (!leader_ended && runs_in(group, group, proc)) || look_at_group(group, born, proc).runs;
}

}  // namespace kivo

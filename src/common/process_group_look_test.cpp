#include "common/process_group_look.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kivo {
namespace {

constexpr std::uint64_t kRound = 4194304 - 300;

// A process whose main thread has ended (its stat reads 'Z').
struct Zombie {
    pid_t group;
    bool other_thread_runs = false;
};

// A machine of the test's own: the ids /proc/loadavg names as the last handed out, read after
// read (the last one stays), the running processes with their groups, and the processes whose
// main thread has ended; it keeps which processes' threads were read.
class FakeProc final : public ProcReaders {
  public:
    std::vector<pid_t> last_pids;  // empty: /proc/loadavg cannot be read
    std::optional<std::uint64_t> forks_now = 1000;
    std::uint64_t round = kRound;
    std::map<pid_t, pid_t> groups;  // running process → its group
    std::map<pid_t, Zombie> zombies;
    mutable std::vector<pid_t> threads_read;  // once per read of /proc/PID/task

    std::optional<LoadLine> load_line() const override {
        if (last_pids.empty()) return std::nullopt;
        const pid_t last = last_pids[std::min(loads_read_, last_pids.size() - 1)];
        ++loads_read_;
        return LoadLine{last, 200};
    }
    std::optional<std::uint64_t> forks() const override { return forks_now; }
    std::uint64_t pid_round() const override { return round; }
    std::vector<pid_t> process_ids() const override {
        std::vector<pid_t> ids;
        for (const auto& [pid, group] : groups) ids.push_back(pid);
        for (const auto& [pid, zombie] : zombies) ids.push_back(pid);
        std::ranges::sort(ids);
        return ids;
    }
    std::optional<ProcessStat> stat(pid_t pid) const override {
        if (auto it = groups.find(pid); it != groups.end()) return ProcessStat{'S', 1, it->second};
        if (auto it = zombies.find(pid); it != zombies.end()) return ProcessStat{'Z', 1, it->second.group};
        return std::nullopt;
    }
    bool other_thread_runs(pid_t pid) const override {
        threads_read.push_back(pid);
        auto it = zombies.find(pid);
        return it != zombies.end() && it->second.other_thread_runs;
    }

  private:
    mutable std::size_t loads_read_ = 0;
};

// Ids handed out one more at every read of /proc/loadavg, more reads than the look makes.
std::vector<pid_t> one_more_at_every_read() {
    std::vector<pid_t> ids;
    for (pid_t last = 1001; last <= 1100; ++last) ids.push_back(last);
    return ids;
}

std::string describe(const GroupLook& look) {
    return look.runs ? "runs " + std::to_string(look.member) : "ended";
}

// A mark taken just before the leader started, far from a whole round.
constexpr PidMark kRecentMark{990, 200};

// The ids handed out since the leader are looked at, however many and wherever the kernel is in
// its round; a process of another group among them is not the group's.
TEST(GroupLook, FindsTheGroupAmongTheIdsHandedOutSinceTheLeader) {
    struct Case {
        const char* what;
        pid_t group;
        std::vector<pid_t> last_pids;
        std::map<pid_t, pid_t> groups;
        std::string look;
    };
    const Case cases[] = {
        {"started next", 1000, {1001}, {{1001, 1000}}, "runs 1001"},
        {"nothing of it runs", 1000, {1050}, {{1020, 7}, {900, 900}}, "ended"},
        {"beyond the ids tried one by one", 1000, {5000}, {{1020, 7}, {4000, 1000}}, "runs 4000"},
        {"started while it looked", 1000, {1010, 1020, 1020}, {{1015, 1000}}, "runs 1015"},
        {"after the ids started again at 300", 4194000, {400}, {{350, 4194000}, {360, 7}}, "runs 350"},
        {"before the ids started again", 4194000, {400}, {{4194100, 4194000}}, "runs 4194100"},
        {"the round started again and nothing of it runs",
         4194000,
         {400},
         {{500, 4194000}, {4193000, 4194000}},
         "ended"},
        {"/proc/loadavg unreadable", 1000, {}, {}, "runs 0"},
        {"ids handed out at every read", 1000, one_more_at_every_read(), {}, "runs 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc proc;
        proc.last_pids = c.last_pids;
        proc.groups = c.groups;
        EXPECT_EQ(describe(look_at_group(c.group, kRecentMark, proc)), c.look);
    }
}

// A process of the group with an id outside those handed out since the leader can exist only once
// the ids have gone a whole round since the mark: it is looked for (every process is read) exactly
// then. The kernel passes at most one id per task started since and three per task at the mark.
TEST(GroupLook, EveryProcessIsReadOnlyWhenTheIdsMayHaveGoneRound) {
    constexpr std::uint64_t kTasks = 200;
    constexpr std::uint64_t kForks = 50000;
    struct Case {
        const char* what;
        std::optional<PidMark> born;
        std::optional<std::uint64_t> forks_now;
        std::uint64_t round;
        bool looked_for;
    };
    const Case cases[] = {
        {"far from a round", PidMark{kForks, kTasks}, kForks + 100, kRound, false},
        {"one id short of a round", PidMark{kForks, kTasks}, kForks + kRound - 3 * kTasks - 1, kRound, false},
        {"a whole round", PidMark{kForks, kTasks}, kForks + kRound - 3 * kTasks, kRound, true},
        {"more than a round", PidMark{kForks, kTasks}, kForks + 2 * kRound, kRound, true},
        {"no mark taken", std::nullopt, kForks, kRound, true},
        {"the forks unreadable", PidMark{kForks, kTasks}, std::nullopt, kRound, true},
        {"pid_max unknown", PidMark{kForks, kTasks}, kForks + 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc proc;
        // The leader is 1000 and ten ids were handed out since, none to the group; the process of
        // the group has an id from before the leader's.
        proc.last_pids = {1010};
        proc.groups = {{500, 1000}, {1005, 7}};
        proc.forks_now = c.forks_now;
        proc.round = c.round;
        EXPECT_EQ(describe(look_at_group(1000, c.born, proc)), c.looked_for ? "runs 500" : "ended");
    }
}

// The threads of a process are read (in /proc/PID/task) only when it is of the group and its main
// thread has ended, and never those of a leader known to have ended: the kernel gives its status
// only once all of them have. The leader is 1000, and the leaders of the groups started after it,
// whose ids are looked at, have each ended their main thread while another thread runs.
TEST(GroupLook, ThreadsAreReadOnlyOfTheGroupsProcessesWhoseMainThreadEnded) {
    // Processes of the group whose main thread has ended: no other thread of them runs, or one does.
    const Zombie ended{1000}, thread_runs{1000, true};
    struct Case {
        const char* what;
        bool leader_ended;  // known to have ended
        Zombie leader;
        std::optional<PidMark> born;
        pid_t last_pid;
        std::map<pid_t, Zombie> members;
        bool runs;
        std::vector<pid_t> threads_read;
    };
    const Case cases[] = {
        {"a member's thread runs", true, ended, kRecentMark, 1200, {{1150, thread_runs}}, true, {1150}},
        {"no member's thread runs", true, ended, kRecentMark, 1200, {{1150, ended}}, false, {1150}},
        {"every process read", true, ended, std::nullopt, 1200, {}, false, {}},
        {"the ids tried one by one", true, ended, kRecentMark, 1010, {{1008, ended}}, false, {1008}},
        {"the leader not known to have ended", false, thread_runs, kRecentMark, 1200, {}, true, {1000}},
        {"nothing of it runs", false, ended, kRecentMark, 1200, {{1150, ended}}, false, {1000, 1150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc proc;
        proc.last_pids = {c.last_pid};
        proc.zombies = c.members;
        proc.zombies.emplace(1000, c.leader);
        for (pid_t other = 1001; other <= 1100; ++other) proc.zombies.emplace(other, Zombie{other, true});
        EXPECT_EQ(group_runs(1000, c.leader_ended, c.born, proc), c.runs);
        EXPECT_EQ(proc.threads_read, c.threads_read);
    }
}

}  // namespace
}  // namespace kivo

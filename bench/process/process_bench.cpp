// Spawn and wait of a child that does nothing (`true`): plainly, and as the leader of a group
// recorded for the program's end, whose end looks for processes of the group still running. The
// two take turns, one pair per iteration, so a busy machine weighs on both alike; the counters
// give the medians of both, in CPU time (this process's and the reaped child's, which the load
// changes far less than the wall time) and in wall time, the ratio of the medians, and how many
// processes the machine ran. The argument is a number of idle processes started first (each a
// `sleep 1000`), which a plain spawn never looks at.
//
//   build/bench/process/process_bench
//
// The ratio of the CPU time medians, recorded to plain, 1,000 pairs a run. "Before" is the end
// that read every process of the machine, under the registry's lock, each time a recorded group's
// leader ended; "after" looks only at the ids handed out since the leader started. Three
// alternating runs each under a load average of 10 to 15 on a shared 8-core machine, and one of
// "after" when it was quiet (load near 1.5):
//
//                               before          after, loaded    after, quiet
//   about 170 processes         1.33 to 1.35    1.01 to 1.02     1.03 (113 processes)
//   about 1,150 processes       3.05 to 3.12    0.99 to 1.02     1.04
//
// Since a process whose main thread has ended counts as running while another thread of it runs
// (its threads are read only when its stat reads 'Z'), three alternating runs of the end before and
// after, under a load average of 18 to 22:
//
//                               before          after
//   about 170 processes         1.07 to 1.08    1.07 to 1.08
//   about 1,150 processes       1.07            1.07 to 1.08
//
// The end with 100 recorded groups (BM_EndWithRecordedGroups): the median of ten runs' medians, in
// ms, the three builds taking turns run by run under a load average of 10 to 24. "No threads" is
// the end before a process's threads were read; "every zombie's" read them (in /proc/PID/task)
// for every process whose stat read 'Z', leaders known to have ended and other groups' processes
// included, about 12,600 opens an end; "the group's" reads them only for a process of the group
// looked at, never for a leader known to have ended, about 57 opens an end (of left processes
// killed and not yet reaped):
//
//                  no threads       every zombie's    the group's
//   median         461              730               475
//   runs           347 to 1,576     489 to 2,020      315 to 1,188

#include <signal.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"

namespace kivo {
namespace {

// `count` idle processes in one group of their own, killed with it.
class IdleProcesses {
  public:
    explicit IdleProcesses(std::int64_t count) {
        if (count == 0) return;
        ProcessSpec spec{"sh",
                         {"-c", "i=0; while [ $i -lt " + std::to_string(count) +
                                    " ]; do sleep 1000 & i=$((i + 1)); done; echo started; wait"},
                         {},
                         {},
                         true};
        auto child = Child::spawn(spec);
        if (!child) return;
        group_.emplace(std::move(*child));
        (void)group_->read_stdout_line();
    }
    ~IdleProcesses() {
        if (!group_) return;
        (void)group_->kill(SIGKILL);
        (void)group_->wait();
    }

  private:
    std::optional<Child> group_;
};

// Seconds of CPU time of this process and of the children it has reaped.
double cpu_seconds() {
    timespec self{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return static_cast<double>(self.tv_sec) + self.tv_nsec / 1e9 + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Sample {
    double cpu;
    double wall;
};

std::optional<Sample> spawn_and_wait(const ProcessSpec& spec) {
    const double cpu = cpu_seconds();
    const auto wall = std::chrono::steady_clock::now();
    auto child = Child::spawn(spec, Stdio::null, Stdio::null, Stdio::null);
    if (!child || !child->wait()) return std::nullopt;
    return Sample{cpu_seconds() - cpu,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count()};
}

void BM_SpawnAndWait(benchmark::State& state) {
    const IdleProcesses idle(state.range(0));
    ProcessSpec plain{"true", {}, {}, {}, false};
    ProcessSpec recorded = plain;
    recorded.at_exit = AtExit::stop;
    std::vector<double> cpu[2], wall[2];
    for (auto _ : state) {
        for (int kind = 0; kind < 2; ++kind) {
            auto sample = spawn_and_wait(kind == 0 ? plain : recorded);
            if (!sample) {
                state.SkipWithError("the child did not start or end");
                return;
            }
            cpu[kind].push_back(sample->cpu * 1e6);
            wall[kind].push_back(sample->wall * 1e6);
        }
    }
    state.counters["plain_cpu_us"] = median(cpu[0]);
    state.counters["recorded_cpu_us"] = median(cpu[1]);
    state.counters["cpu_ratio"] = median(cpu[1]) / median(cpu[0]);
    state.counters["plain_wall_us"] = median(wall[0]);
    state.counters["recorded_wall_us"] = median(wall[1]);
    state.counters["wall_ratio"] = median(wall[1]) / median(wall[0]);
    state.counters["processes"] = static_cast<double>(process_ids().size());
}
BENCHMARK(BM_SpawnAndWait)->Arg(0)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The program's end with `count` recorded groups, each a command that has ended and left a process
// running in its group, so its leader is known to have ended and its zombie kept: the end's wall
// time (the commands are started afresh before each end, untimed), and its median.
void BM_EndWithRecordedGroups(benchmark::State& state) {
    ProcessSpec command{"sh", {"-c", "sleep 300 >/dev/null 2>&1 &"}, {}, {}, false};
    command.at_exit = AtExit::stop;
    std::vector<double> ends;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            auto ran = run_and_capture(command);
            if (!ran || !ran->status.success()) {
                state.SkipWithError("a command did not run");
                return;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        const std::size_t stopped = stop_process_groups();
        const std::chrono::duration<double> end = std::chrono::steady_clock::now() - start;
        reopen_process_groups();
        if (stopped != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the end did not stop every group");
            return;
        }
        state.SetIterationTime(end.count());
        ends.push_back(end.count() * 1e3);
    }
    state.counters["end_ms"] = median(ends);
    state.counters["processes"] = static_cast<double>(process_ids().size());
}
BENCHMARK(BM_EndWithRecordedGroups)->Arg(100)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivo

#pragma once
// Child processes of the workspace tools: sh, grep and git with their output captured as text.
// What is kept of each stream is capped so a flood cannot exhaust memory; past the cap the output
// is still drained so the child never blocks on a full pipe.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "common/process.h"
#include "common/result.h"

namespace kivo {

inline constexpr std::size_t kMaxChildOutput = std::size_t{16} << 20;

// A finished (or abandoned) child with its output decoded as UTF-8, invalid bytes replaced and
// nothing trimmed; a stream that hit the cap ends with "\n... [output truncated]".
struct ChildOutput {
    ExitStatus status;
    std::string out;
    std::string err;
    // The limit passed first: the child was left running, its output drained and dropped.
    bool timed_out = false;
};

// Runs the child to its end (or its limit) in a process group of its own, stopped with the program
// if it is still running then; fails with the system's text when it cannot start.
Result<ChildOutput> run_child(const ProcessSpec& spec,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt);

// sh -c with the command text unchanged, in this program's working folder and environment.
Result<ChildOutput> run_shell_blocking(std::string command,
                                       std::optional<std::chrono::milliseconds> limit = std::nullopt);

// How a shell command handed to the blocking pool ended.
struct ShellRun {
    enum class End { finished, timed_out, start_failed, job_failed };
    End end = End::finished;
    ChildOutput output;  // finished
    std::string error;   // start_failed: the system's text; job_failed: what stopped the job
};

// Hands the command to the blocking pool and waits at most `limit`, counted from the hand-over.
ShellRun run_shell_on_pool(std::string command, std::chrono::milliseconds limit);

}  // namespace kivo

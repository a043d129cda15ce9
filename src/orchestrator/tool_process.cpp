#include "orchestrator/tool_process.h"

#include <exception>
#include <utility>

#include "common/text.h"
#include "common/thread_pool.h"

namespace kivo {
namespace {

std::string captured_text(const std::string& bytes, bool truncated) {
    std::string text = lossy_utf8(bytes);
    if (truncated) text += "\n... [output truncated]";
    return text;
}

}  // namespace

Result<ChildOutput> run_child(const ProcessSpec& spec, std::optional<std::chrono::milliseconds> limit) {
    // In a group of its own that the program stops when it ends, with whatever the command started.
    ProcessSpec own = spec;
    own.at_exit = AtExit::stop;
    CaptureOptions options;
    options.timeout = limit;
    // A command past its limit runs on to its own end; it is drained and reaped in the background.
    options.on_deadline = OnDeadline::detach;
    options.max_bytes = kMaxChildOutput;
    auto captured = run_and_capture(own, options);
    if (!captured) return err(std::move(captured).error());
    ChildOutput output;
    output.status = captured->status;
    output.out = captured_text(captured->out, captured->out_truncated);
    output.err = captured_text(captured->err, captured->err_truncated);
    output.timed_out = captured->timed_out;
    return output;
}

Result<ChildOutput> run_shell_blocking(std::string command, std::optional<std::chrono::milliseconds> limit) {
    ProcessSpec spec;
    spec.program = "sh";
    spec.args = {"-c", std::move(command)};
    return run_child(spec, limit);
}

ShellRun run_shell_on_pool(std::string command, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto job = blocking_pool().run([command = std::move(command), deadline]() mutable -> Result<ChildOutput> {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            ChildOutput never_started;
            never_started.timed_out = true;
            return never_started;
        }
        return run_shell_blocking(std::move(command), left);
    });
    ShellRun run;
    try {
        auto outcome = job.get();
        if (!outcome) {
            run.end = ShellRun::End::start_failed;
            run.error = std::move(outcome).error();
        } else {
            run.end = outcome->timed_out ? ShellRun::End::timed_out : ShellRun::End::finished;
            run.output = std::move(*outcome);
        }
    } catch (const std::exception& e) {
        run.end = ShellRun::End::job_failed;
        run.error = format_text("job failed: {}", e.what());
    } catch (...) {
        run.end = ShellRun::End::job_failed;
        run.error = "job failed with an unknown error";
    }
    return run;
}

}  // namespace kivo

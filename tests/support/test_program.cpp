/*
 * Starts a program under setpriv with its output sent to a log or a pipe, and ends it by signal,
 * then by force. Both stop() and the destructor reap the child, and ended_ records that stop() has
 * done so. The log is read from disk on request, so its text can grow between calls.
 */
#include "support/test_program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include "common/file.h"

namespace kivo::test {

Result<TestProgram> TestProgram::start(TestProgramOptions options) {
    ProcessSpec spec;
    // setpriv (util-linux) asks the kernel for SIGTERM when this process ends, then becomes the
    // program: same process, same arguments.
    spec.program = "setpriv";
    // The "--" ends setpriv's own options, so the program's arguments are left to the program.
    spec.args = {"--pdeathsig", "TERM", "--", options.program};
    spec.args.insert(spec.args.end(), options.args.begin(), options.args.end());
    spec.env = options.env;
    spec.own_process_group = true;
    // By default /opt/demo started from test process 812 logs to demo-812.log.
    spec.output_file = options.log.empty() ? std::filesystem::current_path() /
                                                 (std::filesystem::path(options.program).filename().string() +
                                                  "-" + std::to_string(::getpid()) + ".log")
                                           : options.log;
    auto child =
        Child::spawn(spec, Stdio::null, options.read_stdout ? Stdio::pipe : Stdio::file, Stdio::file);
    if (!child) return err(child.error());
    return TestProgram(std::move(*child), spec.output_file);
}

TestProgram::~TestProgram() {
    // After stop() has reaped the program its id may belong to another process, so it must not be
    // signalled again.
    if (ended_ || child_.pid() < 0) return;
    (void)child_.kill(SIGKILL);
    (void)child_.wait();
}

std::string TestProgram::log_text() const {
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> TestProgram::read_line(std::chrono::milliseconds limit) {
    auto line = child_.read_stdout_line(Clock::now() + limit);
    if (!line || line->status != Child::ReadStatus::line) return std::nullopt;
    std::string text = std::move(line->line);
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

Result<ExitStatus> TestProgram::stop(int signal_number, std::chrono::milliseconds grace, Signalled whom) {
    // ESRCH is not an error here: the wait below still reports how the program ended.
    if (whom == Signalled::program) {
        // Not yet reaped, so the id still names the program.
        if (::kill(child_.pid(), signal_number) != 0 && errno != ESRCH) return err(os_error_text(errno));
    } else if (auto sent = child_.kill(signal_number); !sent) {
        return err(sent.error());
    }
    auto status = child_.wait_until(Clock::now() + grace);
    if (!status) return err(status.error());
    // The outer result carries a failed wait; an empty inner value means the grace time ran out.
    if (!*status) {
        (void)child_.kill(SIGKILL);
        auto killed = child_.wait();
        // Set before the result is checked, so the destructor does not repeat a kill and wait that
        // failed here.
        ended_ = true;
        if (!killed) return err(killed.error());
        // An error even when the kill worked, so a program that ignores the signal cannot pass for
        // one that stopped.
        return err("still running " + std::to_string(grace.count()) + " ms after the signal; killed");
    }
    ended_ = true;
    return **status;
}

}  // namespace kivo::test

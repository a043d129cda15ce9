#pragma once
// A program a test starts. It leads its own process group; its standard error (and its standard
// output unless the test reads it) is appended to a log file, never to ctest's pipes, so a child
// left behind can never hold the test run open. Destroying the guard kills the whole group and
// reaps the program, whatever path the test left by; and should the test process itself end
// without unwinding (an abort, a crash, ctest's time limit), the program is sent SIGTERM as it
// ends, so it stops with it.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/result.h"

namespace kivo::test {

struct TestProgramOptions {
    std::string program;
    std::vector<std::string> args{};
    std::map<std::string, std::optional<std::string>> env{};
    // true: the test reads standard output through child().read_stdout_line.
    bool read_stdout = false;
    // Where the output goes; empty: "<program name>-<test process id>.log" in the working folder.
    std::filesystem::path log{};
};

class TestProgram {
  public:
    static Result<TestProgram> start(TestProgramOptions options);

    TestProgram(TestProgram&&) noexcept = default;
    TestProgram& operator=(TestProgram&&) noexcept = delete;
    ~TestProgram();

    Child& child() { return child_; }
    const std::filesystem::path& log() const { return log_; }
    // The log's text so far, for a failure message.
    std::string log_text() const;

    // Standard output's next line without its '\n'; nullopt at the deadline or the end.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

    // Who stop() signals: the whole group, or the program alone, as a session's end or "kill PID"
    // reaches it.
    enum class Signalled { group, program };

    // Sends the signal and waits up to the grace time for the program to end; past it the group is
    // killed. Answers how the program ended.
    Result<ExitStatus> stop(int signal_number = SIGTERM,
                            std::chrono::milliseconds grace = std::chrono::seconds(10),
                            Signalled whom = Signalled::group);

  private:
    TestProgram(Child child, std::filesystem::path log) : child_(std::move(child)), log_(std::move(log)) {}

    Child child_;
    std::filesystem::path log_;
    bool ended_ = false;
};

}  // namespace kivo::test

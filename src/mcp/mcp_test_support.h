#pragma once
// Test helpers of the MCP client: the scripted stand-in server (testdata/replay.sh) and a check
// that a server's process group has ended. Header-only: used by the tests alone.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/process.h"
#include "support/temp_home.h"

namespace kivo::mcp::test {

// A scripted server: started as `sh replay.sh FOLDER`, it answers each request with the next
// block of `replies` (blocks end with "---") and records what it reads.
class StandIn {
  public:
    explicit StandIn(const std::vector<std::string>& replies) {
        std::ofstream out(dir_.path() / "replies");
        for (const auto& line : replies) out << line << '\n';
    }

    std::string command() const { return "sh"; }
    std::vector<std::string> args() const { return {KIVO_MCP_TESTDATA "/replay.sh", dir_.path().string()}; }

    // The lines the server read, in order.
    std::vector<std::string> received() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_.path() / "received");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The server's pid, which is also its process group; none when it never ran.
    std::optional<pid_t> pid() const {
        std::ifstream in(dir_.path() / "pid");
        long pid = 0;
        if (!(in >> pid)) return std::nullopt;
        return static_cast<pid_t>(pid);
    }

  private:
    kivo::test::TempDir dir_{"kivo-mcp-"};
};

// Waits for every live process of the group to end, at most `bound` in all (a bound on an event,
// met at once when the group was stopped); answers whether none is left.
inline bool group_ends_within(pid_t pgid, std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto members = running_group_members(pgid);
        if (members.empty()) return true;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, members.front(), 0));
        if (fd < 0) continue;  // gone already
        pollfd pfd{fd, POLLIN, 0};
        (void)::poll(&pfd, 1, static_cast<int>(left.count()));
        ::close(fd);
    }
}

}  // namespace kivo::mcp::test

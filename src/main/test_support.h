#pragma once
// Test-only helpers of this folder: a temporary folder, a PATH swapped for a test, and a
// loopback HTTP listener.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kivo::testing_support {

// A fresh folder under /tmp, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/kivo_main_test.XXXXXX";
        path_ = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Restores PATH when destroyed.
class ScopedPath {
  public:
    ScopedPath() {
        if (const char* old = ::getenv("PATH")) old_ = old;
    }
    explicit ScopedPath(const std::string& path) : ScopedPath() { set(path); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;
    ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }
    void set(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
    const std::string& original() const { return old_; }

  private:
    std::string old_;
};

// A loopback HTTP listener on a free port of 127.0.0.1 that answers every request with a fixed
// status, or accepts connections and never answers.

class TestListener {
  public:
    // status 0: accept and stay silent.
    explicit TestListener(int status) : status_(status) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestListener() {
        stop_ = true;
        thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

    // A port with nothing listening on it (bound, then closed).
    static std::uint16_t free_port() {
        TestListener probe(0);
        return probe.port();
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (status_ == 0) {
                held_.push_back(c);
                continue;
            }
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            std::string reply =
                "HTTP/1.1 " + std::to_string(status_) +
                " Status\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: "
                "close\r\n\r\n{}";
            (void)!::write(c, reply.data(), reply.size());
            ::close(c);
        }
    }

    int status_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace kivo::testing_support

// A WebSocket client on a plain loopback socket, for what Beast's client will not send: handshakes
// left unfinished, frames sent in part, a ping between fragments. Its reads end at the socket's
// time limit, so a server that stalls fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kivo::test {

class RawWs {
  public:
    // Connects to 127.0.0.1:port; reads give up after `read_limit`.
    explicit RawWs(unsigned short port, std::chrono::seconds read_limit = std::chrono::seconds(30));
    ~RawWs();
    RawWs(const RawWs&) = delete;
    RawWs& operator=(const RawWs&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // An upgrade request for "/", with any further header lines (each ending in "\r\n").
    static std::string upgrade_request(const std::string& extra_headers = "");
    // Sends the upgrade request and reads the answer's head and first frame: whether the server
    // switched protocols and welcomed with `welcome`.
    bool upgrade(std::string_view welcome);

    // Sends what it can (the server may close meanwhile); answers whether all of it went.
    bool send(std::string_view bytes);
    // The start of a client's frame of `length` bytes (by default a whole text message), its
    // length in the shortest form, mask key 0 so the payload goes as it is.
    void send_frame_head(std::uint64_t length, char first = '\x81');
    void send_text(std::string_view text);

    // The HTTP head of the server's answer.
    std::string read_head();
    // Everything the server sends until it closes; "<timeout>" when it does not within the limit.
    std::string read_to_end();
    // The server's next frame: its opcode and payload; opcode -1 when the connection ended first.
    std::pair<int, std::string> read_frame();
    // The status of the server's close frame; 0 for another frame or none.
    int read_close_code();

  private:
    bool read_exact(char* to, std::size_t n);
    int fd_ = -1;
};

}  // namespace kivo::test

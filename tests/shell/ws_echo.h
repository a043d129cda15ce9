#pragma once
// A loopback WebSocket server for tests that echoes each text message back.

#include <cstdint>
#include <memory>

namespace kivo::test {

class WsEchoServer {
  public:
    WsEchoServer();  // listens on 127.0.0.1, a free port
    ~WsEchoServer();
    std::uint16_t port() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivo::test

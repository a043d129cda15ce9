#include "gateway/main/server.h"

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/log.h"

namespace kivo::gateway {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// The accept loop on an ephemeral loopback port, stopped at the end of the test.
class GatewayServer : public ::testing::Test {
  protected:
    void SetUp() override {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listen_fd_, 16), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        loop_ = std::thread([this] {
            run_accept_loop(listen_fd_, [](std::string_view text, const SendFrame& send) {
                if (text == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
                send("echo:" + std::string(text));
                send("done");
            });
        });
    }
    void TearDown() override {
        ::shutdown(listen_fd_, SHUT_RDWR);
        loop_.join();
        ::close(listen_fd_);
    }

    // Waits until the connection threads have logged `count` lines on standard output.
    void wait_for_out_lines(std::size_t count) {
        for (int i = 0; i < 500 && log_.out_lines().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    struct Client {
        explicit Client(unsigned short port) : ws(ioc) {
            tcp::endpoint ep(net::ip::make_address("127.0.0.1"), port);
            ws.next_layer().connect(ep);
            ws.handshake("127.0.0.1", "/any/path");
        }
        std::string read() {
            beast::flat_buffer buf;
            ws.read(buf);
            return beast::buffers_to_string(buf.data());
        }
        void send(const std::string& text) {
            ws.text(true);
            ws.write(net::buffer(text));
        }
        net::io_context ioc;
        websocket::stream<tcp::socket> ws;
    };

    CapturedLog log_;
    int listen_fd_ = -1;
    unsigned short port_ = 0;
    std::thread loop_;
};

TEST_F(GatewayServer, WelcomesAnswersInOrderAndLogsTheConnection) {
    {
        Client c(port_);
        EXPECT_EQ(c.read(), R"({"gateway":"local","type":"connected"})");
        c.send("one");
        c.send("two");
        EXPECT_EQ(c.read(), "echo:one");
        EXPECT_EQ(c.read(), "done");
        EXPECT_EQ(c.read(), "echo:two");
        EXPECT_EQ(c.read(), "done");

        // A ping is answered with a pong carrying its payload; binary messages are ignored.
        std::string pong;
        c.ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) pong = std::string(payload);
        });
        c.ws.binary(true);
        c.ws.write(net::buffer(std::string("\x01\x02")));
        c.ws.ping("payload-1");
        c.send("three");
        EXPECT_EQ(c.read(), "echo:three");
        EXPECT_EQ(pong, "payload-1");
        EXPECT_EQ(c.read(), "done");
        c.ws.close(websocket::close_code::normal);
    }
    wait_for_out_lines(2);
    auto out = log_.out_lines();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("[Gateway] Connected: 127.0.0.1:", 0), 0u);
    EXPECT_EQ(out[1],
              "[Gateway] Disconnected: " + out[0].substr(std::string("[Gateway] Connected: ").size()));
}

TEST_F(GatewayServer, ABlockedFrameStallsOnlyItsOwnConnection) {
    Client slow(port_);
    Client fast(port_);
    slow.read();
    fast.read();
    slow.send("slow");
    fast.send("quick");
    EXPECT_EQ(fast.read(), "echo:quick");  // answered while the other connection is still busy
    EXPECT_EQ(slow.read(), "echo:slow");
    slow.ws.close(websocket::close_code::normal);
    fast.ws.close(websocket::close_code::normal);
    wait_for_out_lines(4);
}

TEST_F(GatewayServer, HandshakeFailureIsLogged) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string req = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    char buf[512];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    for (int i = 0; i < 500 && log_.err_lines().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto err = log_.err_lines();
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].rfind("[Gateway] WS handshake failed from 127.0.0.1:", 0), 0u) << err[0];
    EXPECT_TRUE(log_.out_lines().empty());
}

}  // namespace
}  // namespace kivo::gateway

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

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "common/log.h"
#include "common/text.h"

namespace kivo::gateway {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

std::string peer_text(const sockaddr_in& addr) {
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
    return format_text("{}:{}", ip, ntohs(addr.sin_port));
}

bool transient_accept_error(int e) {
    return e == EINTR || e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM || e == ECONNABORTED ||
           e == EPROTO || e == EPERM || e == ETIMEDOUT || e == EAGAIN;
}

}  // namespace

void serve_connection(int fd, const std::string& peer, const FrameHandler& handler) {
    net::io_context ioc;
    boost::system::error_code ec;
    tcp::socket socket(ioc);
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
        ::close(fd);
        return;
    }
    // Replies go out as many small frames (a chat's pieces); without this each waits for an ACK.
    socket.set_option(tcp::no_delay(true), ec);
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.accept(ec);
    if (ec) {
        log_err(format_text("[Gateway] WS handshake failed from {}: {}", peer, ec.message()));
        return;
    }
    log_out(format_text("[Gateway] Connected: {}", peer));
    ws.text(true);
    // Send failures are ignored: the next read reports the broken connection.
    SendFrame send = [&ws](const std::string& text) {
        boost::system::error_code write_ec;
        ws.write(net::buffer(text), write_ec);
    };
    send(std::string(kWelcomeFrame));

    beast::flat_buffer buffer;
    for (;;) {
        ws.read(buffer, ec);  // pings are answered with their payload inside read
        if (ec) break;
        if (ws.got_text()) {
            std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            handler(text, send);
        } else {
            buffer.consume(buffer.size());
        }
    }
    log_out(format_text("[Gateway] Disconnected: {}", peer));
}

void run_accept_loop(int listen_fd, FrameHandler handler) {
    auto shared = std::make_shared<FrameHandler>(std::move(handler));
    for (;;) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (transient_accept_error(errno)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            return;
        }
        std::thread([fd, peer = peer_text(addr), shared] { serve_connection(fd, peer, *shared); }).detach();
    }
}

}  // namespace kivo::gateway

/*
 * Echoes WebSocket messages from a background thread, with accept, read and write chained as
 * asynchronous handlers on one io_context that a single thread runs. The constructor queues the
 * first accept before starting the thread, because run() returns at once when it has no work.
 */
#include "ws_echo.h"

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

namespace kivo::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

struct WsEchoServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            // One connection at a time is all the tests need.
            auto ws = std::make_shared<beast::websocket::stream<tcp::socket>>(std::move(socket));
            ws->async_accept([this, ws](beast::error_code e) {
                if (!e) echo(ws);
            });
            accept();
        });
    }

    // The next read starts only after the write has finished, so a connection never has two reads
    // or writes pending. The handlers' captures keep the stream and buffer alive; on an error the
    // last copies go and the socket closes.
    void echo(std::shared_ptr<beast::websocket::stream<tcp::socket>> ws) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        ws->async_read(*buffer, [this, ws, buffer](beast::error_code e, std::size_t) {
            if (e) return;
            ws->text(ws->got_text());
            ws->async_write(buffer->data(), [this, ws, buffer](beast::error_code w, std::size_t) {
                if (!w) echo(ws);
            });
        });
    }
};

WsEchoServer::WsEchoServer() : impl_(std::make_unique<Impl>()) {
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

WsEchoServer::~WsEchoServer() {
    // stop() ends run() without waiting for open connections, and the join keeps Impl alive until
    // no handler can be running.
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t WsEchoServer::port() const {
    return impl_->acceptor.local_endpoint().port();
}

}  // namespace kivo::test

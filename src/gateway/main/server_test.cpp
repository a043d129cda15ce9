#include "gateway/main/server.h"

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/thread_pool.h"
#include "support/raw_ws.h"
#include "support/wait.h"

namespace kivo::gateway {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

struct Client {
    explicit Client(unsigned short port, std::optional<std::string> origin = std::nullopt) : ws(ioc) {
        ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        timeval limit{30, 0};
        ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (origin) {
            ws.set_option(websocket::stream_base::decorator(
                [o = *origin](websocket::request_type& req) { req.set(http::field::origin, o); }));
        }
        ws.handshake(response, "127.0.0.1", "/any/path", handshake_error);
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
    websocket::response_type response;
    beast::error_code handshake_error;
};

// A client's frame of a payload under 126 bytes (mask key 0, so it goes as it is), or only its
// header when the payload is shorter than `length`: pieces to send together in one write.
std::string frame_bytes(char first, std::size_t length, std::string_view payload = "") {
    std::string out{first, static_cast<char>(0x80 | length)};
    out.append(4, '\0');
    out.append(payload);
    return out;
}

// The next message, or "close:" and the status when the server closed the connection instead: its
// close frame came, whether or not the closing handshake then ended cleanly (a connection closed to
// make room is closed at once, without waiting for the answer to its close).
std::string next_message(Client& c) {
    beast::flat_buffer buf;
    beast::error_code ec;
    c.ws.read(buf, ec);
    if (ec && (ec == websocket::error::closed || c.ws.reason().code != websocket::close_code::none))
        return "close:" + std::to_string(c.ws.reason().code);
    if (ec) return "error: " + ec.message();
    return beast::buffers_to_string(buf.data());
}

// A server on an ephemeral loopback port. Text starting with "now:" is answered at once on the
// serving thread ("now:big:N" with a reply of N bytes); any other goes to the pool: "wait" blocks
// until the test releases it, "big-wait:N" sends N bytes and then blocks so, a large frame is
// answered with its size; one that begins "parse-wait" is parsed only once the test lets it
// (`let_parse`), and what each parse of a large frame begins with is recorded. Every frame shows
// the token but those that begin with "anon:" (which is then taken off).
class GatewayServer : public ::testing::Test {
  protected:
    void start(ServerOptions options = {}) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 64), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        options.pool = &pool_;
        std::shared_future<void> released = release_.get_future().share();
        server_ = std::make_unique<Server>(
            fd,
            [this, released](std::string_view text) {
                FramePlan plan;
                plan.token_matched = !text.starts_with("anon:");
                if (!plan.token_matched) text.remove_prefix(5);
                if (text.size() > 64 * 1024) {
                    std::unique_lock lock(parse_mutex_);
                    parsed_.emplace_back(text.substr(0, text.find(' ')));
                    parse_changed_.notify_all();
                    if (text.starts_with("parse-wait"))
                        parse_changed_.wait(lock, [&] { return parse_permits_ > 0; }), --parse_permits_;
                }
                if (text.starts_with("now:big:")) {
                    plan.replies = {std::string(std::stoul(std::string(text.substr(8))), 'b'), "done"};
                    ++big_replies_;
                    return plan;
                }
                if (text.starts_with("now:")) {
                    plan.replies = {"echo:" + std::string(text), "done"};
                    return plan;
                }
                plan.work = [released, t = std::string(text)](const SendFrame& send) {
                    if (t.starts_with("big-wait:")) {
                        send(std::string(std::stoul(t.substr(9)), 'b'));
                        released.wait();
                        send("done");
                        return;
                    }
                    if (t == "wait") released.wait();
                    send(t.size() > 1000 ? "size:" + std::to_string(t.size()) : "echo:" + t);
                    send("done");
                };
                return plan;
            },
            options);
        loop_ = std::thread([this] {
            server_->run();
            run_returned_ = true;
        });
    }
    void TearDown() override {
        if (!released_) release_.set_value();
        let_parse(1000);
        if (server_) {
            server_->stop();
            loop_.join();
        }
    }
    void release() {
        release_.set_value();
        released_ = true;
    }
    void let_parse(int frames) {
        std::lock_guard lock(parse_mutex_);
        parse_permits_ += frames;
        parse_changed_.notify_all();
    }
    std::vector<std::string> parsed() {
        std::lock_guard lock(parse_mutex_);
        return parsed_;
    }

    // Waits until `done` holds, at most as long as for any event.
    static void wait_for(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + test::kEventWait;
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    }
    // Waits until the server has logged `out` lines on standard output and `err` on standard error.
    void wait_for_lines(std::size_t out, std::size_t err = 0) {
        wait_for([&] { return log_.out_lines().size() >= out && log_.err_lines().size() >= err; });
    }
    // Waits until the server has planned `count` big replies.
    void wait_for_big_replies(int count) {
        wait_for([&] { return big_replies_ >= count; });
    }

    CapturedLog log_;
    std::atomic<int> big_replies_{0};
    std::mutex parse_mutex_;
    std::condition_variable parse_changed_;
    int parse_permits_ = 0;
    std::vector<std::string> parsed_;
    unsigned short port_ = 0;
    std::promise<void> release_;
    bool released_ = false;
    std::unique_ptr<Server> server_;
    // Set once run() returns: before the test stops the server, it ended by itself.
    std::atomic<bool> run_returned_{false};
    ElasticPool pool_;  // destroyed first: its work posts to the server's connections
    std::thread loop_;
};

TEST_F(GatewayServer, WelcomesAnswersInFrameOrderAndLogsTheConnection) {
    start({.threads = 2});  // a connection's handlers run on its own serving thread only
    {
        Client c(port_);
        ASSERT_FALSE(c.handshake_error) << c.handshake_error.message();
        EXPECT_EQ(c.read(), R"({"gateway":"local","type":"connected"})");
        // Pool work and answers given at once keep the order of their frames.
        c.send("one");
        c.send("now:two");
        c.send("three");
        for (std::string expected : {"echo:one", "done", "echo:now:two", "done", "echo:three", "done"})
            EXPECT_EQ(c.read(), expected);

        // A ping is answered with a pong carrying its payload; binary messages are ignored.
        std::string pong;
        c.ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::pong) pong = std::string(payload);
        });
        c.ws.binary(true);
        c.ws.write(net::buffer(std::string("\x01\x02")));
        c.ws.ping("payload-1");
        c.send("four");
        EXPECT_EQ(c.read(), "echo:four");
        EXPECT_EQ(pong, "payload-1");
        EXPECT_EQ(c.read(), "done");
        c.ws.close(websocket::close_code::normal);
    }
    wait_for_lines(2);
    auto out = log_.out_lines();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("[Gateway] Connected: 127.0.0.1:", 0), 0u);
    EXPECT_EQ(out[1],
              "[Gateway] Disconnected: " + out[0].substr(std::string("[Gateway] Connected: ").size()));
}

TEST_F(GatewayServer, ABlockedFrameStallsOnlyItsOwnConnection) {
    start();
    Client slow(port_);
    Client fast(port_);
    slow.read();
    fast.read();
    slow.send("wait");
    slow.send("now:after");
    fast.send("quick");
    fast.send("now:quick");
    // Answered while the other connection is still blocked.
    for (std::string expected : {"echo:quick", "done", "echo:now:quick", "done"})
        EXPECT_EQ(fast.read(), expected);
    release();
    for (std::string expected : {"echo:wait", "done", "echo:now:after", "done"})
        EXPECT_EQ(slow.read(), expected);
}

TEST_F(GatewayServer, HandshakeFailureIsLogged) {
    start();
    test::RawWs raw(port_);
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_NE(raw.read_to_end(), "<timeout>");
    wait_for_lines(0, 1);
    auto err = log_.err_lines();
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].rfind("[Gateway] WS handshake failed from 127.0.0.1:", 0), 0u) << err[0];
    EXPECT_TRUE(log_.out_lines().empty());
}

TEST_F(GatewayServer, HandshakeThatNeverCompletesIsClosed) {
    start({.handshake_timeout = 200ms});
    test::RawWs silent(port_);
    test::RawWs partial(port_);
    ASSERT_TRUE(silent.connected() && partial.connected());
    ASSERT_TRUE(partial.send("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"));
    EXPECT_EQ(silent.read_to_end(), "");
    EXPECT_EQ(partial.read_to_end(), "");
    wait_for_lines(0, 2);
    EXPECT_EQ(log_.err_lines().size(), 2u);
    for (const auto& line : log_.err_lines())
        EXPECT_TRUE(line.ends_with(": The socket was closed due to a timeout")) << line;
    Client c(port_);  // the server goes on serving
    EXPECT_EQ(c.read(), R"({"gateway":"local","type":"connected"})");
}

// At the cap a newcomer takes the slot of the least recently active connection that has not shown
// the token: one still in its handshake (dropped), then an open one (closed with 1008). Once every
// slot is a token holder's, newcomers are closed at once; slots come back when holders leave.
TEST_F(GatewayServer, AtTheCapNewcomersTakeTokenlessSlotsButNeverAHoldersOne) {
    // Handshakes would time out only after an hour. The refusals of a burst make one line, written
    // here when a connection is served again. Two serving threads: the cap counts the connections
    // of both.
    start({.max_connections = 2, .handshake_timeout = 1h, .refusal_report_interval = 1h, .threads = 2});
    test::RawWs handshaking(port_);
    ASSERT_TRUE(handshaking.connected());
    auto open = std::make_unique<Client>(port_);
    ASSERT_FALSE(open->handshake_error) << open->handshake_error.message();
    EXPECT_EQ(open->read(), kWelcomeFrame);
    open->send("anon:now:x");
    EXPECT_EQ(open->read(), "echo:now:x");
    EXPECT_EQ(open->read(), "done");

    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<Client>(port_));
        ASSERT_FALSE(holders.back()->handshake_error)
            << i << ": " << holders.back()->handshake_error.message();
        EXPECT_EQ(holders.back()->read(), kWelcomeFrame);
        if (i == 0) {
            EXPECT_EQ(handshaking.read_to_end(), "");  // its slot went first
        }
        holders.back()->send("now:x");
        EXPECT_EQ(holders.back()->read(), "echo:now:x");
        EXPECT_EQ(holders.back()->read(), "done");
    }
    EXPECT_EQ(next_message(*open), "close:1008");

    for (int i = 0; i < 3; ++i) {
        Client refused(port_);
        EXPECT_TRUE(refused.handshake_error);
    }
    holders.clear();
    // A slot comes back once its connection is gone, a moment after it logs that it is.
    std::unique_ptr<Client> served;
    wait_for([&] {
        served = std::make_unique<Client>(port_);
        return !served->handshake_error;
    });
    ASSERT_FALSE(served->handshake_error) << served->handshake_error.message();
    EXPECT_EQ(served->read(), kWelcomeFrame);
    served->send("now:x");
    EXPECT_EQ(served->read(), "echo:now:x");
    auto err = log_.err_lines();
    ASSERT_EQ(err.size(), 3u);
    EXPECT_TRUE(err[0].ends_with(": its slot goes to a new connection")) << err[0];
    EXPECT_EQ(err[0].rfind("[Gateway] WS handshake failed from 127.0.0.1:", 0), 0u) << err[0];
    EXPECT_TRUE(err[1].ends_with(": its slot goes to a new connection")) << err[1];
    EXPECT_EQ(err[1].rfind("[Gateway] Closing 127.0.0.1:", 0), 0u) << err[1];
    EXPECT_EQ(err[2].rfind("[Gateway] Connections refused: too many connections (", 0), 0u) << err[2];
}

// A connection accepted at the cap takes the slot of one on another serving thread while the
// thread that accepts holds no connection: accepting goes on once that one is closed, and the
// server serves on. One slot and three threads: connections take the threads in turn, so every
// third newcomer lives on the third and takes the slot of one on the second, while the first has
// nothing left to do until that one's socket is closed; each such round would end a server whose
// accepting thread ran out of work then.
TEST_F(GatewayServer, AcceptingGoesOnAfterASlotIsTakenWhileTheAcceptingThreadHoldsNothingElse) {
    start({.max_connections = 1, .handshake_timeout = 1h, .threads = 3});
    std::unique_ptr<test::RawWs> last;
    for (int i = 0; i < 30; ++i) {
        ASSERT_FALSE(run_returned_) << "the server ended after newcomer " << i - 1;
        // Each is welcomed before the next comes, which takes its slot; it never shows the token.
        auto newcomer = std::make_unique<test::RawWs>(port_);
        ASSERT_TRUE(newcomer->upgrade(kWelcomeFrame))
            << "newcomer " << i << " not served" << (run_returned_ ? ": the server ended" : "");
        last = std::move(newcomer);
    }
    Client holder(port_);
    ASSERT_FALSE(holder.handshake_error) << holder.handshake_error.message();
    EXPECT_EQ(next_message(holder), kWelcomeFrame);
    holder.send("hello");
    EXPECT_EQ(next_message(holder), "echo:hello");
    EXPECT_EQ(next_message(holder), "done");
    EXPECT_EQ(last->read_close_code(), 1008);
    EXPECT_FALSE(run_returned_);
}

// A connection closed for a newcomer's slot is closed at once, though its client answers nothing:
// its close frame goes when nothing else is being written, and then its socket is closed; one whose
// reply is on its way (its client takes none of it) gets no close frame cutting into the reply.
// One with a command on the pool is closed as well, and the command ends on a closed connection.
TEST_F(GatewayServer, AConnectionClosedForANewcomersSlotIsClosedAtOnce) {
    const std::size_t mib = 1024 * 1024;
    start({.max_connections = 3,
           .handshake_timeout = 1h,
           .tokenless = {.reply_bytes = 64 * mib, .connection_reply_bytes = 64 * mib},
           .unsent_time_limit = 1h,
           .refusal_report_interval = 1h});
    // Least recently active first: each newcomer takes the slot of the next.
    test::RawWs idle(port_), running(port_), unread(port_);
    for (test::RawWs* c : {&idle, &running, &unread}) ASSERT_TRUE(c->upgrade(kWelcomeFrame));
    // Its command sends a little and then blocks: once that has come, the frame has been read.
    running.send_text("anon:big-wait:10");
    EXPECT_EQ(running.read_frame().second, "bbbbbbbbbb");
    unread.send_text("anon:now:big:" + std::to_string(32 * mib));
    wait_for_big_replies(1);

    std::vector<std::unique_ptr<Client>> holders;
    for (test::RawWs* evicted : {&idle, &running, &unread}) {
        holders.push_back(std::make_unique<Client>(port_));
        ASSERT_FALSE(holders.back()->handshake_error) << holders.back()->handshake_error.message();
        EXPECT_EQ(holders.back()->read(), kWelcomeFrame);
        holders.back()->send("now:x");
        EXPECT_EQ(holders.back()->read(), "echo:now:x");
        EXPECT_EQ(holders.back()->read(), "done");
        const std::string rest = evicted->read_to_end();
        ASSERT_NE(rest, "<timeout>");
        if (evicted == &unread) {
            EXPECT_EQ(rest.find("\x88\x02\x03\xf0"), std::string::npos);
        } else {
            EXPECT_EQ(rest, "\x88\x02\x03\xf0");  // 1008
        }
    }
    release();
    Client refused(port_);
    EXPECT_TRUE(refused.handshake_error);
    wait_for_lines(9, 3);
    for (const auto& line : log_.err_lines())
        EXPECT_TRUE(line.ends_with(": its slot goes to a new connection")) << line;
}

// What frames not yet complete hold is bounded across connections: one that would pass the bound
// makes room by closing, with 1008, the connection that has held a half-sent frame longest, which
// gives its share back at once; only a frame no such closing makes room for is refused, with 1013.
TEST_F(GatewayServer, IncompleteFramesShareOneBoundAndTheOldestHalfSentMakesRoom) {
    start({.frame_time_limit = 1h,
           .tokenless = {.frame_bytes = 1024 * 1024},
           .holders = {.frame_bytes = 1024 * 1024}});
    const std::string most(700 * 1024, 'x');
    // Each sends most of a message as its first fragment and then a ping: the answer to the ping
    // comes once the server has read the fragment.
    auto hold_most = [&](test::RawWs& c) {
        c.send_frame_head(most.size(), '\x01');
        c.send(most);
        c.send_frame_head(4, '\x89');
        c.send("ping");
        return c.read_frame();
    };
    auto close_code = [](const std::pair<int, std::string>& frame) {
        if (frame.first != 8 || frame.second.size() < 2) return 0;
        return static_cast<unsigned char>(frame.second[0]) << 8 | static_cast<unsigned char>(frame.second[1]);
    };
    test::RawWs a(port_), b(port_), c(port_);
    ASSERT_TRUE(a.upgrade(kWelcomeFrame) && b.upgrade(kWelcomeFrame) && c.upgrade(kWelcomeFrame));
    EXPECT_EQ(hold_most(a).first, 10);
    // Together they would pass the bound: the older is closed, and the newer goes on.
    EXPECT_EQ(hold_most(b).first, 10);
    EXPECT_EQ(close_code(a.read_frame()), 1008);
    b.send_frame_head(1, '\x80');
    b.send("y");
    EXPECT_EQ(b.read_frame().second, "size:" + std::to_string(most.size() + 1));
    EXPECT_EQ(b.read_frame().second, "done");

    // Alone past the bound, nothing can make room: refused.
    c.send_frame_head(1024 * 1024 + 1);
    c.send(std::string(1024 * 1024 + 1, 'z'));
    EXPECT_EQ(close_code(c.read_frame()), 1013);
    wait_for_lines(0, 1);
    ASSERT_EQ(log_.err_lines().size(), 1u);
    EXPECT_TRUE(log_.err_lines()[0].ends_with(": its half-sent frame makes room for another's"))
        << log_.err_lines()[0];
}

// By default the connections without the token hold at most 64 MiB of frames not yet complete
// together: 16 that send all but the last byte of a 4 MiB frame fit, and the 17th closes the one
// that has held its frame half sent longest, with 1008; the other 16 are answered once complete.
// No frame's time limit runs out however slowly the 68 MiB go.
TEST_F(GatewayServer, ByDefaultIncompleteFramesWithoutTheTokenHoldAtMost64MiBTogether) {
    start({.handshake_timeout = 1h, .frame_time_limit = 1h, .unsent_time_limit = 1h});
    ASSERT_EQ(TokenlessLimits{}.frame_bytes, 64u * 1024 * 1024);
    const std::string frame = "anon:" + std::string(kMaxFrameBytes - 5, 'x');
    std::vector<std::unique_ptr<test::RawWs>> clients;
    for (int i = 0; i < 17; ++i) {
        clients.push_back(std::make_unique<test::RawWs>(port_));
        ASSERT_TRUE(clients.back()->upgrade(kWelcomeFrame)) << i;
    }
    // Each sends its frame less the last byte as a first fragment, and then a ping: the answer to
    // the ping comes once the server has read the fragment, so the 17th is the one that passes.
    std::vector<int> answers;  // the opcode that answered each ping: 10 a pong, 8 a close
    for (auto& c : clients) {
        c->send_frame_head(frame.size() - 1, '\x01');
        c->send(std::string_view(frame).substr(0, frame.size() - 1));
        c->send_frame_head(4, '\x89');
        c->send("ping");
        answers.push_back(c->read_frame().first);
    }
    EXPECT_EQ(answers, std::vector<int>(17, 10));
    EXPECT_EQ(clients.front()->read_close_code(), 1008);
    for (std::size_t i = 1; i < clients.size(); ++i) {
        clients[i]->send_frame_head(1, '\x80');
        clients[i]->send("x");
        EXPECT_EQ(clients[i]->read_frame().second, "size:" + std::to_string(frame.size() - 5)) << i;
        EXPECT_EQ(clients[i]->read_frame().second, "done") << i;
    }
}

// Frames that connections without the token leave half sent hold a bound of their own: a token
// holder's large frame still fits while they hold all of theirs.
TEST_F(GatewayServer, HalfSentFramesWithoutTheTokenNeverKeepATokenHoldersOut) {
    start({.frame_time_limit = 1h,
           .tokenless = {.frame_bytes = 1024 * 1024},
           .holders = {.frame_bytes = 1024 * 1024}});
    const std::string most(700 * 1024, 'x');
    test::RawWs filling(port_), holder(port_);
    ASSERT_TRUE(filling.upgrade(kWelcomeFrame) && holder.upgrade(kWelcomeFrame));
    holder.send_frame_head(5);
    holder.send("now:x");
    EXPECT_EQ(holder.read_frame().second, "echo:now:x");
    EXPECT_EQ(holder.read_frame().second, "done");
    // Most of the bound, left half sent; the answer to the ping comes once it is read.
    filling.send_frame_head(most.size(), '\x01');
    filling.send(most);
    filling.send_frame_head(4, '\x89');
    filling.send("ping");
    EXPECT_EQ(filling.read_frame().first, 10);

    holder.send_frame_head(most.size() + 1);
    holder.send(most + "z");
    EXPECT_EQ(holder.read_frame().second, "size:" + std::to_string(most.size() + 1));
    EXPECT_EQ(holder.read_frame().second, "done");
    // The tokenless frame was left alone.
    filling.send_frame_head(1, '\x80');
    filling.send("y");
    EXPECT_EQ(filling.read_frame().second, "size:" + std::to_string(most.size() + 1));
}

// The bytes of a frame that hold the token make it a token holder's until it is handled, though
// its connection has not shown the token, and wherever fragments and reads split the token: they
// count in the holders' bound, and the frame is not closed to make room for others'. Past its
// frame the connection is what its own token made it: its parse finds none matched ("anon:"), so
// its next frame is one without the token, closed to make room like any. A frame holding the token
// that the holders' bound has no room for is refused (1013) as a holder's is.
TEST_F(GatewayServer, AFrameWhoseBytesHoldTheTokenIsAHoldersUntilItIsHandled) {
    const std::string token = "6e1f0c9d2b8a4753e0f1d2c3b4a59687";
    start({.frame_time_limit = 1h,
           .tokenless = {.frame_bytes = 1024 * 1024},
           .holders = {.frame_bytes = 1024 * 1024},
           .token = token});
    const std::string most(700 * 1024, 'x');
    // A fragment and then a ping: the answer to the ping comes once the server has read it.
    auto send_fragment = [](test::RawWs& c, std::string_view bytes, char first = '\x01') {
        c.send_frame_head(bytes.size(), first);
        c.send(bytes);
        c.send_frame_head(4, '\x89');
        c.send("ping");
        return c.read_frame().first;
    };
    auto close_code = [](const std::pair<int, std::string>& frame) {
        if (frame.first != 8 || frame.second.size() < 2) return 0;
        return static_cast<unsigned char>(frame.second[0]) << 8 | static_cast<unsigned char>(frame.second[1]);
    };
    test::RawWs recognised(port_), first(port_), second(port_), third(port_);
    for (test::RawWs* c : {&recognised, &first, &second, &third}) ASSERT_TRUE(c->upgrade(kWelcomeFrame));
    // The token split between two fragments, the second of which holds most of the bound.
    EXPECT_EQ(send_fragment(recognised, "anon:parse " + token.substr(0, 10)), 10);
    EXPECT_EQ(send_fragment(recognised, token.substr(10) + " " + most, '\x00'), 10);
    // Frames without the token hold the rest: the oldest of theirs makes room, not it.
    EXPECT_EQ(send_fragment(first, most), 10);
    EXPECT_EQ(send_fragment(second, most), 10);
    EXPECT_EQ(close_code(first.read_frame()), 1008);

    const std::size_t size = std::string("parse ").size() + token.size() + 1 + most.size() + 1;
    recognised.send_frame_head(1, '\x80');
    recognised.send("y");
    EXPECT_EQ(recognised.read_frame().second, "size:" + std::to_string(size));
    EXPECT_EQ(recognised.read_frame().second, "done");
    second.send_frame_head(1, '\x80');
    second.send("y");
    EXPECT_EQ(second.read_frame().second, "size:" + std::to_string(most.size() + 1));
    EXPECT_EQ(second.read_frame().second, "done");
    EXPECT_EQ(send_fragment(recognised, most), 10);
    EXPECT_EQ(send_fragment(third, most), 10);
    EXPECT_EQ(close_code(recognised.read_frame()), 1008);

    // The holders' bound: a holder's half-sent frame holds most of it.
    test::RawWs holder(port_), late(port_);
    ASSERT_TRUE(holder.upgrade(kWelcomeFrame) && late.upgrade(kWelcomeFrame));
    holder.send_text("now:x");
    EXPECT_EQ(holder.read_frame().second, "echo:now:x");
    EXPECT_EQ(holder.read_frame().second, "done");
    EXPECT_EQ(send_fragment(holder, most), 10);
    late.send_frame_head(token.size() + most.size());
    late.send(token + most);
    EXPECT_EQ(close_code(late.read_frame()), 1013);
}

// Large frames parse in turns within the parsing bound, and a token holder's frame takes its turn
// ahead of those of connections without the token that came before it, as does a frame whose bytes
// hold the token, though its connection has not shown it.
TEST_F(GatewayServer, LargeFramesParseInTurnsTokenHoldersFirst) {
    const std::string token = "6e1f0c9d2b8a4753e0f1d2c3b4a59687";
    start({.max_parsing_bytes = 100 * 1024, .token = token, .threads = 2});
    auto large = [](const std::string& tag) { return tag + " " + std::string(80 * 1024, 'x'); };
    std::vector<std::unique_ptr<Client>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::make_unique<Client>(port_));
        EXPECT_EQ(others.back()->read(), kWelcomeFrame);
    }
    Client holder(port_);
    EXPECT_EQ(holder.read(), kWelcomeFrame);
    holder.send("now:x");
    EXPECT_EQ(holder.read(), "echo:now:x");
    EXPECT_EQ(holder.read(), "done");

    const std::string frames[] = {large("anon:parse-wait-0"), large("anon:parse-wait-1"),
                                  large("anon:parse-wait-2"), large("anon:parse-wait-3 " + token)};
    others[0]->send(frames[0]);
    wait_for([&] { return parsed().size() == 1; });
    // Two would not fit the bound together: the others wait, and nothing else parses meanwhile.
    const Server::WaitingTurns waiting[] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 1; i < 4; ++i) {
        others[i]->send(frames[i]);
        wait_for([&] { return server_->waiting_turns() == waiting[i - 1] || parsed().size() > 1; });
        EXPECT_EQ(parsed().size(), 1u);
    }
    holder.send(large("parse-wait-holder"));
    wait_for([&] { return server_->waiting_turns().holders == 2 || parsed().size() > 1; });
    EXPECT_EQ(server_->waiting_turns(), (Server::WaitingTurns{2, 2}));

    for (std::size_t n = 2; n <= 5; ++n) {
        let_parse(1);
        wait_for([&] { return parsed().size() >= n; });
    }
    let_parse(1);
    const auto order = parsed();
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], "parse-wait-0");
    EXPECT_EQ(order[1], "parse-wait-3");
    EXPECT_EQ(order[2], "parse-wait-holder");
    EXPECT_EQ(std::set<std::string>(order.begin() + 3, order.end()),
              (std::set<std::string>{"parse-wait-1", "parse-wait-2"}));
    EXPECT_EQ(holder.read(), "size:" + std::to_string(large("parse-wait-holder").size()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(next_message(*others[i]), "size:" + std::to_string(frames[i].size() - 5)) << i;
}

// The closing handshake reads the client's frames, throwing them away, only for a moment once they
// come: a client that goes on sending instead of answering the close is cut off then, not at the
// closing handshake's time limit.
TEST_F(GatewayServer, AConnectionClosedForItsRepliesIsNoLongerRead) {
    start({.handshake_timeout = 1h, .closing_read_limit = 50ms, .tokenless = {.connection_reply_bytes = 16}});
    test::RawWs c(port_);
    ASSERT_TRUE(c.upgrade(kWelcomeFrame));
    c.send_text("anon:now:big:100");
    auto [kind, payload] = c.read_frame();
    ASSERT_EQ(kind, 8);
    // Frames instead of the answer to the close, until the server no longer takes them.
    bool cut_off = false;
    const auto end = std::chrono::steady_clock::now() + test::kEventWait;
    while (!cut_off && std::chrono::steady_clock::now() < end) {
        c.send_frame_head(1000);
        cut_off = !c.send(std::string(1000, 'x'));
    }
    EXPECT_TRUE(cut_off);
}

// Heap bytes in use across the process's arenas, mapped blocks included.
std::size_t heap_in_use() {
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A message closed at its time limit gives its bytes back before the close goes out, though the
// connection's read is still waiting then and the client never answers the close.
TEST_F(GatewayServer, AMessageClosedAtItsTimeLimitGivesItsBytesBackAtOnce) {
#ifdef KIVO_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator keeps the heap the test measures";
#endif
    start({.handshake_timeout = 1h, .frame_time_limit = 5s});
    const std::string most(3 * 1024 * 1024, 'x');
    test::RawWs c(port_);
    ASSERT_TRUE(c.upgrade(kWelcomeFrame));
    const std::size_t before = heap_in_use();
    // Most of a message as its first fragment, then a ping: its answer comes once the server has
    // read the fragment.
    c.send_frame_head(most.size(), '\x01');
    c.send(most);
    c.send_frame_head(4, '\x89');
    c.send("ping");
    ASSERT_EQ(c.read_frame().first, 10);
    EXPECT_GT(heap_in_use(), before + most.size());
    EXPECT_EQ(c.read_close_code(), 1008);
    EXPECT_LT(heap_in_use(), before + 512 * 1024);
}

// A frame once begun must be complete within the limit, counted from its header's first byte
// wherever that byte comes (alone, behind a whole frame or a ping in the same write); a connection
// between frames has none, and pings between frames begin none. A header that came while the frame
// before it was being handled counts from when its connection reads again.
TEST_F(GatewayServer, AFrameLeftIncompleteIsClosedButIdleConnectionsStay) {
    start({.frame_time_limit = 300ms});
    test::RawWs idle(port_), pinging(port_), stalled(port_), header_only(port_), head_part(port_),
        behind_frame(port_), behind_ping(port_), behind_work(port_);
    for (test::RawWs* c :
         {&idle, &pinging, &stalled, &header_only, &head_part, &behind_frame, &behind_ping, &behind_work})
        ASSERT_TRUE(c->upgrade(kWelcomeFrame));
    // First, so that its header came before any other's.
    behind_work.send(frame_bytes('\x81', 4, "wait") + frame_bytes('\x81', 100));
    pinging.send_frame_head(4, '\x89');
    pinging.send("ping");
    EXPECT_EQ(pinging.read_frame(), (std::pair<int, std::string>{10, "ping"}));
    stalled.send_frame_head(100);
    stalled.send("now:only part");
    header_only.send_frame_head(100);
    head_part.send("\x81");  // the first byte of a header
    behind_frame.send(frame_bytes('\x81', 5, "now:h") + frame_bytes('\x81', 100));
    EXPECT_EQ(behind_frame.read_frame().second, "echo:now:h");
    EXPECT_EQ(behind_frame.read_frame().second, "done");
    behind_ping.send(frame_bytes('\x89', 4, "ping") + frame_bytes('\x81', 100));
    EXPECT_EQ(behind_ping.read_frame(), (std::pair<int, std::string>{10, "ping"}));
    for (test::RawWs* c : {&stalled, &header_only, &head_part, &behind_frame, &behind_ping})
        EXPECT_EQ(c->read_close_code(), 1008);
    // The others saw the limit pass as well, and are still served.
    for (test::RawWs* c : {&idle, &pinging}) {
        c->send_frame_head(5);
        c->send("now:y");
        EXPECT_EQ(c->read_frame().second, "echo:now:y");
    }
    // Its limit passed while its first frame was handled: it is answered, and only then closed.
    release();
    EXPECT_EQ(behind_work.read_frame().second, "echo:wait");
    EXPECT_EQ(behind_work.read_frame().second, "done");
    EXPECT_EQ(behind_work.read_close_code(), 1008);
}

// Replies waiting to be sent hold at most 32 MiB across connections: a reply that would pass that
// closes its connection with 1013, and the connection holding the rest goes on. (A client that
// does not read takes a few MiB at most into the system's buffers.)
TEST_F(GatewayServer, RepliesWaitingToBeSentShareOneBound) {
    start();
    Client holding(port_), refused(port_), later(port_);
    for (Client* c : {&holding, &refused, &later}) {
        EXPECT_EQ(c->read(), kWelcomeFrame);
        c->ws.read_message_max(0);
    }
    const std::size_t most = 30 * 1024 * 1024;
    const std::string four_mib = "now:big:" + std::to_string(4 * 1024 * 1024);
    holding.send("now:big:" + std::to_string(most));
    wait_for_big_replies(1);
    refused.send(four_mib);
    EXPECT_EQ(next_message(refused), "close:1013");
    wait_for_lines(3, 1);
    ASSERT_EQ(log_.err_lines().size(), 1u);
    EXPECT_EQ(log_.err_lines()[0].rfind("[Gateway] Closing 127.0.0.1:", 0), 0u) << log_.err_lines()[0];
    EXPECT_TRUE(log_.err_lines()[0].ends_with(": too many replies wait to be sent")) << log_.err_lines()[0];

    EXPECT_EQ(next_message(holding).size(), most);
    EXPECT_EQ(next_message(holding), "done");
    // Taken: its bytes came back.
    later.send(four_mib);
    EXPECT_EQ(next_message(later).size(), 4u * 1024 * 1024);
}

// Replies of connections that have not shown the token: each may hold only a little (past it,
// 1008), and together they hold a bound of their own (past it, 1013), never the token holders'.
// A new connection is welcomed whatever they hold. (A client that does not read takes a few MiB at
// most into the system's buffers.)
TEST_F(GatewayServer, TokenlessRepliesNeverTakeTheTokenHoldersBound) {
    const std::size_t mib = 1024 * 1024;
    // The first one's reply and its "done" fill the bound of the connections without the token.
    start({.tokenless = {.reply_bytes = 7 * mib + 4, .connection_reply_bytes = 8 * mib},
           .unsent_time_limit = 1h});
    Client filling(port_), past_share(port_), past_own(port_), holder(port_);
    for (Client* c : {&filling, &past_share, &past_own, &holder}) {
        EXPECT_EQ(c->read(), kWelcomeFrame);
        c->ws.read_message_max(0);
    }
    filling.send("anon:now:big:" + std::to_string(7 * mib));
    wait_for_big_replies(1);
    past_share.send("anon:now:big:" + std::to_string(4 * mib));
    EXPECT_EQ(next_message(past_share).substr(0, 20), "close:1013");
    past_own.send("anon:now:big:" + std::to_string(8 * mib + 1));
    EXPECT_EQ(next_message(past_own).substr(0, 20), "close:1008");
    wait_for_lines(4, 2);
    for (const auto& line : log_.err_lines())
        EXPECT_TRUE(line.ends_with(": too many replies wait to be sent")) << line;

    Client late(port_);
    EXPECT_EQ(next_message(late), kWelcomeFrame);
    // The whole bound of token holders is there for them.
    const std::size_t most = 30 * mib;
    holder.send("now:big:" + std::to_string(most));
    EXPECT_EQ(next_message(holder).size(), most);
    EXPECT_EQ(next_message(holder), "done");
    EXPECT_EQ(next_message(filling).size(), 7 * mib);
}

// A client must go on taking its replies while its connection has stopped reading for them, while
// more than the stalled amount waits, and, before it shows the token, while any waits; one that
// takes nothing for the limit is closed with 1008. A token holder whose command still runs, with
// less than the stalled amount waiting, is not.
TEST_F(GatewayServer, AClientThatTakesNoneOfItsRepliesIsClosed) {
    const std::size_t mib = 1024 * 1024;
    // The closing handshake would time out only after an hour: a client closed with 1008 reads
    // the close frame behind what it left unread, however late it comes to it.
    start({.handshake_timeout = 1h,
           .tokenless = {.reply_bytes = 16 * mib, .connection_reply_bytes = 16 * mib},
           .holders = {.reply_bytes = 64 * mib},
           .stalled_reply_bytes = 16 * mib,
           .unsent_time_limit = 300ms});
    struct Case {
        const char* name;
        std::string frame;
    };
    const Case closed[] = {
        {"stopped reading", "now:big:" + std::to_string(8 * mib)},
        {"past the stalled amount", "big-wait:" + std::to_string(24 * mib)},
        {"token not shown", "anon:big-wait:" + std::to_string(8 * mib)},
    };
    // First, so that its limit, had it one, would pass before the others'.
    Client running(port_);
    EXPECT_EQ(running.read(), kWelcomeFrame);
    running.ws.read_message_max(0);
    running.send("big-wait:" + std::to_string(8 * mib));
    std::vector<std::unique_ptr<Client>> clients;
    for (const auto& c : closed) {
        clients.push_back(std::make_unique<Client>(port_));
        EXPECT_EQ(clients.back()->read(), kWelcomeFrame);
        clients.back()->ws.read_message_max(0);
        clients.back()->send(c.frame);
    }
    wait_for_lines(4, std::size(closed));
    EXPECT_EQ(log_.err_lines().size(), std::size(closed));
    for (const auto& line : log_.err_lines())
        EXPECT_TRUE(line.ends_with(": its replies are not taken")) << line;
    // The close goes out between two pieces of the reply being written, cutting it short.
    for (std::size_t i = 0; i < std::size(closed); ++i)
        EXPECT_EQ(next_message(*clients[i]).substr(0, 20), "close:1008") << closed[i].name;

    // Its reply is taken while its command still runs: once the command ends, its connection reads
    // again with nothing left waiting, and no limit for replies not taken applies to it then.
    EXPECT_EQ(next_message(running).size(), 8 * mib);
    release();
    EXPECT_EQ(next_message(running), "done");
    running.send("now:x");
    EXPECT_EQ(next_message(running), "echo:now:x");
}

TEST_F(GatewayServer, FramesOverFourMiBCloseWithMessageTooBig) {
    start();
    Client c(port_);
    c.read();
    c.ws.read_message_max(0);
    c.send(std::string(kMaxFrameBytes, 'x'));
    EXPECT_EQ(c.read(), "size:" + std::to_string(kMaxFrameBytes));
    EXPECT_EQ(c.read(), "done");
    c.send(std::string(kMaxFrameBytes + 1, 'x'));
    beast::flat_buffer buf;
    beast::error_code ec;
    c.ws.read(buf, ec);
    EXPECT_EQ(ec, websocket::error::closed) << ec.message();
    EXPECT_EQ(c.ws.reason().code, websocket::close_code::too_big);
    EXPECT_EQ(static_cast<int>(websocket::close_code::too_big), 1009);
}

TEST_F(GatewayServer, BrowserOriginsOtherThanTheAppsOwnAreRefused) {
    start();
    struct Case {
        std::optional<std::string> origin;  // nullopt: no Origin header, as programs send
        bool served;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"app://localhost", true},
        {"http://localhost:3000", true},
        {"http://localhost", true},
        {"http://127.0.0.1:5173", true},
        {"http://127.0.0.1", true},
        {"https://evil.example", false},
        {"http://evil.example", false},
        {"app://localhost.evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"app://localhost:8080", false},
        {"http://localhost:", false},
        {"http://localhost:99999", false},
        {"http://localhost:3000/", false},
        {"https://localhost", false},
        {"http://[::1]:3000", false},
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string name = c.origin.value_or("<none>");
        test::RawWs raw(port_);
        ASSERT_TRUE(
            raw.send("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                     (c.origin ? "Origin: " + *c.origin + "\r\n" : std::string()) + "\r\n"));
        std::string head = raw.read_head();
        EXPECT_EQ(head.substr(0, 12), c.served ? "HTTP/1.1 101" : "HTTP/1.1 403") << name << ": " << head;
        EXPECT_EQ(origin_allowed(c.origin), c.served) << name;
    }
}

}  // namespace
}  // namespace kivo::gateway

#include "gateway/main/server.h"

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "common/thread_pool.h"

namespace kivo::gateway {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// A connection's socket and timer name their context's executor type: the type-erased default
// would be copied, compared and destroyed in every read and write of every frame.
using Executor = net::io_context::executor_type;
using Socket = net::basic_stream_socket<tcp, Executor>;
using Timer = net::basic_waitable_timer<std::chrono::steady_clock,
                                        net::wait_traits<std::chrono::steady_clock>, Executor>;

// The connection's socket, which tells its owner whenever bytes arrive: a frame's time limit starts
// at the first byte of its header, which the WebSocket layer takes in without a word until
// payload follows.
class ArrivalSocket : public Socket {
  public:
    explicit ArrivalSocket(Socket socket) : Socket(std::move(socket)) {}

    // Called with every read that brought bytes; set once by the owner.
    std::function<void()> on_bytes;

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        Socket::async_read_some(buffers, [this, inner = std::forward<Handler>(handler)](
                                             beast::error_code ec, std::size_t n) mutable {
            if (n > 0 && on_bytes) on_bytes();
            std::move(inner)(ec, n);
        });
    }
};

// The closing handshake ends the socket as it would a plain one (found by argument lookup).
template <class Handler>
void async_teardown(beast::role_type role, ArrivalSocket& socket, Handler&& handler) {
    websocket::async_teardown(role, static_cast<Socket&>(socket), std::forward<Handler>(handler));
}

// A read buffer that grew past this for a large frame is given back once the frame is handled.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;
// Frames larger than this are parsed on the pool rather than on a serving thread.
constexpr std::size_t kInlineFrameBytes = 64 * 1024;
// A frame is read in pieces of at most this much, so what an incomplete frame holds is counted
// as it grows.
constexpr std::size_t kReadPieceBytes = 64 * 1024;
// An incomplete frame is kept in blocks of this size, above the allocator's threshold for mapping
// blocks on their own (set in main).
constexpr std::size_t kPieceBlockBytes = 1024 * 1024;
// A connection whose client does not take its replies reads no further frames until this much
// or less is waiting to be sent.
constexpr std::size_t kMaxPendingBytes = 1024 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

bool transient_accept_error(const boost::system::error_code& ec) {
    if (ec.category() != boost::system::system_category()) return false;
    switch (ec.value()) {
        case EINTR:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ETIMEDOUT:
        case EAGAIN:
            return true;
        default:
            return false;
    }
}

bool is_port(std::string_view digits) {
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::vector<std::unique_ptr<net::io_context>> make_contexts(unsigned threads) {
    std::vector<std::unique_ptr<net::io_context>> contexts;
    // Each is run by one thread only (work from the pool still posts to it from others).
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        contexts.push_back(std::make_unique<net::io_context>(1));
    return contexts;
}

}  // namespace

std::size_t default_connection_cap() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
    rlim_t usable = limit.rlim_cur > 2 * kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors
                                                              : limit.rlim_cur / 2;
    return std::clamp<std::size_t>(static_cast<std::size_t>(usable), 1, kMaxConnections);
}

unsigned default_serving_threads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxServingThreads);
}

bool origin_allowed(std::optional<std::string_view> origin) {
    if (!origin) return true;
    if (*origin == "app://localhost") return true;
    for (std::string_view host : {"http://localhost", "http://127.0.0.1"}) {
        if (!origin->starts_with(host)) continue;
        std::string_view rest = origin->substr(host.size());
        if (rest.empty()) return true;
        if (rest.front() == ':' && is_port(rest.substr(1))) return true;
    }
    return false;
}

struct Server::State {
    State(int listen_fd, FrameHandler frame_handler, ServerOptions opts)
        : handler(std::move(frame_handler)),
          options(opts),
          contexts(make_contexts(opts.threads)),
          ioc(*contexts.front()) {
        if (options.max_connections == 0) options.max_connections = default_connection_cap();
        pool = options.pool ? options.pool : &blocking_pool();
        acceptor.assign(tcp::v4(), listen_fd);
    }

    void accept();
    // Connections refused beyond the cap: counted, and logged as one line when the burst ends
    // (the report interval has passed, or a connection is served again).
    void refused_one();
    void report_refused();
    void job_started() {
        std::lock_guard lock(jobs_mutex);
        ++jobs;
    }
    void job_ended() {
        std::lock_guard lock(jobs_mutex);
        if (--jobs == 0) jobs_done.notify_all();
    }

    FrameHandler handler;
    ServerOptions options;
    ElasticPool* pool = nullptr;
    std::atomic<std::size_t> connections{0};
    // Bytes held by frames not yet complete, across all connections.
    std::atomic<std::size_t> partial_frame_bytes{0};
    std::mutex jobs_mutex;
    std::condition_variable jobs_done;
    std::size_t jobs = 0;
    // One reactor per serving thread; each connection lives on one of them, handed out in turn at
    // accept, so its handlers never run at once and need no strand. Declared after the members
    // above: destroying a context destroys the connections still queued in it, which use them.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    // The contexts that have a thread to run them (run() sets it once its threads are started).
    std::size_t serving = 1;
    std::size_t next_context = 0;
    // Accepting, its retries and the refusal count run on the first context.
    net::io_context& ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer retry{ioc};
    net::steady_timer refused_report{ioc};
    std::size_t refused = 0;
    tcp::endpoint peer;

    void stop_all() {
        for (auto& context : contexts) context->stop();
    }
};

namespace {

// One connection, on the context of one serving thread. Every member is used there only; work on
// the pool reaches it by posting there.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Socket socket, std::string peer, Server::State& server)
        : server_(server), peer_(std::move(peer)), ws_(ArrivalSocket(std::move(socket))) {}
    ~Session() {
        release_slot();
        release_partial();
    }

    Executor executor() { return ws_.get_executor(); }

    void start() {
        // Both are members of this session, so they never outlive it.
        ws_.next_layer().on_bytes = [this] { on_bytes(); };
        ws_.control_callback(
            [this](websocket::frame_type kind, beast::string_view) { on_control_frame(kind); });
        deadline_ = std::chrono::steady_clock::now() + server_.options.handshake_timeout;
        // At the deadline the socket is closed, which ends whatever step of the handshake waits then.
        wait_until(deadline_);
        parser_.emplace();
        http::async_read(
            ws_.next_layer(), buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_request(ec); });
    }

  private:
    // handshake: the upgrade, under its time limit. open: frames are read, each begun one under
    // the frame time limit. closing: the closing handshake, under the handshake's time limit.
    // done: the socket is closed. Whatever an incomplete frame holds is given back on leaving open.
    enum class Phase { handshake, open, closing, done };

    // An open connection holds its slot while a command of its own still runs; one whose handshake
    // failed gives it back at once.
    void release_slot() {
        if (counted_) server_.connections.fetch_sub(1);
        counted_ = false;
    }

    void handshake_failed(std::string_view why) {
        release_slot();
        phase_ = Phase::done;
        new_timer_generation();
        log_err(format_text("[Gateway] WS handshake failed from {}: {}", peer_, why));
        beast::error_code ignored;
        ws_.next_layer().shutdown(Socket::shutdown_both, ignored);
        ws_.next_layer().close(ignored);
    }
    // A handshake step that failed because the time limit closed the socket says so.
    void handshake_step_failed(beast::error_code ec) {
        if (handshake_timed_out_) ec = beast::error::timeout;
        handshake_failed(ec.message());
    }

    // The one timer keeps the time limit of the phase. A phase change starts a new generation of
    // it; a wait of an older generation does nothing when it ends.
    void wait_until(std::chrono::steady_clock::time_point at) {
        timer_pending_ = true;
        timer_.expires_at(at);
        timer_.async_wait([self = shared_from_this(), generation = timer_generation_](beast::error_code ec) {
            if (generation != self->timer_generation_) return;
            self->timer_pending_ = false;
            if (!ec) self->limit_passed();
        });
    }
    void new_timer_generation() {
        ++timer_generation_;
        if (timer_pending_) timer_.cancel();
        timer_pending_ = false;
    }
    void limit_passed() {
        switch (phase_) {
            case Phase::handshake: {
                handshake_timed_out_ = true;
                beast::error_code ignored;
                ws_.next_layer().close(ignored);
                return;
            }
            case Phase::open: {
                // A frame that ended meanwhile leaves the timer idle; the next one's first byte
                // starts it again.
                if (!frame_begun_) return;
                const auto limit = *frame_begun_ + server_.options.frame_time_limit;
                if (std::chrono::steady_clock::now() < limit) return wait_until(limit);
                return close_with(websocket::close_code::policy_error);
            }
            case Phase::closing:
                return finish();
            case Phase::done:
                return;
        }
    }

    // Bytes came in: the first of a frame starts its time limit. The timer is set only when it is
    // idle; one still set for an earlier frame's limit fires early and waits on to this one's.
    void on_bytes() {
        if (phase_ != Phase::open || frame_begun_) return;
        frame_begun_ = std::chrono::steady_clock::now();
        if (!timer_pending_) wait_until(*frame_begun_ + server_.options.frame_time_limit);
    }
    // A ping or pong between messages was what the bytes began; one between the fragments of a
    // message leaves its limit running.
    void on_control_frame(websocket::frame_type kind) {
        if (phase_ == Phase::open && kind != websocket::frame_type::close && ws_.is_message_done())
            frame_begun_.reset();
    }

    void on_request(beast::error_code ec) {
        if (ec) return handshake_step_failed(ec);
        request_ = parser_->release();
        parser_.reset();
        // A client sends nothing before the upgrade's answer; anything it did is dropped.
        buffer_ = beast::flat_buffer();
        auto origins = request_.equal_range(http::field::origin);
        std::optional<std::string_view> origin;
        std::size_t origin_count = 0;
        for (auto it = origins.first; it != origins.second; ++it, ++origin_count) {
            origin = std::string_view(it->value().data(), it->value().size());
        }
        if (origin_count > 1 || !origin_allowed(origin)) return refuse_origin(origin.value_or(""));

        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                                          std::chrono::steady_clock::now());
        websocket::stream_base::timeout timeouts{std::max(left, std::chrono::milliseconds(1)),
                                                 websocket::stream_base::none(), false};
        ws_.set_option(timeouts);
        ws_.read_message_max(server_.options.max_frame_bytes);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code accept_ec) {
            self->on_accept(accept_ec);
        });
    }

    void refuse_origin(std::string_view origin) {
        auto res =
            std::make_shared<http::response<http::string_body>>(http::status::forbidden, request_.version());
        res->set(http::field::connection, "close");
        res->set(http::field::content_type, "text/plain");
        res->body() = "Origin not allowed\n";
        res->prepare_payload();
        std::string why = format_text("Origin not allowed: {}", origin);
        http::async_write(ws_.next_layer(), *res,
                          [self = shared_from_this(), res, why](beast::error_code, std::size_t) {
                              self->handshake_failed(why);
                          });
    }

    void on_accept(beast::error_code ec) {
        request_ = {};
        if (ec) return handshake_step_failed(ec);
        new_timer_generation();
        // No idle limit on an open connection; the closing handshake has the handshake's.
        ws_.set_option(websocket::stream_base::timeout{server_.options.handshake_timeout,
                                                       websocket::stream_base::none(), false});
        phase_ = Phase::open;
        log_out(format_text("[Gateway] Connected: {}", peer_));
        ws_.text(true);
        send(std::string(kWelcomeFrame));
        read();
    }

    void read() {
        reading_ = true;
        ws_.async_read_some(
            buffer_, kReadPieceBytes,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        reading_ = false;
        if (ec) finish();  // pings were answered inside the read; a close ends it here
        if (phase_ != Phase::open) {
            // Closing or closed while this read ran: its piece goes now.
            buffer_ = beast::flat_buffer();
            return;
        }
        if (!ws_.is_message_done()) {
            if (!hold_partial(held_partial_ + buffer_.size()))
                return close_with(websocket::close_code::try_again_later);
            keep_piece();
            return read();
        }
        release_partial();
        frame_begun_.reset();
        if (!ws_.got_text()) {
            blocks_.clear();
            buffer_.consume(buffer_.size());
            return read_next();
        }
        // A frame read in one piece is planned where it lies in the read buffer; one read in
        // several is joined first.
        const bool in_blocks = !blocks_.empty();
        std::string joined;
        if (in_blocks) {
            keep_piece();
            joined = join_blocks();
        }
        const auto data = buffer_.cdata();
        const std::string_view text =
            in_blocks ? std::string_view(joined)
                      : std::string_view(static_cast<const char*>(data.data()), data.size());
        FramePlan plan;
        std::shared_ptr<const std::string> large;
        if (text.size() > kInlineFrameBytes) {
            // Parsing a large frame takes a while: on the pool, so other connections go on.
            large = in_blocks ? std::make_shared<const std::string>(std::move(joined))
                              : std::make_shared<const std::string>(text);
            plan.work = [handler = server_.handler, large](const SendFrame& out) {
                FramePlan inner = handler(*large);
                for (const auto& reply : inner.replies) out(reply);
                if (inner.work) inner.work(out);
            };
        } else {
            try {
                plan = server_.handler(text);
            } catch (const std::exception& e) {
                log_err(format_text("[Gateway] Frame from {} failed: {}", peer_, e.what()));
            }
        }
        buffer_.consume(buffer_.size());
        if (buffer_.capacity() > kKeptBufferBytes) buffer_ = beast::flat_buffer();
        for (auto& reply : plan.replies) send(std::move(reply));
        if (plan.work) return run_on_pool(std::move(plan.work), std::move(plan.no_worker), std::move(large));
        read_next();
    }

    // An incomplete frame's bytes are kept apart from the read buffer, which a read in flight
    // writes into, so they can be given back at any moment. They fill blocks large enough to be
    // mapped on their own: a block's pages are resident only as they fill, and go back to the
    // system as soon as it is freed.
    void keep_piece() {
        const auto data = buffer_.cdata();
        const char* next = static_cast<const char*>(data.data());
        std::size_t left = data.size();
        while (left > 0) {
            if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
                blocks_.emplace_back();
                blocks_.back().reserve(kPieceBlockBytes);
            }
            std::string& block = blocks_.back();
            const std::size_t n = std::min(left, block.capacity() - block.size());
            block.append(next, n);
            next += n;
            left -= n;
        }
        buffer_.consume(buffer_.size());
    }
    std::string join_blocks() {
        std::size_t total = 0;
        for (const auto& block : blocks_) total += block.size();
        std::string joined;
        joined.reserve(total);
        for (auto& block : blocks_) {
            joined += block;
            std::string().swap(block);
        }
        blocks_.clear();
        return joined;
    }

    // What an incomplete frame holds, counted against the limit shared by all connections;
    // false when this frame would pass it. The growth is taken only when it fits, so connections
    // growing at once on other serving threads never close each other for one frame's excess.
    bool hold_partial(std::size_t bytes) {
        if (bytes <= held_partial_) return true;
        const std::size_t more = bytes - held_partial_;
        std::size_t total = server_.partial_frame_bytes.load();
        do {
            if (total + more > server_.options.max_partial_frame_bytes) return false;
        } while (!server_.partial_frame_bytes.compare_exchange_weak(total, total + more));
        held_partial_ = bytes;
        return true;
    }
    void release_partial() {
        if (held_partial_ > 0) server_.partial_frame_bytes.fetch_sub(held_partial_);
        held_partial_ = 0;
    }
    // Leaving open: the share goes back and so do the frame's bytes. The read buffer goes too,
    // unless a read in flight still writes into it; it gives it back when it returns.
    void drop_partial() {
        release_partial();
        frame_begun_.reset();
        std::vector<std::string>().swap(blocks_);
        if (!reading_) buffer_ = beast::flat_buffer();
    }

    // Closes with a status the client can read. The closing handshake has the handshake's time
    // limit; past it (or when it cannot even begin, behind a write the client does not take) the
    // connection is dropped.
    void close_with(websocket::close_code code) {
        if (phase_ != Phase::open) return;
        phase_ = Phase::closing;
        drop_partial();
        new_timer_generation();
        wait_until(std::chrono::steady_clock::now() + server_.options.handshake_timeout);
        ws_.async_close(websocket::close_reason(code),
                        [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    // The work runs on the pool; its replies and then the next read are posted to this context in
    // that order, so they keep the order of the frames. `large` is the text of a frame not yet
    // planned (parsed on the pool), for the answer when no worker can be had.
    void run_on_pool(std::function<void(const SendFrame&)> work, std::vector<std::string> no_worker,
                     std::shared_ptr<const std::string> large) {
        auto self = shared_from_this();
        server_.job_started();
        auto job = [self, work = std::move(work)] {
            SendFrame out = [self](const std::string& text) {
                net::post(self->ws_.get_executor(), [self, text] { self->send(text); });
            };
            try {
                work(out);
            } catch (const std::exception& e) {
                log_err(format_text("[Gateway] Frame from {} failed: {}", self->peer_, e.what()));
            }
            net::post(self->ws_.get_executor(), [self] { self->read_next(); });
            self->server_.job_ended();
        };
        try {
            server_.pool->submit(std::move(job));
        } catch (const std::exception& e) {
            // The pool drops a job it could not start a worker for: the frame gets its failure
            // answer here and the connection goes on.
            server_.job_ended();
            log_err(format_text("[Gateway] No worker for a frame from {}: {}", peer_, e.what()));
            if (large) {
                try {
                    FramePlan plan = server_.handler(*large);
                    for (auto& reply : plan.replies) send(std::move(reply));
                    if (plan.work) no_worker = std::move(plan.no_worker);
                } catch (const std::exception& parse_error) {
                    log_err(format_text("[Gateway] Frame from {} failed: {}", peer_, parse_error.what()));
                }
            }
            for (auto& reply : no_worker) send(std::move(reply));
            read_next();
        }
    }

    void read_next() {
        if (phase_ != Phase::open) return;
        if (pending_bytes_ > kMaxPendingBytes) {
            read_after_drain_ = true;
            return;
        }
        read();
    }

    // Send failures are ignored: the read that follows reports the broken connection.
    void send(std::string text) {
        if (phase_ != Phase::open) return;
        pending_bytes_ += text.size();
        outbox_.push_back(std::move(text));
        if (!writing_) write();
    }

    void write() {
        writing_ = true;
        ws_.async_write(
            net::buffer(outbox_.front()),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        pending_bytes_ -= outbox_.front().size();
        outbox_.pop_front();
        if (ec || phase_ != Phase::open) {
            pending_bytes_ = 0;
            outbox_.clear();
        }
        if (!outbox_.empty()) {
            write();
        } else {
            writing_ = false;
        }
        if (read_after_drain_ && phase_ == Phase::open && pending_bytes_ <= kMaxPendingBytes) {
            read_after_drain_ = false;
            read();
        }
    }

    void finish() {
        if (phase_ != Phase::open && phase_ != Phase::closing) return;
        phase_ = Phase::done;
        if (!writing_) {  // else the write in flight still uses the first one
            outbox_.clear();
            pending_bytes_ = 0;
        }
        drop_partial();
        new_timer_generation();
        log_out(format_text("[Gateway] Disconnected: {}", peer_));
        // The descriptor goes now, even while a command of this connection still runs.
        beast::error_code ignored;
        ws_.next_layer().close(ignored);
    }

    Server::State& server_;
    const std::string peer_;
    // On the socket itself: a stream layer with time limits would cost every read and write of
    // every frame, for limits the one timer below keeps.
    websocket::stream<ArrivalSocket> ws_;
    Phase phase_ = Phase::handshake;
    Timer timer_{ws_.get_executor()};
    std::uint64_t timer_generation_ = 0;
    bool timer_pending_ = false;
    // When the frame being read began (its first byte came in); none between frames.
    std::optional<std::chrono::steady_clock::time_point> frame_begun_;
    std::size_t held_partial_ = 0;
    // The bytes of the frame being read, kept until it is complete.
    std::vector<std::string> blocks_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::request<http::empty_body> request_;
    std::chrono::steady_clock::time_point deadline_;
    std::deque<std::string> outbox_;
    std::size_t pending_bytes_ = 0;
    bool reading_ = false;  // a read in flight writes into buffer_
    bool writing_ = false;
    bool read_after_drain_ = false;
    bool counted_ = true;
    bool handshake_timed_out_ = false;
};

}  // namespace

void Server::State::accept() {
    net::io_context& home = *contexts[next_context++ % serving];
    acceptor.async_accept(home, peer, [this](beast::error_code ec, Socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted) return;
            if (!transient_accept_error(ec)) {
                stop_all();
                return;
            }
            retry.expires_after(kAcceptRetry);
            retry.async_wait([this](beast::error_code wait_ec) {
                if (!wait_ec) accept();
            });
            return;
        }
        // Beyond the cap a connection is closed at once, before it costs anything more.
        if (connections.fetch_add(1) >= options.max_connections) {
            connections.fetch_sub(1);
            beast::error_code ignored;
            socket.close(ignored);
            refused_one();
        } else {
            report_refused();
            std::string peer_text = format_text("{}:{}", peer.address().to_string(), peer.port());
            beast::error_code ignored;
            // Replies go out as many small frames (a chat's pieces); without this each waits for
            // an ACK.
            socket.set_option(tcp::no_delay(true), ignored);
            try {
                // Started on its own context's thread, which runs all its handlers from then on.
                auto session = std::make_shared<Session>(std::move(socket), std::move(peer_text), *this);
                net::post(session->executor(), [session] { session->start(); });
            } catch (const std::exception& e) {
                log_err(format_text("[Gateway] Connection from {} dropped: {}", peer_text, e.what()));
            }
        }
        accept();
    });
}

void Server::State::refused_one() {
    if (refused++ > 0) return;
    refused_report.expires_after(options.refusal_report_interval);
    refused_report.async_wait([this](beast::error_code ec) {
        if (!ec) report_refused();
    });
}

void Server::State::report_refused() {
    if (refused == 0) return;
    log_err(format_text("[Gateway] Connections refused: too many connections ({})", refused));
    refused = 0;
    refused_report.cancel();
}

Server::Server(int listen_fd, FrameHandler handler, ServerOptions options)
    : state_(std::make_shared<State>(listen_fd, std::move(handler), options)) {}

Server::~Server() {
    stop();
    // Work still on the pool posts to the connections' contexts: wait for it before they go.
    std::unique_lock lock(state_->jobs_mutex);
    state_->jobs_done.wait(lock, [this] { return state_->jobs == 0; });
}

void Server::run() {
    State& s = *state_;
    auto serve = [](net::io_context& context) {
        for (;;) {
            try {
                context.run();
                return;
            } catch (const std::exception& e) {
                log_err(format_text("[Gateway] Serving error: {}", e.what()));
            }
        }
    };
    std::vector<std::thread> more;
    for (std::size_t i = 1; i < s.contexts.size(); ++i) {
        net::io_context& context = *s.contexts[i];
        try {
            more.emplace_back([&context, serve] {
                auto keep = net::make_work_guard(context);  // idle until stop()
                serve(context);
            });
        } catch (const std::exception&) {
            break;  // fewer serving threads still serve
        }
    }
    s.serving = 1 + more.size();
    s.accept();
    serve(s.ioc);
    s.stop_all();
    for (auto& t : more) t.join();
}

void Server::stop() {
    state_->stop_all();
}

}  // namespace kivo::gateway

#include "gateway/main/server.h"

// Boost 1.74's Asio needs <utility> included before it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "common/thread_pool.h"
#include "gateway/main/token_search.h"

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

// The connection's socket, which tells its owner what it reads and when its client takes bytes
// written: a frame's time limit starts at the first byte of its header, which the WebSocket layer
// takes in without a word until payload follows, and a client that takes nothing is told apart
// from one that takes a large reply slowly. It knows whether a write is on its way, so that a
// close frame written past the WebSocket layer never cuts into another frame.
class ArrivalSocket : public Socket {
  public:
    explicit ArrivalSocket(Socket socket) : Socket(std::move(socket)) {}

    // Called with the bytes of every read, and after every write that the client took bytes of;
    // set once by the owner.
    std::function<void(const unsigned char* bytes, std::size_t n)> on_bytes;
    std::function<void()> on_taken;

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        Socket::async_read_some(buffers, [this, buffers, inner = std::forward<Handler>(handler)](
                                             beast::error_code ec, std::size_t n) mutable {
            if (on_bytes) {
                std::size_t left = n;
                for (auto it = net::buffer_sequence_begin(buffers);
                     left > 0 && it != net::buffer_sequence_end(buffers); ++it) {
                    const net::const_buffer piece = *it;
                    const std::size_t k = std::min(left, piece.size());
                    on_bytes(static_cast<const unsigned char*>(piece.data()), k);
                    left -= k;
                }
            }
            std::move(inner)(ec, n);
        });
    }

    template <class ConstBuffers, class Handler>
    void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        ++writing_;
        Socket::async_write_some(buffers, [this, inner = std::forward<Handler>(handler)](
                                              beast::error_code ec, std::size_t n) mutable {
            --writing_;
            if (n > 0 && on_taken) on_taken();
            std::move(inner)(ec, n);
        });
    }

    // A frame's writes follow one another from within the last one's handler: between handlers, no
    // write on its way means no frame begun and not ended.
    bool writing() const { return writing_ > 0; }

  private:
    std::size_t writing_ = 0;
};

// The closing handshake ends the socket as it would a plain one (found by argument lookup).
template <class Handler>
void async_teardown(beast::role_type role, ArrivalSocket& socket, Handler&& handler) {
    websocket::async_teardown(role, static_cast<Socket&>(socket), std::forward<Handler>(handler));
}

// Follows the frame headers in the bytes a connection reads, to know since when a message (or a
// control frame between messages) has been arriving: from the first byte of its first header,
// wherever that byte came (alone, behind a whole message in the same read, behind a ping). The
// WebSocket layer judges the frames; a stream it refuses ends the connection whatever this reads.
class FrameClock {
  public:
    using Time = std::chrono::steady_clock::time_point;

    void feed(const unsigned char* bytes, std::size_t n, Time now) {
        while (n > 0) {
            if (state_ == State::payload) {
                const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, n));
                remaining_ -= k;
                bytes += k;
                n -= k;
                if (remaining_ == 0) frame_ended();
                continue;
            }
            const unsigned char b = *bytes++;
            --n;
            switch (state_) {
                case State::first:
                    if (!begun_) begun_ = now;
                    fin_ = (b & 0x80) != 0;
                    control_ = (b & 0x08) != 0;
                    state_ = State::second;
                    break;
                case State::second:
                    masked_ = (b & 0x80) != 0;
                    remaining_ = b & 0x7f;
                    if (remaining_ >= 126) {
                        needed_ = remaining_ == 126 ? 2 : 8;
                        remaining_ = 0;
                        state_ = State::length;
                    } else {
                        length_known();
                    }
                    break;
                case State::length:
                    remaining_ = remaining_ << 8 | b;
                    if (--needed_ == 0) length_known();
                    break;
                case State::mask:
                    if (--needed_ == 0) payload_begins();
                    break;
                case State::payload:
                    break;
            }
        }
    }

    // When what is arriving began; none when the last byte read ended a message.
    std::optional<Time> begun() const { return begun_; }
    // The connection reads again after handling a message: what had begun meanwhile counts from now.
    void restart(Time now) {
        if (begun_) begun_ = now;
    }

  private:
    enum class State { first, second, length, mask, payload };

    void length_known() {
        if (!masked_) return payload_begins();
        needed_ = 4;
        state_ = State::mask;
    }
    void payload_begins() {
        state_ = State::payload;
        if (remaining_ == 0) frame_ended();
    }
    void frame_ended() {
        state_ = State::first;
        // A control frame between messages ends what it began; one between fragments does not.
        if (!control_) in_message_ = !fin_;
        if (!in_message_) begun_.reset();
    }

    State state_ = State::first;
    bool fin_ = false;
    bool control_ = false;
    bool masked_ = false;
    bool in_message_ = false;
    unsigned needed_ = 0;
    std::uint64_t remaining_ = 0;
    std::optional<Time> begun_;
};

// A read buffer that grew to this or more for a frame is given back once the frame is handled, so
// an idle connection keeps only a small one.
constexpr std::size_t kKeptBufferBytes = 8 * 1024;
// Frames larger than this are parsed on the pool rather than on a serving thread.
constexpr std::size_t kInlineFrameBytes = 64 * 1024;
// A frame is read in pieces of at most this much, so what an incomplete frame holds is counted
// as it grows; the read buffer a piece needs is the one thing of a frame not counted, and small.
constexpr std::size_t kReadPieceBytes = 16 * 1024;
// An incomplete frame is kept in blocks of this size, above the allocator's threshold for mapping
// blocks on their own (set in main).
constexpr std::size_t kPieceBlockBytes = 1024 * 1024;
// A connection whose client does not take its replies reads no further frames until this much
// or less is waiting to be sent.
constexpr std::size_t kMaxPendingBytes = 1024 * 1024;
// Freeing a block of this size or more (a frame, a reply, a read buffer) has the heap's free pages
// given back to the system this long after: blocks freed among live ones would stay in the heap
// otherwise, however many there are.
constexpr std::size_t kLargeBytes = 64 * 1024;
constexpr auto kTrimDelay = std::chrono::milliseconds(250);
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
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        contexts.push_back(std::make_unique<net::io_context>(1));
        // Its reactor's descriptors are opened now rather than with its first connection, so that
        // the connection cap counts them.
        Timer opens_reactor(contexts.back()->get_executor());
    }
    return contexts;
}

// Descriptors open in this process, among those below the limit (or the first 65,536).
std::size_t open_descriptors(rlim_t limit) {
    const int end = static_cast<int>(std::min<rlim_t>(limit, 65536));
    std::size_t open = 0;
    for (int fd = 0; fd < end; ++fd) open += ::fcntl(fd, F_GETFD) != -1;
    return open;
}

}  // namespace

std::size_t default_connection_cap() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
    const rlim_t reserve =
        limit.rlim_cur > 2 * kReservedDescriptors ? kReservedDescriptors : limit.rlim_cur / 2;
    // The descriptors open now (the standard streams, the listening socket, each serving context's
    // own) and the one a connection takes while it is accepted, before it is refused or another
    // gives it its slot.
    const rlim_t kept = open_descriptors(limit.rlim_cur) + 1;
    const rlim_t usable = limit.rlim_cur > reserve + kept ? limit.rlim_cur - reserve - kept : 1;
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

namespace {

using Time = std::chrono::steady_clock::time_point;

// What the server knows of a connection beyond its own thread: whether it has shown the token,
// when it last sent anything, whether it holds a slot, since when it has held a half-sent
// tokenless frame of how many bytes, and whether the bytes of its frame hold the token. Changed
// under the records' lock but for the atomics, which its own thread also writes as it reads.
struct Record {
    // On the connection's own thread: closes it at once with 1008, logging why, and then calls
    // `closed` (when set), its socket closed. Set before it is listed.
    std::function<void(std::string_view why, std::function<void()> closed)> evict;
    std::atomic<Time::rep> last_active{std::chrono::steady_clock::now().time_since_epoch().count()};
    std::atomic<bool> token_shown{false};
    std::atomic<bool> evicted{false};
    std::atomic<std::size_t> frame_bytes{0};
    bool slot_held = true;
    bool listed = false;
    std::optional<Time> half_sent_since;
    bool recognised = false;
    std::list<std::shared_ptr<Record>>::iterator at;
};

}  // namespace

struct Server::State {
    State(int listen_fd, FrameHandler frame_handler, ServerOptions opts)
        : handler(std::move(frame_handler)),
          options(opts),
          contexts(make_contexts(opts.threads)),
          ioc(*contexts.front()),
          turns(opts.max_parsing_bytes) {
        if (options.max_connections == 0) options.max_connections = default_connection_cap();
        pool = options.pool ? options.pool : &blocking_pool();
        if (!options.token.empty()) token.emplace(options.token);
        acceptor.assign(tcp::v4(), listen_fd);
    }

    void accept();
    // A connection accepted within the cap (its slot counted) is handed to its serving context.
    void serve(Socket socket);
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

    // Every connection's record is listed from accept until the connection is destroyed.
    void add_record(const std::shared_ptr<Record>& record) {
        std::lock_guard lock(records_mutex);
        records.push_back(record);
        record->at = std::prev(records.end());
        record->listed = true;
    }
    void remove_record(Record& record) {
        std::lock_guard lock(records_mutex);
        give_slot(record);
        if (std::exchange(record.listed, false)) records.erase(record.at);
    }
    // A tokenless frame's first bytes are taken: from now on it may be closed to make room.
    void half_sent(Record& record) {
        std::lock_guard lock(records_mutex);
        if (!record.evicted.load()) record.half_sent_since = std::chrono::steady_clock::now();
    }
    // The frame is whole, or given up: it can no longer be closed to make room. False when it was.
    bool frame_ended(Record& record) {
        std::lock_guard lock(records_mutex);
        record.half_sent_since.reset();
        return !record.evicted.load();
    }
    // The bytes of the connection's frame hold the token: until it is handled, neither it nor the
    // connection's slot goes to make room. False when it went already.
    bool frame_recognised(Record& record) {
        std::lock_guard lock(records_mutex);
        record.half_sent_since.reset();
        if (record.evicted.load()) return false;
        record.recognised = true;
        return true;
    }
    void recognised_frame_handled(Record& record) {
        std::lock_guard lock(records_mutex);
        record.recognised = false;
    }
    // A connection gives its slot back; at most once, and not when a newer one took it.
    void release_slot(Record& record) {
        std::lock_guard lock(records_mutex);
        give_slot(record);
    }
    void give_slot(Record& record) {
        if (std::exchange(record.slot_held, false)) connections.fetch_sub(1);
    }
    // At the cap: the least recently active connection that has not shown the token, nor sends a
    // frame that holds it, is closed and its slot counted as the newcomer's; `closed` is called
    // once its socket is. False when every slot is a token holder's.
    bool take_tokenless_slot(std::function<void()> closed) {
        std::lock_guard lock(records_mutex);
        Record* oldest = nullptr;
        for (const auto& record : records) {
            if (!record->slot_held || record->token_shown.load() || record->recognised ||
                record->evicted.load())
                continue;
            if (!oldest || record->last_active.load() < oldest->last_active.load()) oldest = record.get();
        }
        if (!oldest) return false;
        give_slot(*oldest);  // and the newcomer's counted slot stays
        evict_locked(*oldest, "its slot goes to a new connection", std::move(closed));
        return true;
    }
    // A tokenless frame needs `more` bytes the tokenless frames' bound has not: the connections
    // that have held a half-sent frame longest, but `asking`, are closed until it would fit. Their
    // bytes leave the bound at once; they free them on their own threads a moment later.
    bool make_frame_room(const Record& asking, std::size_t more) {
        std::lock_guard lock(records_mutex);
        const std::size_t limit = options.tokenless.frame_bytes;
        while (tokenless_frame_bytes.load() + more > limit) {
            Record* oldest = nullptr;
            for (const auto& record : records) {
                if (record.get() == &asking || !record->half_sent_since || record->evicted.load()) continue;
                if (!oldest || *record->half_sent_since < *oldest->half_sent_since) oldest = record.get();
            }
            if (!oldest) return false;
            tokenless_frame_bytes.fetch_sub(oldest->frame_bytes.exchange(0));
            oldest->half_sent_since.reset();
            evict_locked(*oldest, "its half-sent frame makes room for another's", nullptr);
        }
        return true;
    }
    void evict_locked(Record& record, std::string_view why, std::function<void()> closed) {
        record.evicted = true;
        record.evict(why, std::move(closed));
    }

    // Memory freed in large blocks: the heap's free pages go back to the system a moment later,
    // at most once per kTrimDelay however many ask.
    void ask_trim() {
        if (trim_asked.exchange(true)) return;
        net::post(ioc, [this] {
            trim_timer.expires_after(kTrimDelay);
            trim_timer.async_wait([this](beast::error_code ec) {
                trim_asked = false;
                if (!ec) ::malloc_trim(0);
            });
        });
    }

    FrameHandler handler;
    ServerOptions options;
    ElasticPool* pool = nullptr;
    std::atomic<std::size_t> connections{0};
    // Bytes held by text frames still arriving or not yet handled, and by replies waiting to be
    // sent, across the connections that have not shown the token and across those that have.
    std::atomic<std::size_t> tokenless_frame_bytes{0};
    std::atomic<std::size_t> holder_frame_bytes{0};
    std::atomic<std::size_t> tokenless_reply_bytes{0};
    std::atomic<std::size_t> holder_reply_bytes{0};
    std::atomic<bool> trim_asked{false};
    std::optional<TokenPattern> token;
    std::mutex records_mutex;
    std::list<std::shared_ptr<Record>> records;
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
    net::steady_timer trim_timer{ioc};
    // Large frames parse in turns. Frames up to kInlineFrameBytes parse on their serving thread
    // without a turn: one at a time per thread, they add little. After the contexts: a frame
    // waiting for its turn holds its connection, which must go before the context it lives on.
    ParseTurns turns;

    void stop_all() {
        for (auto& context : contexts) context->stop();
    }
};

namespace {

// Bytes counted against a total that all connections share, within the total's limit; given back
// when released, and at the latest when destroyed. What it holds may be kept where another thread
// can take it away at once (a tokenless frame's, in its connection's record).
class Share {
  public:
    Share(std::atomic<std::size_t>& total, std::size_t limit) : total_(&total), limit_(limit) {}
    Share(std::atomic<std::size_t>& total, std::size_t limit, std::atomic<std::size_t>& held)
        : total_(&total), limit_(limit), held_(&held) {}
    // The moved-to share holds the bytes itself.
    Share(Share&& other) noexcept
        : total_(other.total_), limit_(other.limit_), own_(other.held_->exchange(0)) {}
    Share& operator=(Share&&) = delete;
    ~Share() { release(); }

    // Takes `more` only if the total stays within the limit: growth on other threads at the same
    // time is taken only while it fits, so connections never close each other for one's excess.
    bool take(std::size_t more) {
        std::size_t total = total_->load();
        do {
            if (total + more > limit_) return false;
        } while (!total_->compare_exchange_weak(total, total + more));
        held_->fetch_add(more);
        return true;
    }
    void give(std::size_t less) {
        held_->fetch_sub(less);
        total_->fetch_sub(less);
    }
    void release() { total_->fetch_sub(held_->exchange(0)); }
    std::size_t bytes() const { return held_->load(); }

  private:
    std::atomic<std::size_t>* total_;
    std::size_t limit_;
    std::atomic<std::size_t> own_{0};
    std::atomic<std::size_t>* held_ = &own_;
};

// A large frame's turn to parse, from when it comes until ended (at the latest when destroyed).
class Turn {
  public:
    Turn() = default;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { end(); }
    void begin(Server::State& server, std::size_t bytes, bool holder) {
        server_ = &server;
        bytes_ = bytes;
        holder_ = holder;
    }
    void end() {
        if (bytes_ > 0) server_->turns.end(std::exchange(bytes_, 0), holder_);
    }

  private:
    Server::State* server_ = nullptr;
    std::size_t bytes_ = 0;
    bool holder_ = false;
};

// A large text frame on its way to be parsed on the pool, with what it holds of the shared bounds.
struct LargeFrame {
    LargeFrame(std::string frame_text, Share frame_share)
        : text(std::move(frame_text)), share(std::move(frame_share)) {}
    // Its text, its share and its turn go back as soon as it is parsed.
    void parsed(Server::State& server) {
        std::string().swap(text);
        share.release();
        turn.end();
        server.ask_trim();
    }
    std::string text;
    Share share;
    Turn turn;
};

// One connection, on the context of one serving thread. Every member is used there only; work on
// the pool reaches it by posting there.
class Session : public std::enable_shared_from_this<Session> {
  public:
    // Holds the slot the accept counted for it.
    Session(Socket socket, std::string peer, Server::State& server)
        : server_(server),
          peer_(std::move(peer)),
          ws_(ArrivalSocket(std::move(socket))),
          record_(std::make_shared<Record>()),
          tokenless_frame_(server.tokenless_frame_bytes, server.options.tokenless.frame_bytes,
                           record_->frame_bytes),
          holder_frame_(server.holder_frame_bytes, server.options.holders.frame_bytes),
          search_(server.token ? &*server.token : nullptr),
          tokenless_replies_(server.tokenless_reply_bytes, server.options.tokenless.reply_bytes),
          holder_replies_(server.holder_reply_bytes, server.options.holders.reply_bytes) {}
    ~Session() {
        beast::error_code ignored;
        ws_.next_layer().close(ignored);  // before its slot goes back
        server_.remove_record(*record_);
    }

    Executor executor() { return ws_.get_executor(); }

    // Lists the connection, so that others may close it for its slot or its half-sent frame.
    void enlist() {
        record_->evict = [weak = weak_from_this(), on = executor()](std::string_view why,
                                                                    std::function<void()> closed) {
            auto close = [weak, why = std::string(why), closed = std::move(closed)] {
                if (auto self = weak.lock()) self->evicted(why);
                if (closed) closed();
            };
            // A write whose bytes have all gone may not have been told so yet: its handler is
            // queued already, so the close comes after it, and its close frame goes out.
            net::post(on, [weak, on, close = std::move(close)]() mutable {
                auto self = weak.lock();
                if (self && self->phase_ == Phase::open && self->ws_.next_layer().writing())
                    return net::post(on, std::move(close));
                close();
            });
        };
        server_.add_record(record_);
    }

    void start() {
        if (phase_ == Phase::done) return;  // closed for a newer connection before it started
        // Both are members of this session, so they never outlive it.
        ws_.next_layer().on_bytes = [this](const unsigned char* bytes, std::size_t n) { on_bytes(bytes, n); };
        ws_.next_layer().on_taken = [this] { on_taken(); };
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
    // the frame time limit, and replies sent, under the limit for replies not taken. closing: the
    // closing handshake, under the handshake's time limit. done: the socket is closed. Whatever a
    // frame or a reply not yet sent holds is given back on leaving open.
    enum class Phase { handshake, open, closing, done };

    // A reply waiting to be sent, with the shared bound it counts in (none for the welcome).
    struct Waiting {
        std::string text;
        Share* share;
    };

    // An open connection holds its slot while a command of its own still runs; one whose handshake
    // failed gives it back at once.
    void release_slot() { server_.release_slot(*record_); }

    // Closed by another connection's need: for its slot, or for the room its half-sent frame holds.
    // Its socket is closed at once, whatever phase it is in: a client that does not read would
    // keep it through the closing handshake, and with it the descriptor the newcomer counts on.
    void evicted(std::string_view why) {
        switch (phase_) {
            case Phase::handshake:
                return handshake_failed(why);
            case Phase::open:
                log_err(format_text("[Gateway] Closing {}: {}", peer_, why));
                return close_at_once(websocket::close_code::policy_error);
            case Phase::closing:
                return finish();
            case Phase::done:
                return;
        }
    }
    // The close frame goes straight to the socket, only when it takes it without waiting and
    // nothing else is being written (it would cut into that frame); then the socket is closed.
    void close_at_once(websocket::close_code code) {
        if (!ws_.next_layer().writing()) {
            const auto status = static_cast<std::uint16_t>(code);
            const unsigned char close_frame[] = {0x88, 2, static_cast<unsigned char>(status >> 8),
                                                 static_cast<unsigned char>(status & 0xff)};
            beast::error_code ec;
            ws_.next_layer().non_blocking(true, ec);
            if (!ec) ws_.next_layer().write_some(net::buffer(close_frame), ec);
        }
        finish();
    }

    // Its slot goes back once its socket is closed: a slot stands for a descriptor.
    void handshake_failed(std::string_view why) {
        if (phase_ == Phase::done) return;
        phase_ = Phase::done;
        new_timer_generation();
        log_err(format_text("[Gateway] WS handshake failed from {}: {}", peer_, why));
        beast::error_code ignored;
        ws_.next_layer().shutdown(Socket::shutdown_both, ignored);
        ws_.next_layer().close(ignored);
        release_slot();
    }
    // A handshake step that failed because the time limit closed the socket says so.
    void handshake_step_failed(beast::error_code ec) {
        if (handshake_timed_out_) ec = beast::error::timeout;
        handshake_failed(ec.message());
    }

    // The one timer keeps the time limits of the phase. A phase change starts a new generation of
    // it; a wait of an older generation does nothing when it ends.
    void wait_until(Time at) {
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

    // An open connection's limits. A frame's counts only while the connection reads: one whose
    // first bytes came while the last frame was handled counts from the next read.
    std::optional<Time> frame_deadline() const {
        const auto begun = clock_.begun();
        if (!reading_ || !begun) return std::nullopt;
        return *begun + server_.options.frame_time_limit;
    }
    // Whether the client must go on taking what waits: its connection has stopped reading for it,
    // more than the stalled amount waits, or, before the token is shown, any reply to a frame does.
    bool must_take() const {
        return read_after_drain_ || unsent_bytes_ > server_.options.stalled_reply_bytes ||
               (!token_shown_ && tokenless_replies_.bytes() > 0);
    }
    std::optional<Time> unsent_deadline() const {
        if (!stalled_since_) return std::nullopt;
        return *stalled_since_ + server_.options.unsent_time_limit;
    }
    // Sets the timer for the earliest limit, unless it is set for that or earlier already; one set
    // earlier fires, finds its limit moved on and waits again.
    void arm_limits() {
        auto at = frame_deadline();
        if (auto unsent = unsent_deadline(); unsent && (!at || *unsent < *at)) at = unsent;
        if (!at || (timer_pending_ && timer_.expiry() <= *at)) return;
        new_timer_generation();
        wait_until(*at);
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
                const auto now = std::chrono::steady_clock::now();
                if (auto at = frame_deadline(); at && *at <= now)
                    return close_with(websocket::close_code::policy_error);
                if (auto at = unsent_deadline(); at && *at <= now) {
                    log_err(format_text("[Gateway] Closing {}: its replies are not taken", peer_));
                    return close_with(websocket::close_code::policy_error);
                }
                return arm_limits();
            }
            case Phase::closing:
                return finish();
            case Phase::done:
                return;
        }
    }

    // Bytes came in: the first of a frame starts its time limit.
    void on_bytes(const unsigned char* bytes, std::size_t n) {
        const auto now = std::chrono::steady_clock::now();
        record_->last_active = now.time_since_epoch().count();
        if (phase_ == Phase::closing) return closing_read(now);
        if (phase_ != Phase::open) return;
        clock_.feed(bytes, n, now);
        if (clock_.begun()) arm_limits();
    }
    // The closing handshake reads what the client sends until its answer to the close, throwing
    // the rest away: from the first bytes it reads, for at most the closing read limit.
    void closing_read(Time now) {
        if (closing_read_begun_) return;
        closing_read_begun_ = true;
        const Time end = now + server_.options.closing_read_limit;
        if (timer_pending_ && timer_.expiry() <= end) return;
        new_timer_generation();
        wait_until(end);
    }
    // The client took bytes of a reply: a stalled one's limit starts again.
    void on_taken() {
        if (stalled_since_) stalled_since_ = std::chrono::steady_clock::now();
    }
    // What waits to be sent, or what the client must take of it, changed.
    void note_unsent() {
        if (phase_ != Phase::open) return;
        if (!must_take()) {
            stalled_since_.reset();
            return;
        }
        if (stalled_since_) return;
        stalled_since_ = std::chrono::steady_clock::now();
        arm_limits();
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
        // Counted in no shared bound: it is small and one a connection, and a new connection must
        // be welcomed whatever others hold.
        queue(std::string(kWelcomeFrame), nullptr);
        read();
    }

    void read() {
        reading_ = true;
        ws_.async_read_some(
            buffer_, kReadPieceBytes,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    // After a handled frame: the next is read, unless the client leaves too many replies waiting.
    void read_next() {
        recognised_frame_handled();
        if (phase_ != Phase::open) return;
        if (unsent_bytes_ > kMaxPendingBytes) {
            read_after_drain_ = true;
            note_unsent();
            return;
        }
        clock_.restart(std::chrono::steady_clock::now());
        read();
        arm_limits();
    }

    void on_read(beast::error_code ec) {
        reading_ = false;
        if (ec) finish();  // pings were answered inside the read; a close ends it here
        if (phase_ != Phase::open) {
            // Closing or closed while this read ran: its piece goes now.
            buffer_ = beast::flat_buffer();
            return;
        }
        if (!ws_.got_text()) {
            // Binary messages are ignored: their bytes go as they come.
            buffer_.consume(buffer_.size());
            if (!ws_.is_message_done()) return read();
            release_read_buffer();
            return read_next();
        }
        // A text frame's bytes count against the shared bound while it arrives and, when large,
        // until it is parsed; a small one, once complete, is handled at once. One that comes in
        // more than one piece is looked at for the token as it comes, before its bytes count.
        const bool whole = ws_.is_message_done();
        if ((!whole || !blocks_.empty()) && !token_shown_ && !recognised_ && search_.feed(piece()) &&
            !recognise())
            return close_with(record_->evicted ? websocket::close_code::policy_error
                                               : websocket::close_code::try_again_later);
        Share& share = frame_share();
        if ((!whole || share.bytes() + buffer_.size() > kInlineFrameBytes) && !take_frame_bytes(share, whole))
            return close_with(record_->evicted ? websocket::close_code::policy_error
                                               : websocket::close_code::try_again_later);
        if (whole && std::exchange(half_sent_, false) && !server_.frame_ended(*record_))
            return close_with(websocket::close_code::policy_error);  // closed to make room meanwhile
        if (!whole) {
            keep_piece();
            return read();
        }
        if (!blocks_.empty()) {
            keep_piece();
            joined_ = join_blocks();
        }
        handle_frame();
    }

    std::string_view piece() const {
        const auto data = buffer_.cdata();
        return {static_cast<const char*>(data.data()), data.size()};
    }

    // The bytes received of the frame hold the token: until it is handled, it is a token holder's
    // for the frames' bounds, the room made for others and the parse turns. What it holds moves
    // to the holders' bound; false when that has no room for it, or the frame was closed to make
    // room already.
    bool recognise() {
        if (!server_.frame_recognised(*record_)) return false;
        half_sent_ = false;
        recognised_ = true;
        const std::size_t held = tokenless_frame_.bytes();
        if (held > 0 && !holder_frame_.take(held)) return false;
        tokenless_frame_.release();
        return true;
    }
    // Its frame handled, or given up, the connection is again what its own token made it.
    void recognised_frame_handled() {
        search_.reset();
        if (std::exchange(recognised_, false)) server_.recognised_frame_handled(*record_);
    }

    // The read piece counts in the frame's bound. A tokenless frame that does not fit closes the
    // connections that have held theirs half sent longest to make room, and is half sent from its
    // first bytes on until whole.
    bool take_frame_bytes(Share& share, bool whole) {
        if (record_->evicted) return false;
        const std::size_t n = buffer_.size();
        const bool first = share.bytes() == 0;
        if (!share.take(n) &&
            (&share != &tokenless_frame_ || !server_.make_frame_room(*record_, n) || !share.take(n)))
            return false;
        if (&share == &tokenless_frame_ && first && !whole) {
            half_sent_ = true;
            server_.half_sent(*record_);
        }
        return true;
    }

    // A frame read in one piece is planned where it lies in the read buffer, at once. A large one
    // is parsed on the pool, so other connections go on, in its turn.
    void handle_frame() {
        const bool in_buffer = joined_.empty();
        if ((in_buffer ? buffer_.size() : joined_.size()) <= kInlineFrameBytes) {
            const auto data = buffer_.cdata();
            FramePlan plan = plan_safely(
                in_buffer ? std::string_view(static_cast<const char*>(data.data()), data.size()) : joined_);
            buffer_.consume(buffer_.size());
            release_read_buffer();
            std::string().swap(joined_);
            frame_share().release();
            return carry_out(std::move(plan));
        }
        std::string text;
        if (in_buffer) {
            const auto data = buffer_.cdata();
            text.assign(static_cast<const char*>(data.data()), data.size());
            buffer_.consume(buffer_.size());
            release_read_buffer();
        } else {
            text = std::move(joined_);
            joined_.clear();
        }
        auto frame = std::make_shared<LargeFrame>(std::move(text), std::move(frame_share()));
        turn_bytes_ = frame->text.size();
        turn_holder_ = token_shown_ || recognised_;
        waiting_ = frame;
        auto self = shared_from_this();
        if (!server_.turns.take(turn_bytes_, turn_holder_,
                                [self] { net::post(self->executor(), [self] { self->turn_came(); }); }))
            return;  // nothing more is read until its turn
        turn_came();
    }

    void turn_came() {
        auto frame = std::move(waiting_);
        if (!frame) {
            // Closed while it waited: the frame is gone already.
            server_.turns.end(turn_bytes_, turn_holder_);
            return;
        }
        frame->turn.begin(server_, turn_bytes_, turn_holder_);
        auto self = shared_from_this();
        auto parse = [self, frame](const SendFrame& out) {
            FramePlan plan = self->plan_safely(frame->text);
            frame->parsed(self->server_);
            // Posted before its replies, so they count as a token holder's.
            if (plan.token_matched) net::post(self->executor(), [self] { self->token_shown(); });
            for (const auto& reply : plan.replies) out(reply);
            if (plan.work) plan.work(out);
            plan = {};
            self->server_.ask_trim();  // the frame's values, built for its work, are gone too
        };
        if (run_on_pool(parse)) return;
        // No worker: parsed here, and a frame that needs one gets its failure answer.
        FramePlan plan = plan_safely(frame->text);
        frame->parsed(server_);
        if (plan.work) plan.replies.insert(plan.replies.end(), plan.no_worker.begin(), plan.no_worker.end());
        plan.work = nullptr;
        carry_out(std::move(plan));
    }

    FramePlan plan_safely(std::string_view text) {
        try {
            return server_.handler(text);
        } catch (const std::exception& e) {
            log_err(format_text("[Gateway] Frame from {} failed: {}", peer_, e.what()));
            return {};
        }
    }

    void carry_out(FramePlan plan) {
        if (plan.token_matched) token_shown();
        for (auto& reply : plan.replies) send(std::move(reply));
        if (!plan.work) return read_next();
        if (run_on_pool(std::move(plan.work))) return;
        for (auto& reply : plan.no_worker) send(std::move(reply));
        read_next();
    }

    // The work runs on the pool; its replies and then the next read are posted to this context in
    // that order, so they keep the order of the frames. False when no worker could be had (the pool
    // drops a job it could not start a worker for).
    bool run_on_pool(std::function<void(const SendFrame&)> work) {
        auto self = shared_from_this();
        server_.job_started();
        auto job = [self, work = std::move(work)] {
            SendFrame out = [self](const std::string& text) {
                net::post(self->executor(), [self, text]() mutable { self->send(std::move(text)); });
            };
            try {
                work(out);
            } catch (const std::exception& e) {
                log_err(format_text("[Gateway] Frame from {} failed: {}", self->peer_, e.what()));
            }
            net::post(self->executor(), [self] { self->read_next(); });
            self->server_.job_ended();
        };
        try {
            server_.pool->submit(std::move(job));
            return true;
        } catch (const std::exception& e) {
            server_.job_ended();
            log_err(format_text("[Gateway] No worker for a frame from {}: {}", peer_, e.what()));
            return false;
        }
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

    // An idle connection keeps only a small read buffer.
    void release_read_buffer() {
        if (buffer_.capacity() < kKeptBufferBytes) return;
        if (buffer_.capacity() >= kLargeBytes) server_.ask_trim();
        buffer_ = beast::flat_buffer();
    }

    // Leaving open: what a frame being read or waiting for its turn holds goes back at once. The
    // read buffer goes too, unless a read in flight still writes into it; it gives it back when
    // it returns.
    void drop_partial() {
        if (frame_share().bytes() >= kLargeBytes || waiting_) server_.ask_trim();
        if (std::exchange(half_sent_, false)) server_.frame_ended(*record_);
        recognised_frame_handled();
        tokenless_frame_.release();
        holder_frame_.release();
        waiting_.reset();
        std::vector<std::string>().swap(blocks_);
        std::string().swap(joined_);
        if (!reading_) buffer_ = beast::flat_buffer();
    }
    // Replies not yet sent are dropped, but for the one a write in flight still uses.
    void drop_queued() {
        const std::size_t kept = writing_ ? 1 : 0;
        bool large = false;
        while (outbox_.size() > kept) {
            large = large || outbox_.back().text.size() >= kLargeBytes;
            give_back(outbox_.back());
            outbox_.pop_back();
        }
        if (large) server_.ask_trim();
        stalled_since_.reset();
    }

    // Closes with a status the client can read. The closing handshake has the handshake's time
    // limit; past it (or when it cannot even begin, behind a write the client does not take) the
    // connection is dropped.
    void close_with(websocket::close_code code) {
        if (phase_ != Phase::open) return;
        phase_ = Phase::closing;
        drop_partial();
        drop_queued();
        new_timer_generation();
        wait_until(std::chrono::steady_clock::now() + server_.options.handshake_timeout);
        ws_.async_close(websocket::close_reason(code),
                        [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    // The bound a text frame's bytes count in, chosen as its first bytes come and again once they
    // hold the token: once the connection has shown the token, or its frame holds it, the token
    // holders' own, so that frames others leave half sent cannot keep theirs out.
    Share& frame_share() {
        if (tokenless_frame_.bytes() > 0) return tokenless_frame_;
        if (holder_frame_.bytes() > 0) return holder_frame_;
        return token_shown_ || recognised_ ? holder_frame_ : tokenless_frame_;
    }

    // From the first frame whose token matched, the connection's replies are a token holder's, and
    // no newer connection takes its slot.
    void token_shown() {
        token_shown_ = true;
        record_->token_shown = true;
        note_unsent();
    }

    // A reply waits in the bound of token holders or in that of the others, which cannot take
    // from it.
    void send(std::string text) {
        if (token_shown_) return queue(std::move(text), &holder_replies_);
        if (unsent_bytes_ + text.size() > server_.options.tokenless.connection_reply_bytes)
            return refuse(text, websocket::close_code::policy_error);
        queue(std::move(text), &tokenless_replies_);
    }

    // `share`: the shared bound it counts in, if any; a reply that would pass it closes its
    // connection, whose client leaves too much waiting.
    void queue(std::string text, Share* share) {
        if (phase_ != Phase::open) return;
        if (share && !share->take(text.size())) return refuse(text, websocket::close_code::try_again_later);
        unsent_bytes_ += text.size();
        outbox_.push_back({std::move(text), share});
        note_unsent();
        if (!writing_) write();
    }
    void refuse(const std::string& text, websocket::close_code code) {
        if (phase_ != Phase::open) return;
        if (text.size() >= kLargeBytes) server_.ask_trim();
        log_err(format_text("[Gateway] Closing {}: too many replies wait to be sent", peer_));
        close_with(code);
    }
    void give_back(const Waiting& reply) {
        if (reply.share) reply.share->give(reply.text.size());
        unsent_bytes_ -= reply.text.size();
    }

    // Send failures are ignored: the read that follows reports the broken connection.
    void write() {
        writing_ = true;
        ws_.async_write(
            net::buffer(outbox_.front().text),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        writing_ = false;
        const std::size_t written = outbox_.front().text.size();
        give_back(outbox_.front());
        outbox_.pop_front();
        if (written >= kLargeBytes) server_.ask_trim();
        if (ec || phase_ != Phase::open) drop_queued();
        if (!outbox_.empty()) write();
        const bool drained = read_after_drain_ && unsent_bytes_ <= kMaxPendingBytes;
        if (drained) read_after_drain_ = false;
        note_unsent();
        if (drained) read_next();
    }

    void finish() {
        if (phase_ != Phase::open && phase_ != Phase::closing) return;
        phase_ = Phase::done;
        drop_partial();
        drop_queued();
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
    FrameClock clock_;
    // What the text frame being read, or waiting to be handled, holds of the shared bound: of that
    // of the connections without the token, kept in the record, or of the token holders' (see
    // frame_share); whether it is a tokenless frame listed as half sent.
    std::shared_ptr<Record> record_;
    Share tokenless_frame_;
    Share holder_frame_;
    bool half_sent_ = false;
    // The search for the token in the bytes of the text frame being read, and whether they hold it.
    TokenSearch search_;
    bool recognised_ = false;
    // The bytes of the frame being read, kept until it is complete; then joined.
    std::vector<std::string> blocks_;
    std::string joined_;
    // A large frame waiting for its turn to parse, the size of that turn and whose side it is on.
    std::shared_ptr<LargeFrame> waiting_;
    std::size_t turn_bytes_ = 0;
    bool turn_holder_ = false;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    http::request<http::empty_body> request_;
    Time deadline_;
    std::deque<Waiting> outbox_;
    // What the replies waiting to be sent hold: in all, and of the two shared bounds; since when
    // the client must take them and took nothing.
    std::size_t unsent_bytes_ = 0;
    Share tokenless_replies_;
    Share holder_replies_;
    std::optional<Time> stalled_since_;
    bool token_shown_ = false;  // a frame's token matched on this connection
    bool reading_ = false;      // a read in flight writes into buffer_
    bool writing_ = false;
    bool read_after_drain_ = false;
    bool handshake_timed_out_ = false;
    bool closing_read_begun_ = false;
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
        // At the cap a connection takes a tokenless one's slot, or is closed at once, before it
        // costs anything more. The connection whose slot it takes closes its socket at once, on
        // its own thread, and only then is the next one accepted: so the descriptors pass those of
        // the cap by no more than the one being accepted.
        const bool at_cap = connections.fetch_add(1) >= options.max_connections;
        if (at_cap && !take_tokenless_slot([this] { net::post(ioc, [this] { accept(); }); })) {
            connections.fetch_sub(1);
            beast::error_code ignored;
            socket.close(ignored);
            refused_one();
            return accept();
        }
        serve(std::move(socket));
        if (!at_cap) accept();
    });
}

void Server::State::serve(Socket socket) {
    report_refused();
    std::string peer_text = format_text("{}:{}", peer.address().to_string(), peer.port());
    beast::error_code ignored;
    // Replies go out as many small frames (a chat's pieces); without this each waits for an ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    try {
        // Started on its own context's thread, which runs all its handlers from then on.
        std::shared_ptr<Session> session;
        try {
            session = std::make_shared<Session>(std::move(socket), peer_text, *this);
        } catch (...) {
            connections.fetch_sub(1);
            throw;
        }
        session->enlist();
        net::post(session->executor(), [session] { session->start(); });
    } catch (const std::exception& e) {
        log_err(format_text("[Gateway] Connection from {} dropped: {}", peer_text, e.what()));
    }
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
    // The acceptor's context is kept running as the others are: after a newcomer takes a slot at
    // the cap, the next accept is posted to it only once the connection closed for that slot,
    // which may live on another context, has closed its socket, and meanwhile it may hold nothing.
    auto keep = net::make_work_guard(s.ioc);
    s.accept();
    serve(s.ioc);
    s.stop_all();
    for (auto& t : more) t.join();
}

void Server::stop() {
    state_->stop_all();
}

Server::WaitingTurns Server::waiting_turns() const {
    return state_->turns.waiting();
}

}  // namespace kivo::gateway

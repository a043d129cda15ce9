#pragma once
// The gateway's WebSocket side. A few serving threads each run an I/O context of their own; every
// connection is handed to one of them at accept and lives there, with asynchronous reads and
// writes, so no connection's handlers ever run at once and none waits on another thread.
// Blocking work (commands, the chat relay) goes to the worker pool, so it stalls only its own
// connection, and a connection reads its next message only once the last one is handled: replies
// go out in frame order.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/main/parse_turns.h"

namespace kivo {
class ElasticPool;
}

namespace kivo::gateway {

using SendFrame = std::function<void(const std::string& text)>;

// What one incoming text frame needs: replies to send at once (in order), and then, if set, work
// that may block; it runs on the worker pool and sends its own replies through `send`. When no
// worker thread can be had for the work, the frame is answered with `no_worker` instead. A frame
// whose token matched shows the token: its connection is a token holder's from its replies on.
struct FramePlan {
    std::vector<std::string> replies;
    std::function<void(const SendFrame& send)> work;
    std::vector<std::string> no_worker;
    bool token_matched = false;
};
// Decides what a text frame needs; called on a serving thread, so it must not block.
using FrameHandler = std::function<FramePlan(std::string_view text)>;

inline constexpr std::string_view kWelcomeFrame = R"({"gateway":"local","type":"connected"})";

inline constexpr std::size_t kMaxFrameBytes = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kHandshakeTimeout = std::chrono::seconds(10);
// A frame once begun must be complete within the time limit, counted while its connection reads,
// else the connection is closed with 1008. Between frames there is no limit.
inline constexpr std::chrono::milliseconds kFrameTimeLimit = std::chrono::seconds(30);
// Text of frames over 64 KiB parsed at once across all connections; a frame past it waits for its
// turn, and its connection reads nothing more meanwhile. Token holders' frames take their turns
// ahead of the others' (see parse_turns.h): those of connections that have shown the token, and
// those whose bytes received hold it.
inline constexpr std::size_t kMaxParsingBytes = 16 * 1024 * 1024;
// A connection closed with 1008 or 1013 is read at most this long from the first bytes that come
// after its close frame, for the client's answer to the close; then its socket is closed. (The
// whole closing handshake has the handshake's time limit.) One closed to make room for another
// connection or another's frame is not: its socket is closed at once.
inline constexpr std::chrono::milliseconds kClosingReadLimit = std::chrono::seconds(1);

// What the connections that have not shown the token may hold, in all and each. Frames: text
// frames still arriving, or received and waiting to be parsed (those over 64 KiB; smaller ones are
// handled at once), but for those whose bytes received hold the token, which count as token
// holders'; when a frame would pass the bound, the connection that has held a half-sent frame
// longest is closed with 1008 to make room, and only when none can be is the frame's own
// connection closed with 1013. Replies: what waits to be sent, past which a connection is closed
// with 1008 (its own) or 1013 (all). They never take what token holders may hold.
struct TokenlessLimits {
    std::size_t frame_bytes = 64 * 1024 * 1024;
    std::size_t reply_bytes = 8 * 1024 * 1024;
    std::size_t connection_reply_bytes = 64 * 1024;
};
// What the connections that have shown the token may hold in all: frames as above (past it, 1013),
// and replies waiting to be sent (past it, 1013).
struct HolderLimits {
    std::size_t frame_bytes = 64 * 1024 * 1024;
    std::size_t reply_bytes = 32 * 1024 * 1024;
};
// A connection must go on taking its replies while it has stopped reading for them, while more
// than the stalled amount waits, or, before it shows the token, while any reply to its frames
// waits: one whose client then takes nothing for the time limit is closed with 1008.
inline constexpr std::size_t kStalledReplyBytes = 4 * 1024 * 1024 + 64 * 1024;
inline constexpr std::chrono::milliseconds kUnsentTimeLimit = std::chrono::seconds(30);
// Connections refused beyond the cap are logged as one line per burst of this length.
inline constexpr std::chrono::milliseconds kRefusalReportInterval = std::chrono::seconds(1);
// Connections never exceed this, and the process's descriptors never pass the descriptor limit
// less a reserve for commands and relays. At the cap a new connection takes the slot of the least
// recently active one that has not shown the token, nor sends a frame that holds it (closed at
// once with 1008, or dropped in its handshake); only when every slot is a token holder's is it
// refused.
inline constexpr std::size_t kMaxConnections = 4096;
inline constexpr std::size_t kReservedDescriptors = 64;

// The connection cap for this process's descriptor limit and the descriptors it has open: with
// the one being accepted, they stay within the limit less the reserve.
std::size_t default_connection_cap();

// Serving threads: one per processor, at most this many, so that serving never takes every
// processor from the commands and chat relays running on the worker pool.
inline constexpr unsigned kMaxServingThreads = 4;
unsigned default_serving_threads();

// Whether a handshake with this Origin header (absent: a program, not a browser) is served: the
// desktop's own page origin app://localhost, and http://localhost or http://127.0.0.1 with or
// without a port (the development server, pages served for tests).
bool origin_allowed(std::optional<std::string_view> origin);

struct ServerOptions {
    std::size_t max_connections = 0;  // 0: default_connection_cap()
    std::chrono::milliseconds handshake_timeout = kHandshakeTimeout;
    std::size_t max_frame_bytes = kMaxFrameBytes;
    std::chrono::milliseconds frame_time_limit = kFrameTimeLimit;
    std::size_t max_parsing_bytes = kMaxParsingBytes;
    std::chrono::milliseconds closing_read_limit = kClosingReadLimit;
    TokenlessLimits tokenless{};
    HolderLimits holders{};
    std::size_t stalled_reply_bytes = kStalledReplyBytes;
    std::chrono::milliseconds unsent_time_limit = kUnsentTimeLimit;
    std::chrono::milliseconds refusal_report_interval = kRefusalReportInterval;
    // The gateway's token, looked for in the bytes of frames as they arrive; empty: not looked for.
    std::string token{};
    unsigned threads = 1;         // serving threads, each with its own connections
    ElasticPool* pool = nullptr;  // nullptr: blocking_pool()
};

// Serves the connections of a listening descriptor (which it takes over): handshake (Origin
// checked, time-limited), welcome frame, then frames. Connections beyond the cap that can take no
// tokenless connection's slot are closed at once, and counted in one log line per burst. Transient accept
// failures (descriptor limits, aborted connections) are retried after a short pause; any other ends run().
class Server {
  public:
    Server(int listen_fd, FrameHandler handler, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves on this thread and options.threads - 1 more (fewer when no more can be started) until
    // accepting fails or stop().
    void run();
    void stop();

    // Large frames waiting for their turn to parse: token holders' and the others'.
    using WaitingTurns = ParseTurns::Waiting;
    WaitingTurns waiting_turns() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace kivo::gateway

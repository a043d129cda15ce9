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
// Text frames still arriving, or received and waiting to be parsed (those over 64 KiB; smaller
// ones are handled at once), hold at most this much across the connections that have not shown the
// token, and as much again across those that have; a connection whose frame would pass its bound
// is closed with 1013 (try again later). A frame once begun must be complete
// within the time limit, counted while its connection reads, else the connection is closed with
// 1008. Between frames there is no limit.
inline constexpr std::size_t kMaxPartialFrameBytes = 64 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kFrameTimeLimit = std::chrono::seconds(30);
// Text of frames over 64 KiB parsed at once across all connections; a frame past it waits for its
// turn, and its connection reads nothing more meanwhile.
inline constexpr std::size_t kMaxParsingBytes = 16 * 1024 * 1024;
// Replies waiting to be sent. Those of connections that have shown the token share the first
// bound; a reply that would pass it closes its connection with 1013. A connection that has not
// shown the token may have only the tokenless amount waiting (past it, 1008), and such
// connections share a bound of their own (past it, 1013), so they never hold the token holders'
// bytes. A connection must go on taking its replies while it has stopped reading for them, while
// more than the stalled amount waits, or, before it shows the token, while any reply to its frames
// waits: one whose client then takes nothing for the time limit is closed with 1008.
inline constexpr std::size_t kMaxUnsentBytes = 32 * 1024 * 1024;
inline constexpr std::size_t kMaxTokenlessUnsentBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kTokenlessUnsentBytes = 64 * 1024;
inline constexpr std::size_t kStalledUnsentBytes = 4 * 1024 * 1024 + 64 * 1024;
inline constexpr std::chrono::milliseconds kUnsentTimeLimit = std::chrono::seconds(30);
// Connections refused beyond the cap are logged as one line per burst of this length.
inline constexpr std::chrono::milliseconds kRefusalReportInterval = std::chrono::seconds(1);
// Connections never exceed this, nor the descriptor limit less a reserve for commands and relays.
inline constexpr std::size_t kMaxConnections = 4096;
inline constexpr std::size_t kReservedDescriptors = 64;

// The connection cap for this process's descriptor limit.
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
    std::size_t max_partial_frame_bytes = kMaxPartialFrameBytes;
    std::chrono::milliseconds frame_time_limit = kFrameTimeLimit;
    std::size_t max_parsing_bytes = kMaxParsingBytes;
    std::size_t max_unsent_bytes = kMaxUnsentBytes;
    std::size_t max_tokenless_unsent_bytes = kMaxTokenlessUnsentBytes;
    std::size_t tokenless_unsent_bytes = kTokenlessUnsentBytes;
    std::size_t stalled_unsent_bytes = kStalledUnsentBytes;
    std::chrono::milliseconds unsent_time_limit = kUnsentTimeLimit;
    std::chrono::milliseconds refusal_report_interval = kRefusalReportInterval;
    unsigned threads = 1;         // serving threads, each with its own connections
    ElasticPool* pool = nullptr;  // nullptr: blocking_pool()
};

// Serves the connections of a listening descriptor (which it takes over): handshake (Origin
// checked, time-limited), welcome frame, then frames. Connections beyond the cap are closed at
// once, and counted in one log line per burst. Transient accept failures (descriptor limits, aborted
// connections) are retried after a short pause; any other ends run().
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

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace kivo::gateway

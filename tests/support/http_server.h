#pragma once
// A loopback HTTP/1.1 server for tests and test tools: one thread per connection, a handler that
// sees each request whole and answers through a ResponseWriter (whole body, chunked stream with
// pauses, raw bytes, hang, early close), a check of each request's head before its body is read,
// a cap on body sizes, and on request a log of every request received.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/http.h"
#include "common/result.h"

namespace kivo::test {

struct ReceivedRequest {
    std::string method;
    std::string target;   // as on the request line
    std::string path;     // the target before "?"
    std::string query;    // the target after "?", without it
    std::string version;  // "HTTP/1.1"
    HttpHeaders headers;
    std::string body;  // Content-Length and chunked bodies, decoded

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

class LoopbackServer;

// Answers one request. Every write answers false once the client is gone or the server stops,
// so a handler can end early.
class ResponseWriter {
  public:
    // A whole response with Content-Length.
    bool send(int status, std::string_view body, const HttpHeaders& headers = {});
    // The head of a streamed response in chunked transfer encoding; then write_chunk and end_stream.
    bool begin_stream(int status, const HttpHeaders& headers = {});
    // One chunk on the wire, sent at once; empty data sends nothing.
    bool write_chunk(std::string_view data);
    bool end_stream();
    // Bytes exactly as given, for answers no well-behaved server would send.
    bool write_raw(std::string_view bytes);
    // Pauses; false when the server stops meanwhile.
    bool pause(std::chrono::milliseconds delay);
    // Sends nothing more and keeps the connection open until the client leaves or the server stops.
    void hang();
    // Closes the connection now, with or without a (partial) response.
    void close();

    bool responded() const { return responded_; }

  private:
    friend class LoopbackServer;
    ResponseWriter(LoopbackServer& server, int fd, bool keep_alive)
        : server_(server), fd_(fd), keep_alive_(keep_alive) {}
    bool send_head(int status, const HttpHeaders& headers, std::optional<size_t> content_length);

    LoopbackServer& server_;
    int fd_;
    bool keep_alive_;
    bool responded_ = false;
    bool streaming_ = false;
    bool complete_ = false;
    bool closed_ = false;
};

using HttpHandler = std::function<void(const ReceivedRequest&, ResponseWriter&)>;

// An answer given to a request from its head alone; its body is never read and the connection
// closes after the answer.
struct HeadRefusal {
    int status = 400;
    std::string body{};
    HttpHeaders headers{};
};

struct ServerOptions {
    uint16_t port = 0;  // 0: a free port chosen by the system
    // A larger body (declared or chunked) is answered 413 without being kept.
    size_t max_body_bytes = 16 * 1024 * 1024;
    // Keeps every request for requests() and wait_for_requests(); off, nothing is kept.
    bool keep_log = false;
    // Sees the request line and headers before the body is read; an answer refuses the request.
    std::function<std::optional<HeadRefusal>(const ReceivedRequest&)> check_head{};
};

class LoopbackServer {
  public:
    // Listens on 127.0.0.1 at the options' port. A handler that answers nothing gets an empty 404.
    static Result<std::unique_ptr<LoopbackServer>> start(HttpHandler handler, ServerOptions options);
    // The same with the request log kept, as most tests want it.
    static Result<std::unique_ptr<LoopbackServer>> start(HttpHandler handler, uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const;
    // Every request received so far, in order of arrival (logged before its handler runs); only
    // with the log kept.
    std::vector<ReceivedRequest> requests() const;
    // Waits until at least `count` requests have arrived; false when the wait ran out.
    bool wait_for_requests(size_t count, std::chrono::milliseconds limit) const;
    // Stops accepting, wakes every paused or hanging handler, closes every connection and joins
    // the threads. Called by the destructor.
    void stop();

  private:
    friend class ResponseWriter;
    friend class ConnectionReader;
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    LoopbackServer(HttpHandler handler, ServerOptions options, int listen_fd, int stop_fd, uint16_t port);
    void accept_loop();
    void serve(int fd, Connection* connection);
    void refuse(int fd, const HeadRefusal& refusal);
    // Waits for `fd` to be readable; false when the server stops first.
    bool wait_readable(int fd, int timeout_ms) const;
    bool stopping() const { return stopping_.load(); }

    HttpHandler handler_;
    ServerOptions options_;
    int listen_fd_;
    int stop_fd_;
    uint16_t port_;
    std::atomic<bool> stopping_{false};
    std::thread accept_thread_;

    std::mutex connections_mutex_;
    std::list<Connection> connections_;
    std::set<int> open_fds_;

    mutable std::mutex log_mutex_;
    mutable std::condition_variable log_changed_;
    std::vector<ReceivedRequest> log_;
};

// A server that answers every request with `status` and the body "{}"; with status 0 it accepts
// and never answers.
std::unique_ptr<LoopbackServer> start_status_server(int status);

// A loopback port that was free a moment ago: the system's choice, bound and closed again.
uint16_t unused_loopback_port();

}  // namespace kivo::test

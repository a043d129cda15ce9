/*
 * Runs a small HTTP/1.1 server on the loopback address, with one accepting thread and one thread
 * per connection. A connection thread repeats read_head, the optional head check, read_body, the
 * log and the handler for as long as answers complete and keep-alive holds. ConnectionReader holds
 * bytes that already belong to the next request, and the flags of a ResponseWriter tell the loop
 * what the handler did. Stopping goes through an eventfd that is written once and never read, so
 * it stays readable and wakes every poll that watches it.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "common/file.h"
#include "common/text.h"

namespace kivo::test {

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;

// Sends all of the data, however many partial sends that takes; empty data succeeds without a
// call. MSG_NOSIGNAL turns a vanished client into a false result, where SIGPIPE would by default
// end the whole test process.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Buffered reading of one connection; every read gives up when the server stops.
class ConnectionReader {
  public:
    ConnectionReader(const LoopbackServer& server, int fd) : server_(server), fd_(fd) {}

    // Returns the next line without its CRLF. Anything after it stays in buffer_ for the next
    // call, so one reader has to serve the whole connection. The limit is tested only while no
    // line end has arrived.
    std::optional<std::string> line(size_t max_bytes) {
        for (;;) {
            const auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string out = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return out;
            }
            if (buffer_.size() > max_bytes || !fill()) return std::nullopt;
        }
    }

    // Appends to `out` without clearing it, which lets read_body gather several chunks into one
    // body. Nothing is consumed from the buffer until all `count` bytes are there.
    bool exact(size_t count, std::string& out) {
        while (buffer_.size() < count) {
            if (!fill()) return false;
        }
        out.append(buffer_, 0, count);
        buffer_.erase(0, count);
        return true;
    }

  private:
    bool fill() {
        // There is no time limit here: an idle keep-alive connection waits until data, the
        // client's end of the connection or the server's stop.
        if (!server_.wait_readable(fd_, -1)) return false;
        char chunk[16 * 1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    const LoopbackServer& server_;
    int fd_;
    std::string buffer_;
};

namespace {

// The request line and headers; nullopt when the connection ends or the head is malformed.
std::optional<ReceivedRequest> read_head(ConnectionReader& reader) {
    ReceivedRequest request;
    auto request_line = reader.line(kMaxHeadBytes);
    // Blank lines before a request are allowed between keep-alive requests.
    while (request_line && request_line->empty()) request_line = reader.line(kMaxHeadBytes);
    if (!request_line) return std::nullopt;
    const auto first_space = request_line->find(' ');
    const auto last_space = request_line->rfind(' ');
    // Two different spaces are required, so "GET /" without a version is rejected.
    if (first_space == std::string::npos || last_space == first_space) return std::nullopt;
    request.method = request_line->substr(0, first_space);
    // For "POST /one?a=b HTTP/1.1" the spaces are at 4 and 13, so the target is the 8 characters
    // from 5, "/one?a=b". Its "?" at 4 then gives the path "/one" and the query "a=b".
    request.target = request_line->substr(first_space + 1, last_space - first_space - 1);
    request.version = request_line->substr(last_space + 1);
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);

    // Each line has its own limit in the reader; this sum also bounds a head made of many short
    // lines.
    size_t head_bytes = request_line->size();
    for (;;) {
        auto header_line = reader.line(kMaxHeadBytes);
        if (!header_line) return std::nullopt;
        if (header_line->empty()) break;
        head_bytes += header_line->size();
        if (head_bytes > kMaxHeadBytes) return std::nullopt;
        const auto colon = header_line->find(':');
        // A line without a colon is skipped and does not fail the request.
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(
            std::string(trim_blanks(std::string_view(*header_line).substr(0, colon))),
            std::string(trim_blanks(std::string_view(*header_line).substr(colon + 1))));
    }
    return request;
}

// The two failures end differently in serve: too_large is still answered with 413, while failed
// closes the connection without an answer.
enum class BodyRead { done, too_large, failed };

// Fills request.body by whichever framing the headers name. Chunked is tested first and so wins
// over a Content-Length sent along with it; with neither header the body stays empty and the read
// is done.
BodyRead read_body(ConnectionReader& reader, ReceivedRequest& request, size_t max_bytes) {
    const auto encoding = request.header("Transfer-Encoding");
    if (encoding && lowercase(*encoding).find("chunked") != std::string::npos) {
        for (;;) {
            const auto size_line = reader.line(1024);
            if (!size_line) return BodyRead::failed;
            // The size is hexadecimal, and strtoul stops at the first other character, so an
            // extension after ";" is ignored. "3", "abc", "2", "de", "0" yields the body "abcde".
            const size_t size = std::strtoul(size_line->c_str(), nullptr, 16);
            if (size == 0) break;
            // Compared against the room left, since adding a huge size to the body's length could
            // wrap around. The body never exceeds max_bytes, so the subtraction cannot. With a cap
            // of 10 and 6 bytes read, a chunk of 5 is too large for the 4 left.
            if (size > max_bytes - request.body.size()) return BodyRead::too_large;
            std::string crlf;
            if (!reader.exact(size, request.body) || !reader.exact(2, crlf)) return BodyRead::failed;
        }
        // The trailers have to be consumed, or they would be read as the start of the next request
        // on this connection.
        for (;;) {  // trailers up to the blank line
            const auto trailer = reader.line(kMaxHeadBytes);
            if (!trailer) return BodyRead::failed;
            if (trailer->empty()) break;
        }
    } else if (const auto length = request.header("Content-Length")) {
        // strtoull sets errno on overflow but never clears it, so an older ERANGE would otherwise
        // be taken for this call's.
        errno = 0;
        const unsigned long long declared = std::strtoull(length->c_str(), nullptr, 10);
        if (errno == ERANGE || declared > max_bytes) return BodyRead::too_large;
        if (!reader.exact(declared, request.body)) return BodyRead::failed;
    }
    return BodyRead::done;
}

}  // namespace

bool ResponseWriter::send_head(int status, const HttpHeaders& headers, std::optional<size_t> content_length) {
    // Set before anything is written, so that even a failed send rules out a second head and the
    // 404 that serve sends for silent handlers.
    responded_ = true;
    const auto phrase = http_reason_phrase(status);
    std::string head =
        format_text("HTTP/1.1 {} {}\r\n", status, phrase ? *phrase : std::string_view("Unknown"));
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // A handler can end keep-alive through its own header; serve reads the flag after the handler
    // returns.
    if (auto connection = find_header(headers, "Connection");
        connection && lowercase(*connection) == "close") {
        keep_alive_ = false;
    }
    // Framing headers given by the caller are left alone, so a handler can announce a length that
    // differs from its body. Otherwise a known length gives Content-Length and an unknown one
    // gives chunked.
    const bool framed = find_header(headers, "Content-Length") || find_header(headers, "Transfer-Encoding");
    if (!framed) {
        head += content_length ? format_text("Content-Length: {}\r\n", *content_length)
                               : std::string("Transfer-Encoding: chunked\r\n");
    }
    if (!keep_alive_ && !find_header(headers, "Connection")) head += "Connection: close\r\n";
    head += "\r\n";
    return send_all(fd_, head);
}

bool ResponseWriter::send(int status, std::string_view body, const HttpHeaders& headers) {
    if (closed_ || responded_) return false;
    // complete_ stays false if either write fails, and serve then drops the connection.
    complete_ = send_head(status, headers, body.size()) && send_all(fd_, body);
    return complete_;
}

bool ResponseWriter::begin_stream(int status, const HttpHeaders& headers) {
    if (closed_ || responded_) return false;
    streaming_ = true;
    return send_head(status, headers, std::nullopt);
}

bool ResponseWriter::write_chunk(std::string_view data) {
    if (closed_ || !streaming_) return false;
    // A chunk of size zero is the end mark of a chunked body, so writing empty data would finish
    // the stream early.
    if (data.empty()) return true;
    char size[32];
    // The size line is hexadecimal: 5 bytes of "hello" go out as "5", CRLF, "hello", CRLF, and 16
    // bytes would be announced as "10".
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return send_all(fd_, std::string(size) + std::string(data) + "\r\n");
}

// Only this marks a streamed answer complete. If the handler returns without it, serve closes the
// connection and the client sees a cut-off body.
bool ResponseWriter::end_stream() {
    if (closed_ || !streaming_ || complete_) return false;
    complete_ = send_all(fd_, "0\r\n\r\n");
    return complete_;
}

bool ResponseWriter::write_raw(std::string_view bytes) {
    if (closed_) return false;
    // complete_ is left alone, so after raw bytes alone the connection is not reused: the server
    // cannot know where such an answer ends.
    responded_ = true;
    return send_all(fd_, bytes);
}

bool ResponseWriter::pause(std::chrono::milliseconds delay) {
    pollfd stop{server_.stop_fd_, POLLIN, 0};
    // Sleeps by polling the stop eventfd: a result of 0 means the full delay passed, while a
    // readable eventfd ends the wait early.
    return ::poll(&stop, 1, static_cast<int>(delay.count())) == 0;
}

void ResponseWriter::hang() {
    // Blocks later writes by the handler and makes serve close the connection without sending its
    // 404.
    closed_ = true;
    char scratch[4096];
    while (server_.wait_readable(fd_, -1)) {
        // Incoming bytes are thrown away; they have to be read for the client's end of the
        // connection to show up behind them.
        if (::recv(fd_, scratch, sizeof scratch, 0) <= 0) return;
    }
}

void ResponseWriter::close() {
    // The socket is only shut down here. serve still owns the descriptor and closes it after the
    // handler returns.
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(HttpHandler handler, uint16_t port) {
    return start(std::move(handler), ServerOptions{.port = port, .keep_log = true});
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(HttpHandler handler, ServerOptions options) {
    const uint16_t port = options.port;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return err(format_text("socket: {}", os_error_text(errno)));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        // Saved first, because close may overwrite errno before the message is built.
        const int error = errno;
        ::close(fd);
        return err(format_text("cannot listen on 127.0.0.1:{}: {}", port, os_error_text(error)));
    }
    // With port 0 the system picks the port at bind, so the real number has to be read back for
    // port() and base_url().
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd < 0) {
        const int error = errno;
        ::close(fd);
        return err(format_text("eventfd: {}", os_error_text(error)));
    }
    return std::unique_ptr<LoopbackServer>(
        new LoopbackServer(std::move(handler), std::move(options), fd, stop_fd, ntohs(address.sin_port)));
}

LoopbackServer::LoopbackServer(HttpHandler handler, ServerOptions options, int listen_fd, int stop_fd,
                               uint16_t port)
    : handler_(std::move(handler)),
      options_(std::move(options)),
      listen_fd_(listen_fd),
      stop_fd_(stop_fd),
      port_(port) {
    // Started in the body, once every member is constructed: the connection list, the mutexes and
    // the log are declared after accept_thread_, and the new thread uses them at once.
    accept_thread_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

std::string LoopbackServer::base_url() const {
    return format_text("http://127.0.0.1:{}", port_);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    if (!options_.keep_log) ADD_FAILURE() << "this server keeps no request log";
    std::lock_guard lock(log_mutex_);
    // Returns a copy made under the lock, so the caller can look through it while connections go
    // on logging.
    return log_;
}

bool LoopbackServer::wait_for_requests(size_t count, std::chrono::milliseconds limit) const {
    if (!options_.keep_log) ADD_FAILURE() << "this server keeps no request log";
    std::unique_lock lock(log_mutex_);
    return log_changed_.wait_for(lock, limit, [&] { return log_.size() >= count; });
}

void LoopbackServer::stop() {
    // Makes a second call return at once, such as the destructor's after an explicit stop().
    if (stopping_.exchange(true)) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
    // Joined before the connections are collected, so that none can be added afterwards.
    accept_thread_.join();
    std::list<Connection> connections;
    {
        std::lock_guard lock(connections_mutex_);
        // Wakes threads blocked in a send, which does not watch the eventfd.
        for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
        // Moved to a local list and joined outside the lock, since each serve needs this mutex to
        // finish. Splicing keeps the elements in place, so the Connection pointers held by the
        // threads stay valid.
        connections.splice(connections.end(), connections_);
    }
    for (auto& connection : connections) connection.thread.join();
    ::close(listen_fd_);
    ::close(stop_fd_);
}

bool LoopbackServer::wait_readable(int fd, int timeout_ms) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeout_ms);
        if (n < 0 && errno == EINTR) continue;
        // The stop signal wins even when data is waiting as well. Any event on `fd` counts,
        // including hang-up and error, so that the caller's next recv or accept reports it.
        return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
}

void LoopbackServer::accept_loop() {
    while (wait_readable(listen_fd_, -1)) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(connections_mutex_);
        // Reap the threads of connections that have ended.
        for (auto it = connections_.begin(); it != connections_.end();) {
            // done is set after serve has released this mutex for the last time, so joining with
            // the lock held cannot deadlock.
            if (it->done.load()) {
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        open_fds_.insert(fd);
        // The thread keeps a reference to this element, which is sound because a std::list never
        // moves its elements when others come or go.
        Connection& connection = connections_.emplace_back();
        connection.thread = std::thread([this, fd, &connection] { serve(fd, &connection); });
    }
}

void LoopbackServer::serve(int fd, Connection* connection) {
    ConnectionReader reader(*this, fd);
    while (!stopping()) {
        auto request = read_head(reader);
        if (!request) break;
        std::optional<HeadRefusal> refusal;
        if (options_.check_head) refusal = options_.check_head(*request);
        if (!refusal) {
            const BodyRead body = read_body(reader, *request, options_.max_body_bytes);
            if (body == BodyRead::failed) break;
            // From here an oversized body is treated like a refused head: both are answered by
            // refuse and end the connection.
            if (body == BodyRead::too_large) refusal = HeadRefusal{.status = 413};
        }
        if (refusal) {
            refuse(fd, *refusal);
            break;
        }
        if (options_.keep_log) {
            {
                std::lock_guard lock(log_mutex_);
                // Refused requests have left the loop by now, so they never reach the log.
                log_.push_back(*request);
            }
            log_changed_.notify_all();
        }
        auto connection_header = request->header("Connection");
        // HTTP/1.0 requests always get a closing connection, whatever their headers say.
        const bool keep_alive = request->version == "HTTP/1.1" &&
                                !(connection_header && lowercase(*connection_header) == "close");
        ResponseWriter writer(*this, fd, keep_alive);
        handler_(*request, writer);
        if (!writer.responded_ && !writer.closed_) writer.send(404, "");
        if (writer.closed_ || !writer.complete_ || !writer.keep_alive_) break;
    }
    {
        std::lock_guard lock(connections_mutex_);
        // Removed before the close: once closed, the number can be given to a new socket, and
        // stop() would then shut down the wrong one.
        open_fds_.erase(fd);
    }
    ::close(fd);
    connection->done.store(true);
}

void LoopbackServer::refuse(int fd, const HeadRefusal& refusal) {
    HttpHeaders headers = refusal.headers;
    headers.push_back({"Connection", "close"});
    ResponseWriter writer(*this, fd, false);
    writer.send(refusal.status, refusal.body, headers);
    // The body is left unread: stop sending, then let the client finish its upload into the void
    // for a moment, so closing with unread bytes does not reset the answer away before it is read.
    ::shutdown(fd, SHUT_WR);
    char sink[16 * 1024];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The drain ends after 100 ms of silence, at the client's close, when the server stops, or
    // after about two seconds in total.
    while (std::chrono::steady_clock::now() < until && wait_readable(fd, 100)) {
        if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
}

std::unique_ptr<LoopbackServer> start_status_server(int status) {
    auto server = LoopbackServer::start([status](const ReceivedRequest&, ResponseWriter& response) {
        if (status == 0) {
            response.hang();
        } else {
            response.send(status, "{}", {{"Content-Type", "application/json"}});
        }
    });
    if (!server) {
        ADD_FAILURE() << server.error();
        return nullptr;
    }
    return std::move(*server);
}

uint16_t unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        ADD_FAILURE() << "no free loopback port: " << os_error_text(errno);
    if (fd >= 0) ::close(fd);
    // The zeroed address asks the system for any port. If a step fails, the test failure is
    // recorded and the result is 0.
    return ntohs(address.sin_port);
}

}  // namespace kivo::test

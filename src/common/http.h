#pragma once
// HTTP client on libcurl: one easy handle per request, nothing shared between requests.
// Only http and https; loopback addresses never go through a proxy; limits only where the
// caller sets them; the body can be taken whole or piece by piece as it arrives; a request can
// be cancelled from another thread and ends at once, even while the server sends nothing.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace kivo {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, its name compared without regard to case.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name);

// Ends the requests it is given to, from any thread. Once cancelled it stays cancelled.
class HttpCancel {
  public:
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

  private:
    friend class HttpTransfer;
    void attach(void* multi);
    void detach(void* multi);

    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<void*> waiting_;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order after curl's own. A Content-Type is only sent when given here; a header
    // with an empty value removes one curl would add.
    HttpHeaders headers;
    // Sent when not empty (whatever the method).
    std::string body;
    // The whole exchange, connection included.
    std::optional<std::chrono::milliseconds> total_limit;
    // No byte of the response for this long (from the start, or since the last byte).
    std::optional<std::chrono::milliseconds> idle_limit;
    // Follows redirects, at most 10.
    bool follow_redirects = false;
    std::shared_ptr<HttpCancel> cancel;
};

struct HttpResponse {
    long status = 0;
    // Headers of the final response, names as the server wrote them.
    HttpHeaders headers;
    // The whole body, unless it went to a chunk callback.
    std::string body;
    // The chunk callback asked to stop before the body ended.
    bool stopped = false;

    std::optional<std::string> header(std::string_view name) const { return find_header(headers, name); }
};

enum class HttpFailure {
    transport,  // connection, protocol, refused scheme and every other curl failure
    timeout,    // total or idle limit
    cancelled,
};

struct HttpError {
    HttpFailure kind = HttpFailure::transport;
    // curl's description of the failure (or of the limit that ran out).
    std::string text;
    // The failure came after the response head had arrived, while reading the body.
    bool head_received = false;
    long status = 0;
};

// Receives each piece of the body as it arrives; answering false stops the transfer (the
// request then succeeds with `stopped` set).
using HttpChunkFn = std::function<bool(std::string_view chunk)>;

// Both senders block the calling thread until the exchange ends (run them on a pool thread where
// that matters); the result is the response, whatever its status, or the failure.

// Sends the request and receives the whole response into `body`.
Result<HttpResponse, HttpError> http_send(const HttpRequest& request);

// Sends the request and hands the body to `on_chunk` as it arrives; `body` stays empty. The
// status and headers are known before the first chunk: `on_head`, when given, sees them first
// and may stop the transfer by answering false.
Result<HttpResponse, HttpError> http_send_streamed(
    const HttpRequest& request, const HttpChunkFn& on_chunk,
    const std::function<bool(const HttpResponse& head)>& on_head = nullptr);

// The standard reason phrase of a status code ("OK", "Not Found"), nullopt for a code without one.
std::optional<std::string_view> http_reason_phrase(long status);

// "404 Not Found"; a code without a phrase gives "599 <unknown status code>".
std::string http_status_text(long status);

}  // namespace kivo

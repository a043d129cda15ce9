/*
 * Runs one HTTP exchange on libcurl, blocking the calling thread until it ends. Both senders build
 * an HttpTransfer on the stack and call run(), which sets up the handles, drives them in a loop
 * and turns curl's outcome into a response or an error. Inside that loop curl calls back into the
 * object: header lines fill the status and headers, and body pieces go to the caller's callback or
 * into the response. Another thread reaches a running transfer through HttpCancel, which holds the
 * handles now being waited on so that cancel() can wake them.
 */
#include "common/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/text.h"

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The size test comes first because this form of std::equal would otherwise read past a
    // shorter b. The casts to unsigned char are needed as tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// The host part of a URL as curl itself reads it, lowercase; "" when it cannot be read.
std::string url_host(const std::string& url) {
    // Guessing a missing scheme, as curl does for a transfer, lets "localhost:8080/x" give
    // "localhost", so the proxy decision in configure() rests on the host curl will contact.
    CURLU* handle = curl_url();
    std::string host;
    if (handle != nullptr && curl_url_set(handle, CURLUPART_URL, url.c_str(),
                                          CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) {
            host = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(handle);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

// A proxy set in the environment must never see requests to this machine's own servers.
bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// "HTTP/1.1 404 Not Found" gives 404: the number is read from just after the first space and
// from_chars stops at the next one. A line without a space or a number gives 0.
long parse_status_line(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    long code = 0;
    const char* first = line.data() + space + 1;
    std::from_chars(first, line.data() + line.size(), code);
    return code;
}

}  // namespace

// With duplicate names the first in list order wins. The value is returned as a copy, and a header
// present with an empty value is distinct from nullopt.
std::optional<std::string> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

void HttpCancel::cancel() {
    // The flag is set before the wake-ups, so a woken run() is certain to see it. A request that
    // attaches after this loop finds the flag on its first check instead. Holding the lock keeps
    // detach() waiting, so no handle is freed while it is being woken.
    cancelled_.store(true);
    std::lock_guard lock(mutex_);
    for (void* multi : waiting_) curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void HttpCancel::attach(void* multi) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(multi);
}

void HttpCancel::detach(void* multi) {
    std::lock_guard lock(mutex_);
    std::erase(waiting_, multi);
}

// One request from start to end: the easy handle, a multi handle of its own to wait on (so a
// cancel can wake it), and the state the callbacks fill.
class HttpTransfer {
  public:
    using HeadFn = std::function<bool(const HttpResponse&)>;

    // Keeps a reference and pointers only, so the request and both callbacks must outlive the
    // transfer. A null on_chunk means the body is collected in the response.
    HttpTransfer(const HttpRequest& request, const HttpChunkFn* on_chunk, const HeadFn* on_head)
        : request_(request), on_chunk_(on_chunk), on_head_(on_head) {}
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // The easy handle has to leave the multi handle before either is cleaned up, and the header
    // list goes last because the easy handle refers to it. The null checks cover a run() that
    // could not create both handles.
    ~HttpTransfer() {
        if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        curl_slist_free_all(header_list_);
    }

    Result<HttpResponse, HttpError> run() {
        init_curl_once();
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (easy_ == nullptr || multi_ == nullptr)
            return failure(HttpFailure::transport, "Failed to initialize");
        configure();
        curl_multi_add_handle(multi_, easy_);

        std::optional<HttpFailure> aborted;
        if (request_.cancel) request_.cancel->attach(multi_);
        last_data_ = Clock::now();
        CURLMcode multi_code = CURLM_OK;
        for (;;) {
            int running = 0;
            // The callbacks run inside this call, on this thread. It comes before the limit
            // checks, so bytes already waiting refresh last_data_ before the idle time is
            // measured.
            multi_code = curl_multi_perform(multi_, &running);
            if (multi_code != CURLM_OK || running == 0) break;
            // A cancel before this line is seen here, and one after it makes the coming poll
            // return at once, since curl keeps a wake-up for the next poll.
            if (request_.cancel && request_.cancel->cancelled()) {
                aborted = HttpFailure::cancelled;
                break;
            }
            int wait_ms = 1000;
            if (request_.idle_limit) {
                const auto left =
                    *request_.idle_limit -
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_data_);
                if (left.count() <= 0) {
                    aborted = HttpFailure::timeout;
                    break;
                }
                // The wait is cut to the idle deadline: with a limit of 300 ms and 250 ms of
                // silence, left is 50 and the poll is asked to wait 50 ms instead of 1000.
                wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
            }
            curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
        }
        // Each break leads here, so the handle is off the list before the destructor frees it.
        if (request_.cancel) request_.cancel->detach(multi_);

        if (aborted == HttpFailure::cancelled) return failure(*aborted, "Request cancelled");
        if (aborted == HttpFailure::timeout) {
            return failure(*aborted,
                           format_text("Operation timed out after {} milliseconds without receiving any data",
                                       request_.idle_limit->count()));
        }

        // curl reports the transfer's own result as a message, not through curl_multi_perform. If
        // there is none, the code of the multi handle is the explanation.
        std::optional<CURLcode> done;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE) done = msg->data.result;
        }
        if (!done) return failure(HttpFailure::transport, curl_multi_strerror(multi_code));
        CURLcode code = *done;
        // A callback that refuses more data makes curl report a write error; with stopped set,
        // that is the caller's wish and counts as success.
        if (code == CURLE_WRITE_ERROR && response_.stopped) code = CURLE_OK;
        if (code != CURLE_OK) {
            const std::string detail = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
            return failure(code == CURLE_OPERATION_TIMEDOUT ? HttpFailure::timeout : HttpFailure::transport,
                           detail);
        }
        // An answer without a body never reaches write_callback, so on_head gets its call here. If
        // the head was delivered earlier, deliver_head() returns true and nothing changes.
        if (!response_.stopped && !deliver_head()) response_.stopped = true;
        return std::move(response_);
    }

  private:
    // Requires easy_ to exist. curl keeps pointers to the body, the error buffer and the header
    // list rather than copies, so they must stay in place until the transfer is over.
    void configure() {
        error_buffer_[0] = '\0';
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
        curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        if (is_loopback_host(url_host(request_.url))) curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
        if (request_.follow_redirects) {
            curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
        }
        if (request_.total_limit) {
            curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.total_limit->count()));
        }

        const bool has_body = !request_.body.empty();
        // A method other than GET, HEAD or POST has its name set over curl's own. "DELETE" with a
        // body takes the POST set-up and then replaces the word POST, so the body is still sent.
        if (request_.method == "GET" && !has_body) {
            curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        } else if (request_.method == "HEAD") {
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        } else {
            if (has_body || request_.method == "POST") {
                // The explicit size lets a body with zero bytes inside go out whole. An empty POST
                // also comes here, with size 0, so that curl has its data and does not ask a read
                // callback.
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request_.body.size()));
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.c_str());
            }
            if (request_.method != "POST")
                curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
        }

        // A name with a colon and nothing after it tells curl to leave that header out. Here it
        // stops curl from waiting for a "100 Continue" before a larger body.
        header_list_ = curl_slist_append(header_list_, "Expect:");
        // curl would label every body a form; only the caller's type is sent.
        if (has_body && !find_header(request_.headers, "Content-Type")) {
            header_list_ = curl_slist_append(header_list_, "Content-Type:");
        }
        for (const auto& [name, value] : request_.headers) {
            const std::string line = value.empty() ? name + ":" : name + ": " + value;
            header_list_ = curl_slist_append(header_list_, line.c_str());
        }
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);

        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::header_callback);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::write_callback);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    }

    static size_t header_callback(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<HttpTransfer*>(self_ptr);
        const std::string_view line(data, size * count);
        self->last_data_ = Clock::now();
        if (line.starts_with("HTTP/")) {
            // A new response begins (an interim one, or the next after a redirect).
            self->response_.headers.clear();
            self->response_.status = parse_status_line(trim_blanks(line));
            self->head_received_ = false;
        } else if (trim_blanks(line).empty()) {
            // A head counts as received only when it is the final one. Status 100 is interim, and
            // a 302 with a Location is passed over when redirects are followed; the same 302
            // without a Location, or with following off, is the answer itself.
            const long status = self->response_.status;
            const bool followed = self->request_.follow_redirects && status >= 300 && status < 400 &&
                                  find_header(self->response_.headers, "Location").has_value();
            self->head_received_ = status >= 200 && !followed;
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            self->response_.headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                                 std::string(trim_blanks(line.substr(colon + 1))));
        }
        return size * count;
    }

    // Runs for each piece of the body. The head goes out first; a refusal by either callback sets
    // stopped before returning the error, which is how run() tells it from a real failure.
    static size_t write_callback(char* data, size_t size, size_t count, void* self_ptr) {
        auto* self = static_cast<HttpTransfer*>(self_ptr);
        const std::string_view chunk(data, size * count);
        self->last_data_ = Clock::now();
        if (!self->deliver_head()) {
            self->response_.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        if (self->on_chunk_ == nullptr) {
            self->response_.body.append(chunk);
        } else if (!(*self->on_chunk_)(chunk)) {
            self->response_.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return chunk.size();
    }

    // Hands the head to the caller once; false when the caller wants no body.
    bool deliver_head() {
        // Later calls return true, even if on_head refused the first time; the callers record the
        // refusal in stopped.
        if (head_delivered_) return true;
        head_delivered_ = true;
        head_received_ = true;
        // on_head_ is null for http_send and may point to an empty function for the streamed form,
        // so both are tested before the call.
        return on_head_ == nullptr || !*on_head_ || (*on_head_)(response_);
    }

    Err<HttpError> failure(HttpFailure kind, std::string text) const {
        return err(HttpError{kind, std::move(text), head_received_, response_.status});
    }

    const HttpRequest& request_;
    const HttpChunkFn* on_chunk_;
    const HeadFn* on_head_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* header_list_ = nullptr;
    char error_buffer_[CURL_ERROR_SIZE];
    HttpResponse response_;
    bool head_received_ = false;
    // Set on the first deliver_head() call and never cleared, so on_head runs at most once.
    bool head_delivered_ = false;
    Clock::time_point last_data_;
};

Result<HttpResponse, HttpError> http_send(const HttpRequest& request) {
    HttpTransfer transfer(request, nullptr, nullptr);
    return transfer.run();
}

Result<HttpResponse, HttpError> http_send_streamed(
    const HttpRequest& request, const HttpChunkFn& on_chunk,
    const std::function<bool(const HttpResponse& head)>& on_head) {
    HttpTransfer transfer(request, &on_chunk, &on_head);
    return transfer.run();
}

// The views point at string literals and stay valid for the whole program. Codes missing from the
// list, such as 306 or 599, give nullopt.
std::optional<std::string_view> http_reason_phrase(long status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return std::nullopt;
    }
}

std::string http_status_text(long status) {
    const auto phrase = http_reason_phrase(status);
    return format_text("{} {}", status, phrase ? *phrase : std::string_view("<unknown status code>"));
}

}  // namespace kivo

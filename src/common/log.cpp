#include "common/log.h"

#include <unistd.h>

#include <cerrno>

namespace kivo {
namespace {

class StdioSink : public LogSink {
  public:
    void write_line(LogStream stream, std::string_view line) override {
        std::string whole(line);
        whole.push_back('\n');
        int fd = stream == LogStream::out ? STDOUT_FILENO : STDERR_FILENO;
        const char* p = whole.data();
        std::size_t left = whole.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // a closed stream drops the line, as an unseen log would
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
};

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

StdioSink& stdio_sink() {
    static StdioSink sink;
    return sink;
}

LogSink*& current_sink() {
    static LogSink* sink = nullptr;
    return sink;
}

void write(LogStream stream, std::string_view line) {
    std::lock_guard lock(log_mutex());
    LogSink* sink = current_sink();
    (sink ? *sink : static_cast<LogSink&>(stdio_sink())).write_line(stream, line);
}

}  // namespace

void log_out(std::string_view line) {
    write(LogStream::out, line);
}
void log_err(std::string_view line) {
    write(LogStream::err, line);
}

LogSink* set_log_sink(LogSink* sink) {
    std::lock_guard lock(log_mutex());
    LogSink* previous = current_sink();
    current_sink() = sink;
    return previous;
}

CapturedLog::CapturedLog() : previous_(set_log_sink(this)) {}
CapturedLog::~CapturedLog() {
    set_log_sink(previous_);
}

void CapturedLog::write_line(LogStream stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    (stream == LogStream::out ? out_ : err_).emplace_back(line);
}

std::vector<std::string> CapturedLog::out_lines() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::vector<std::string> CapturedLog::err_lines() const {
    std::lock_guard lock(mutex_);
    return err_;
}

}  // namespace kivo

/*
 * Passes each log line, under one global lock, to the sink in force: the one given to
 * set_log_sink, or a direct writer to standard output and error when none is set. QueuedStdioSink
 * instead queues lines for its own thread, which writes them in batches outside its lock.
 * CapturedLog stores lines and puts back the sink it replaced, so nested captures must end in
 * reverse order.
 */
#include "common/log.h"

#include <unistd.h>

#include <cerrno>

namespace kivo {
namespace {

// Joins line and line break in one buffer so that one write normally carries both; a partial write
// continues from where it stopped.
void write_stdio_line(LogStream stream, std::string_view line) {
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

class StdioSink : public LogSink {
  public:
    void write_line(LogStream stream, std::string_view line) override { write_stdio_line(stream, line); }
};

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

// Never destroyed: threads that outlive main (the background runner, the reaper) may still log.
StdioSink& stdio_sink() {
    static auto* sink = new StdioSink();
    return *sink;
}

// Returns a reference, so the same function reads and replaces the pointer; callers hold
// log_mutex.
LogSink*& current_sink() {
    static LogSink* sink = nullptr;
    return sink;
}

void write(LogStream stream, std::string_view line) {
    // Held during write_line as well, so once set_log_sink returns, no logging call is still
    // inside the old sink. A sink that logs from write_line would lock this mutex twice.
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

// thread_ is the last member declared, so everything run() uses is built before the thread starts.
QueuedStdioSink::QueuedStdioSink(std::size_t capacity, std::string prefix)
    : capacity_(capacity), prefix_(std::move(prefix)), thread_([this] { run(); }) {}

QueuedStdioSink::~QueuedStdioSink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void QueuedStdioSink::write_line(LogStream stream, std::string_view line) {
    {
        std::lock_guard lock(mutex_);
        if (lines_.size() >= capacity_) {
            ++dropped_;
            return;
        }
        lines_.emplace_back(stream, std::string(line));
    }
    wake_.notify_one();
}

bool QueuedStdioSink::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: run() swaps the lines out before writing them.
    return idle_.wait_for(lock, limit, [this] { return lines_.empty() && !writing_; });
}

void QueuedStdioSink::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty()) return;  // stopping, and everything written
        std::deque<std::pair<LogStream, std::string>> batch;
        // Empties the queue at once, so up to capacity_ new lines can wait while this batch is
        // written.
        batch.swap(lines_);
        writing_ = true;
        lock.unlock();
        for (const auto& [stream, line] : batch) write_stdio_line(stream, line);
        lock.lock();
        // Reported after the lines that were queued before the drop, so the count stands where
        // the gap is.
        if (dropped_ > 0 && lines_.size() < capacity_) {
            std::size_t dropped = std::exchange(dropped_, 0);
            // The report is queued, not written here, so the next round writes it, even when
            // stopping, and flush waits for it too.
            lines_.emplace_back(LogStream::err, prefix_ + "Log lines dropped: " + std::to_string(dropped));
        }
        writing_ = false;
        if (lines_.empty()) idle_.notify_all();
    }
}

// previous_ is declared last, so the mutex and vectors exist before another thread can log here.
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

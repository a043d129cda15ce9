#pragma once
// Log lines: one whole line at a time on standard output (progress) or standard error
// (failures). Lines from different threads never interleave. Tests swap the sink.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kivo {

enum class LogStream { out, err };

class LogSink {
  public:
    virtual ~LogSink() = default;
    // `line` has no line break; the sink adds it. Called under the logger's lock.
    virtual void write_line(LogStream stream, std::string_view line) = 0;
};

void log_out(std::string_view line);
void log_err(std::string_view line);

// Replaces the sink (nullptr restores standard output and error); answers the previous one.
LogSink* set_log_sink(LogSink* sink);

// Standard output and error written by a thread of its own, so a caller never waits for a stream
// nobody reads: at most `capacity` lines wait, and lines beyond that are dropped and counted. The
// count is written (to standard error, "{prefix}Log lines dropped: {n}") once lines go out again.
class QueuedStdioSink : public LogSink {
  public:
    QueuedStdioSink(std::size_t capacity, std::string prefix);
    // Writes what waits, then ends the thread (it waits as long as a stream blocks).
    ~QueuedStdioSink() override;
    QueuedStdioSink(const QueuedStdioSink&) = delete;
    QueuedStdioSink& operator=(const QueuedStdioSink&) = delete;

    void write_line(LogStream stream, std::string_view line) override;
    // Waits up to `limit` for every queued line to be written; answers whether they were.
    bool flush(std::chrono::milliseconds limit);

  private:
    void run();

    const std::size_t capacity_;
    const std::string prefix_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::pair<LogStream, std::string>> lines_;
    std::size_t dropped_ = 0;  // not yet reported
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A sink that keeps every line, for tests; installs itself for its lifetime.
class CapturedLog : public LogSink {
  public:
    CapturedLog();
    ~CapturedLog() override;
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void write_line(LogStream stream, std::string_view line) override;
    std::vector<std::string> out_lines() const;
    std::vector<std::string> err_lines() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> out_;
    std::vector<std::string> err_;
    LogSink* previous_;
};

}  // namespace kivo

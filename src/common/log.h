#pragma once
// Log lines: one whole line at a time on standard output (progress) or standard error
// (failures). Lines from different threads never interleave. Tests swap the sink.

#include <mutex>
#include <string>
#include <string_view>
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

#pragma once
// The engine log: two levels, any number of sinks (stderr, a capture for tests).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class LogLevel { Info, Error };

struct LogEntry {
  std::int64_t frame = 0;
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;

  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  // Returns an id for RemoveSink.
  int AddSink(Sink sink);
  void RemoveSink(int id);

  // Frame number stamped on each entry; the engine keeps it current.
  void SetFrame(std::int64_t frame) { frame_ = frame; }

  // Everything written since construction or the last ClearCaptured, for tests and tools.
  const std::vector<LogEntry>& Captured() const { return captured_; }
  void ClearCaptured() { captured_.clear(); }
  void SetCapture(bool on) { capture_ = on; }
  bool Contains(std::string_view text) const;
  int Count(std::string_view text) const;

  // One line as the headless runner prints it.
  static std::string Format(const LogEntry& e);

 private:
  std::vector<std::pair<int, Sink>> sinks_;
  std::vector<LogEntry> captured_;
  std::int64_t frame_ = 0;
  int nextId_ = 1;
  bool capture_ = true;
};

}  // namespace zv
